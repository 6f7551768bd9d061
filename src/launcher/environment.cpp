/*
 * Filters the inherited entries and then appends the launcher's three, so each of those names
 * occurs exactly once in the result and no inherited spelling of it can compete.
 */
#include "launcher/environment.h"

#include <string_view>
#include <utility>

#include "support/unicode.h"

namespace sl {
namespace {

constexpr std::string_view kPackageRoot = "SKILL_PACKAGE_ROOT";
constexpr std::string_view kRuntimeRoot = "SKILL_RUNTIME_ROOT";
constexpr std::string_view kWorkspaceRoot = "SKILL_WORKSPACE_ROOT";

bool isLauncherVariable(std::string_view entry) {
  // Without "=" find gives npos and substr keeps the whole entry. An entry that starts with "="
  // has an empty name, matches nothing and is kept.
  const std::string_view name = entry.substr(0, entry.find('='));
  // The whole name must match: skill_runtime_root=/x is dropped, SKILL_RUNTIME_ROOT_OLD=/x stays.
  return unicode::equalFold(name, kPackageRoot) || unicode::equalFold(name, kRuntimeRoot) ||
         unicode::equalFold(name, kWorkspaceRoot);
}

std::string entry(std::string_view name, const std::string& value) {
  std::string text;
  text.reserve(name.size() + 1 + value.size());
  text += name;
  text += '=';
  text += value;
  return text;
}

}  // namespace

std::vector<std::string> controlledEnvironment(std::vector<std::string> inherited,
                                               const std::string& skillRoot,
                                               const std::string& runtimeDir,
                                               const std::string& workspace) {
  std::vector<std::string> result;
  result.reserve(inherited.size() + 3);
  for (std::string& e : inherited) {
    if (!isLauncherVariable(e)) result.push_back(std::move(e));
  }
  result.push_back(entry(kPackageRoot, skillRoot));
  result.push_back(entry(kRuntimeRoot, runtimeDir));
  result.push_back(entry(kWorkspaceRoot, workspace));
  return result;
}

}  // namespace sl
