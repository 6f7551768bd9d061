// The kit's English for the errors of the launcher's rules. The launcher's
// texts are Chinese by design; the kit chooses its words from an error's
// kind, detail and position (support/error.h), never from its text, so
// rewording a launcher text never changes what the kit says.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/error.h"

namespace sl::kit {

// A byte limit as the kit writes it: "2 MiB (2,097,152 bytes)", or
// "1,000 bytes" for one that is no whole number of MiB.
std::string sizeInWords(std::uint64_t bytes);

// A name taken from an archive or a tree, as the kit prints it: between
// single quotes when every character of it is printable (and none a single
// quote), otherwise as quoteText writes it, between double quotes and
// escaped, so that no name can move the cursor or clear the author's
// terminal. A name longer than 160 bytes is cut in the middle, its length
// said: "'a/a/a/.../a/b' (6,001 bytes)".
std::string shownName(std::string_view name);

// "12,345": a count with thousands separated.
std::string withThousands(std::uint64_t n);

// A count with its noun: "1 file", "3 files", "1,024 bytes" (one, many).
std::string counted(std::uint64_t n, std::string_view one, std::string_view many);

// A text from outside the kit (a file name, a field of a launcher) as the
// kit prints it: as it is when every character of it is printable, and
// otherwise as quoteText writes it, between double quotes and escaped, so
// that no terminal escape sequence reaches the author's terminal.
std::string shown(std::string_view text);

// One sentence for an error: chosen from the first kind in its chain that
// has words here; an error of no such kind (the system's, or the JSON
// reader's, which speak English) is given by its text.
std::string english(const Error& e);

// Why validateRelativePath refuses a path: "it holds a control character".
std::string pathRuleEnglish(const Error& refusal);

// A JSON text's error without its byte offset ("invalid character '}'
// looking for beginning of value"), for a reader shown FILE:LINE:COLUMN.
std::string jsonEnglish(const Error& e);

// "FILE:LINE:COLUMN" of the error's position in `text`, or FILE alone when
// it has none.
std::string located(std::string_view file, std::string_view text, const Error& e);

// What a finding about SKILL.md means for its author: the headline, the
// line it names (0: none) and the fix, from the kind of its cause; empty
// headline and fix for a SKILL.md that reads well but names another skill or
// version.
struct SkillFileAdvice {
  std::string what;
  std::size_t line = 0;
  std::string fix;
};
SkillFileAdvice skillFileAdvice(const Error& cause);

}  // namespace sl::kit
