// macOS's own error numbers, the ones no other system of the launcher's
// has under these numbers, and their texts. Mostly the reasons an exec of
// the wrong kind of file fails (EBADARCH for a program of another
// processor). A pure table, so that it is tested on every host.
#pragma once

#include <string_view>

namespace sl {

// The text for a macOS error number of the table, or an empty view for any
// other number.
std::string_view macosErrorText(int err);

}  // namespace sl
