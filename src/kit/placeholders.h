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

// The line (from 1) of a text where the mark first appears; 0 when it does
// not. A program init wrote holds it near its start, in any file format
// (init's programs are a script and a text).
std::size_t placeholderMarkLine(std::string_view text);

// Whether the file at `path` (native) is a program init wrote: the mark
// in its first 4 KiB. A file that can't be read is none.
bool isInitPlaceholder(const std::string& path);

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
