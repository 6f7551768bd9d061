/*
 * Turns the launcher's errors, and names, sizes and counts, into English for the kit's messages.
 * An Error is a chain of causes, and the translators walk it from the outermost inwards until they
 * meet a kind they have words for; english falls back on the error's own message. english and
 * skillFileAdvice call each other, but each time skillFileAdvice calls back it passes on a deeper
 * cause, so this ends with the chain. Text taken from input is often quoted or checked for
 * printability first, so that it can't disturb a terminal.
 */
#include "kit/english.h"

#include "skill_package/skill_package.h"
#include "support/json_writer.h"
#include "support/option_parser.h"
#include "support/text_position.h"
#include "support/unicode.h"

namespace sl::kit {
namespace {

std::string quoted(std::string_view s) {
  std::string out;
  json::appendQuoted(out, s);
  return out;
}

// The first `n` bytes of `s` or fewer, never cutting a UTF-8 sequence.
std::string_view headOf(std::string_view s, std::size_t n) {
  while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  // If byte n continues a character, the cut has moved back to where that character starts, so the
  // result may be a few bytes shorter than n.
  return s.substr(0, n);
}

// The last `n` bytes of `s` or fewer, never cutting a UTF-8 sequence.
std::string_view tailOf(std::string_view s, std::size_t n) {
  // Needs n to be no larger than the text, or the subtraction wraps; shownName calls it only for
  // names above 160 bytes. The cut then moves forward past continuation bytes.
  std::size_t from = s.size() - n;
  while (from < s.size() && (static_cast<unsigned char>(s[from]) & 0xC0) == 0x80) ++from;
  return s.substr(from);
}

// Whether every character of `s` is valid and printable: such a text can't
// move the cursor, clear the terminal or turn what follows around.
bool printable(std::string_view s) {
  // The step is the width of the decoded character, so the loop head advances nothing. Empty text
  // counts as printable.
  for (std::size_t i = 0; i < s.size();) {
    const unicode::Decoded d = unicode::decodeAt(s, i);
    if (!d.valid || !unicode::isPrint(d.rune)) return false;
    i += d.width;
  }
  return true;
}

}  // namespace

std::string withThousands(std::uint64_t n) {
  std::string digits = std::to_string(n);
  // Works from the right, so each insertion leaves the positions still to come unchanged: 1234567
  // becomes 1234,567 and then 1,234,567.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

std::string shownName(std::string_view name) {
  constexpr std::size_t kLong = 160, kEnd = 60;
  const auto quote = [](std::string_view s) {
    // Plain single quotes serve only where they can't be mistaken for part of the name; otherwise
    // quoteText writes it.
    const bool plain = s.find('\'') == std::string_view::npos && printable(s);
    return plain ? "'" + std::string(s) + "'" : quoteText(s);
  };
  if (name.size() <= kLong) return quote(name);
  // A name of 200 ASCII bytes is shown as its first and last 60 with "..." between, followed by
  // "(200 bytes)", the length of the full name. The shortening comes before the quoting, so an
  // escape is never cut in half.
  return quote(std::string(headOf(name, kEnd)) + "..." + std::string(tailOf(name, kEnd))) + " (" +
         withThousands(name.size()) + " bytes)";
}

std::string sizeInWords(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1u << 20;
  const std::string exact = withThousands(bytes) + (bytes == 1 ? " byte" : " bytes");
  // Only whole MiB are put in words: 2097152 gives "2 MiB (2,097,152 bytes)", 1500 gives "1,500
  // bytes". Zero is a multiple too and is caught here, so it reads "0 bytes".
  if (bytes == 0 || bytes % kMiB != 0) return exact;
  return std::to_string(bytes / kMiB) + " MiB (" + exact + ")";
}

std::string pathRuleEnglish(const Error& refusal) {
  // The outermost kind with a rule of its own decides. The results are clauses without a capital
  // or full stop, since callers put them after a colon.
  for (Error e = refusal; e; e = e.cause()) {
    switch (e.kind()) {
      case ErrorKind::kUnsafeRelativePath:
        return "it must be a clean relative path of /-separated names (not empty, no leading /, "
               "no empty or . segment, no .. after a name) without any of \\ : < > \" | ? *";
      case ErrorKind::kControlCharacter:
        return "it holds a control character";
      case ErrorKind::kUnsafeSegment:
        return "a name ends in \".\" or a space, or is \".\" or \"..\"";
      case ErrorKind::kDeviceName:
        return "a name is a Windows device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with "
               "or without an extension)";
      default:
        break;
    }
  }
  return "it breaks the launcher's path rule";
}

std::string jsonEnglish(const Error& e) {
  for (Error x = e; x; x = x.cause()) {
    switch (x.kind()) {
      case ErrorKind::kJsonSyntax:
      case ErrorKind::kJsonType:
        return x.detail();
      case ErrorKind::kJsonUnknownField:
        return "unknown key " + x.detail();
      case ErrorKind::kJsonTrailing:
        return "more than white space follows the one JSON value";
      default:
        break;
    }
  }
  // No JSON kind in the chain: the message of the whole error is used, not that of the last cause.
  return e.message();
}

std::string located(std::string_view file, std::string_view text, const Error& e) {
  std::string where(file);
  // The position counts into text, so pass the same text that was parsed. Without a position the
  // file name stands alone.
  if (const std::size_t at = e.position(); at != kNoPosition) {
    const TextPosition p = positionIn(text, at);
    where += ':';
    where += std::to_string(p.line);
    where += ':';
    where += std::to_string(p.column);
  }
  return where;
}

std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
  // Zero takes the plural, as do all numbers but 1.
  return withThousands(n) + " " + std::string(n == 1 ? one : many);
}

std::string shown(std::string_view text) {
  // Unlike shownName this adds no quotes to printable text, so it suits places where the text
  // stands by itself.
  return printable(text) ? std::string(text) : quoteText(text);
}

std::string english(const Error& error) {
  // A kind without a case leaves the switch and the loop goes on to its cause. There is no
  // default, so a compiler that warns about unhandled enumerators can point out a new kind.
  for (Error e = error; e; e = e.cause()) {
    const std::string& detail = e.detail();
    switch (e.kind()) {
      case ErrorKind::kPlain:
      case ErrorKind::kNotFound:
      case ErrorKind::kInterrupted:
        // These kinds say too little by themselves, so the words come from a deeper cause or,
        // failing that, from the message at the end.
        continue;
      case ErrorKind::kUnsafeManifestPath: {
        // The cause tells two faults apart: with one, the path breaks a rule; without one, it
        // clashes with another listed path.
        const Error rule = e.cause();
        if (!rule) {
          return "the listed path " + quoted(detail) +
                 " is listed twice, or equals another listed path once lower-cased (they clash "
                 "on Windows and macOS)";
        }
        return "the listed path " + quoted(detail) + " is unsafe: " + pathRuleEnglish(rule);
      }
      case ErrorKind::kUnsafeRuntimeEntry:
        return detail + " is a link or a special file (pipe, socket or device)";
      case ErrorKind::kJsonSyntax:
      case ErrorKind::kJsonType:
      case ErrorKind::kJsonUnknownField:
      case ErrorKind::kJsonTrailing: {
        // Starting at e rather than at the whole error makes jsonEnglish answer for this very
        // kind, and the offset below is taken from the same link.
        std::string text = jsonEnglish(e);
        if (const std::size_t at = e.position(); at != kNoPosition) {
          text += " (at byte offset " + std::to_string(at) + ")";
        }
        return text;
      }
      case ErrorKind::kNotHttpsUrl:
        return "not an https URL with a host and without user information, query or fragment";
      case ErrorKind::kUnresolvedUrl:
        return "the URL holds an unresolved template or one of the characters { } \\";
      case ErrorKind::kUnsafeRelativePath:
      case ErrorKind::kControlCharacter:
      case ErrorKind::kUnsafeSegment:
      case ErrorKind::kDeviceName:
        // Passes e itself, as this link and not its cause names the broken rule.
        return "the path is refused: " + pathRuleEnglish(e);
      case ErrorKind::kSkillFileNotRegular:
      case ErrorKind::kSkillFileTooLarge:
      case ErrorKind::kSkillFileUnreadable:
      case ErrorKind::kFrontMatterMissing:
      case ErrorKind::kFrontMatterUnclosed:
      case ErrorKind::kFrontMatterRepeated:
      case ErrorKind::kFrontMatterBadString:
      case ErrorKind::kFrontMatterNearKey:
      case ErrorKind::kFrontMatterNoName:
      case ErrorKind::kFrontMatterNoVersion:
      case ErrorKind::kFrontMatterBadVersion:
        // Only the description is used; the line and the suggested remedy are dropped. Each kind
        // listed above needs a case in skillFileAdvice, or the text would come out empty.
        return skillFileAdvice(e).what;
      case ErrorKind::kManifestFields:
        return "runtimeVersion is no valid version, entry is empty, or requiredFiles is empty";
      case ErrorKind::kManifestFileInvalid:
        return "the listed file " + quoted(detail) +
               " has an empty path, is runtime-package.json itself, or has a negative size";
      case ErrorKind::kEntryNotExecutable:
        return "the entry is not listed in requiredFiles with \"executable\": true";
      case ErrorKind::kRuntimePathLink:
        return detail + " is a link";
      case ErrorKind::kRuntimeParentNotDirectory:
        return detail + " is not a directory, yet a listed path goes through it";
      case ErrorKind::kRuntimeNotRegular:
        return detail + " is not a regular file";
    }
  }
  return error.message();
}

SkillFileAdvice skillFileAdvice(const Error& cause) {
  const std::size_t at = cause.position();
  // The position is used as a line number as it stands, not as an offset like in located; 0 means
  // that no line is known. It is read from the outermost error, even when a deeper cause supplies
  // the words.
  const std::size_t line = at == kNoPosition ? 0 : at;
  for (Error e = cause; e; e = e.cause()) {
    const std::string& detail = e.detail();
    switch (e.kind()) {
      case ErrorKind::kSkillFileNotRegular:
        // Tested first, so that a missing file gets the advice to create it and not the one about
        // permissions.
        if (e.is(ErrorKind::kNotFound)) {
          return {"there is no SKILL.md in the Skill root", 0,
                  "create SKILL.md in the Skill root, with front matter that names the skill and "
                  "its version"};
        }
        // An empty detail means that the kind of file could not be found out, so the reason is
        // taken from the cause.
        if (detail.empty()) {
          return {"SKILL.md could not be looked at: " + english(e.cause()), 0,
                  "make the Skill root readable and searchable"};
        }
        return {
            "SKILL.md is " +
                std::string(detail == "link"        ? "a link"
                            : detail == "directory" ? "a directory"
                                                    : "a special file (pipe, socket or device)") +
                "; the launcher reads SKILL.md only as a regular file",
            0, "make SKILL.md a regular file (a link: copy its target in its place)"};
      case ErrorKind::kSkillFileTooLarge:
        return {"SKILL.md is larger than " + sizeInWords(kMaxSkillFileBytes) +
                    ", more than the launcher reads",
                0,
                "keep SKILL.md below " + sizeInWords(kMaxSkillFileBytes) +
                    ": move long material into other files"};
      case ErrorKind::kSkillFileUnreadable:
        return {"SKILL.md could not be read: " + english(e.cause()), 0, "make SKILL.md readable"};
      case ErrorKind::kFrontMatterMissing:
        return {"the first line of SKILL.md is not \"---\": there is no front matter", line,
                "begin SKILL.md with a line \"---\", then the lines name: and version:, then a "
                "line \"---\""};
      case ErrorKind::kFrontMatterUnclosed:
        return {"the front matter has no closing \"---\" line", line,
                "end the front matter with a line \"---\""};
      case ErrorKind::kFrontMatterRepeated:
        return {"the key " + detail + " appears a second time", line,
                "keep one " + detail + " line in the front matter"};
      case ErrorKind::kFrontMatterBadString:
        return {"the quoted value of " + detail +
                    " is no valid string (an open quote, text after the closing quote, or a bad "
                    "escape)",
                line, "close the quotes, or write the value without quotes"};
      case ErrorKind::kFrontMatterNearKey:
        return {"the key " + quoted(detail) +
                    " is not read: the launcher reads the keys name and version exactly, in "
                    "lower case, at the very start of a line, with the colon right after them",
                line, "write the line as \"name: VALUE\" or \"version: VALUE\""};
      case ErrorKind::kFrontMatterNoName:
        return {"the front matter has no name line, or its name is empty", line,
                "add a line \"name: SKILL_ID\" to the front matter"};
      case ErrorKind::kFrontMatterNoVersion:
        return {"the front matter has no version line", line,
                "add a line \"version: VERSION\" to the front matter"};
      case ErrorKind::kFrontMatterBadVersion:
        // The hint appears only when the value holds a #: for "version: 1.0.0 # first" the value
        // is "1.0.0 # first", which a reader might take for a version with a comment.
        return {"the version " + quoted(detail) + " is not a semantic version MAJOR.MINOR.PATCH" +
                    (detail.find('#') != std::string::npos
                         ? " (the value is the whole rest of the line: a # begins no comment)"
                         : ""),
                line, "write the version alone after \"version:\", for example \"version: 1.0.0\""};
      default:
        break;
    }
  }
  // None of the SKILL.md kinds is in the chain, so the advice is empty; a caller with an arbitrary
  // error must allow for that.
  return {};
}

}  // namespace sl::kit
