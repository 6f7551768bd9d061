// What `init` writes for the author to replace, and how the kit finds it
// again: URLs on hosts reserved for examples, and the placeholder texts of a
// new Skill. None of this is a launcher rule (a launcher with such URLs
// works, it just sends agents nowhere), so only the kit looks for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"

namespace sl::kit {

// Written into every file `init` makes for the author to replace, and looked
// for by `lint`.
inline constexpr std::string_view kInitPlaceholderMark = "skill-launcher-kit init placeholder";

// One URL of a configuration on a reserved host.
struct PlaceholderUrl {
  std::string field;  // installDocUrl, runtimeArchiveUrlTemplate, skillArchiveUrlTemplate
  std::string url;
  std::string host;
};

// The host of an https URL (or template), lower-cased, without port.
std::string urlHost(std::string_view url);

// Whether a host is reserved for examples and documentation: example.com,
// example.net, example.org and their subdomains, and every name under the
// .example, .invalid, .test and .localhost top-level names (localhost too).
bool placeholderHost(std::string_view host);

// The configuration's URLs that still point at a placeholder host.
std::vector<PlaceholderUrl> placeholderUrls(const Config& config);

// One line per placeholder URL, for `config check` and `lint`.
std::string placeholderLine(const PlaceholderUrl& p);

}  // namespace sl::kit
