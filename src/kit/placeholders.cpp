/*
 * Finds what init left for the author to replace, by two separate routes. Texts are searched for
 * the init mark, either in memory or at the head of a file. Configuration URLs go through urlHost,
 * which reduces each to a bare lower-case host, and placeholderHost, which compares exactly and so
 * relies on that form.
 */
#include "kit/placeholders.h"

#include <algorithm>

#include "platform/fs.h"

namespace sl::kit {

std::size_t placeholderMarkLine(std::string_view text) {
  const std::size_t at = text.find(kInitPlaceholderMark);
  if (at == std::string_view::npos) return 0;
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n'));
}

bool isInitPlaceholder(const std::string& path) {
  constexpr std::size_t kHeadBytes = 4096;
  fs::ReadResult head = fs::readFileLimited(path, kHeadBytes);
  return !head.openError && !head.readError && placeholderMarkLine(head.bytes) > 0;
}

std::string urlHost(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  std::string_view rest = url;
  if (rest.size() >= kScheme.size()) {
    std::string lower;
    for (char c : rest.substr(0, kScheme.size()))
      lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (lower == kScheme) rest.remove_prefix(kScheme.size());
  }
  const std::size_t end = rest.find_first_of("/?#");
  rest = rest.substr(0, end);
  const std::size_t at = rest.rfind('@');
  if (at != std::string_view::npos) rest.remove_prefix(at + 1);
  // A port follows the last colon, except inside an IPv6 literal.
  const std::size_t colon = rest.rfind(':');
  if (colon != std::string_view::npos && rest.find(']') == std::string_view::npos)
    rest = rest.substr(0, colon);
  std::string host;
  for (char c : rest) host += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  while (!host.empty() && host.back() == '.') host.pop_back();
  return host;
}

bool placeholderHost(std::string_view host) {
  auto is = [host](std::string_view name) {
    // The dot before the suffix is required: docs.example.com matches example.com, myexample.com
    // does not.
    return host == name || (host.size() > name.size() && host.ends_with(name) &&
                            host[host.size() - name.size() - 1] == '.');
  };
  for (std::string_view name :
       {"example.com", "example.net", "example.org", "example", "invalid", "test", "localhost"}) {
    if (is(name)) return true;
  }
  return false;
}

std::vector<PlaceholderUrl> placeholderUrls(const Config& config) {
  std::vector<PlaceholderUrl> found;
  const std::pair<std::string_view, const std::string*> fields[] = {
      {"installDocUrl", &config.installDocUrl},
      {"runtimeArchiveUrlTemplate", &config.runtimeArchiveUrlTemplate},
      {"skillArchiveUrlTemplate", &config.skillArchiveUrlTemplate},
  };
  for (const auto& [field, url] : fields) {
    const std::string host = urlHost(*url);
    if (placeholderHost(host)) found.push_back({std::string(field), *url, host});
  }
  return found;
}

std::string placeholderLine(const PlaceholderUrl& p) {
  return p.field + ": " + p.url + " is on " + p.host +
         ", a host reserved for examples; put your download server's address here";
}

}  // namespace sl::kit
