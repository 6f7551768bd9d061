// What the kit's commands share: reading an input file, the configuration's
// problems for people and for scripts, and JSON re-indented for reading.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "support/error.h"
#include "support/json_writer.h"

namespace sl::kit {

// Configurations are small; anything near this is not one.
inline constexpr std::size_t kConfigFileLimit = 1 << 20;
// Launchers are a few MiB.
inline constexpr std::size_t kLauncherFileLimit = 256u << 20;

// The whole file, or an error that says why not (with "larger than" when it
// passes `limit`).
Result<std::string> readInput(const std::string& path, std::size_t limit);

// "PATH is larger than LIMIT, too large for its purpose".
Error tooLarge(const std::string& path, std::size_t limit);

// A problem as "SOURCE:LINE:COLUMN: FIELD: RULE (found VALUE)" or
// "SOURCE:LINE:COLUMN: FIELD: missing; RULE" ("FIELD: RULE" alone when it
// has no place, a text that is no base64), where `source` names the text and
// `textName` stands for a field when the problem is the whole text's.
std::string problemLine(const ConfigProblem& p, std::string_view source,
                        std::string_view textName = "the configuration text");

// One line per problem, "  - " and problemLine().
std::string problemLines(const std::vector<ConfigProblem>& problems, std::string_view source,
                         std::string_view textName = "the configuration text");

// "1 problem", "3 problems".
std::string problemCount(std::size_t n);

// The problems as a JSON array of {"field", "rule", "found"}.
void writeProblems(json::Writer& w, const std::vector<ConfigProblem>& problems);

// Valid JSON text re-indented by `indent` spaces per level (0: no white
// space at all); empty when `json` is no single well-formed JSON value.
std::string reformatJSON(std::string_view json, int indent);

// Whether the configuration names an entry for `platform`.
bool hasPlatformEntry(const Config& config, std::string_view platform);

}  // namespace sl::kit
