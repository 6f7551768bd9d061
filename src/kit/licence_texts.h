#pragma once

#include <string_view>

namespace sl::kit {

// The texts of LICENSE and THIRD-PARTY-NOTICES of the tree the kit was built
// from: the launchers' licence and the notices of the libraries linked into
// them, which must go with every copy of a launcher. pack-skill puts them
// into the Skill archive beside the launchers.
std::string_view licenceText();
std::string_view thirdPartyNotices();

}  // namespace sl::kit
