// What the kit finds wrong with an author's files, or left to do in them,
// with where it is and how to mend it: one record for lint's problems,
// warnings and to-do items and for the refusals of pack-skill and release,
// so that every one of them can carry FILE:LINE:COLUMN to the author's
// terminal and to a CI's annotations alike.
#pragma once

#include <cstddef>
#include <string>

namespace sl::kit {

struct Problem {
  std::string file;          // the file or directory, as the author's paths name it
  std::size_t line = 0;      // from 1; 0 when it concerns the whole file
  std::size_t column = 0;    // from 1; 0 when it concerns the whole line
  std::string what;          // one sentence
  std::string fix;           // what to do about it
  std::string details = {};  // further lines, each ending in a line feed
};

// The place as people and editors read it: "FILE", "FILE:LINE" or
// "FILE:LINE:COLUMN", the file name shown safely (kit/english.h's shown).
std::string placeText(const std::string& file, std::size_t line, std::size_t column);
inline std::string placeText(const Problem& p) {
  return placeText(p.file, p.line, p.column);
}

// "PLACE: WHAT", the details, "  fix: FIX", each line ending in a line feed.
std::string problemText(const Problem& p);

}  // namespace sl::kit
