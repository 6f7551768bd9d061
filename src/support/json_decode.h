// Strict decoding of JSON objects into records, shared by every JSON input of
// the launcher:
// - an object key selects the field whose name equals it byte for byte, else
//   the field whose name equals it by Unicode simple case folding;
// - a key that occurs again replaces the earlier value (lists are replaced,
//   maps get the new entries added to those read before);
// - null leaves a scalar field as it is and empties a list or map field;
// - integers only from integer-written numbers in the signed 64-bit range;
// - a value of the wrong JSON type fails.
//
// Kept on purpose: keys matched by case folding ("SKILLID" fills skillId),
// repeated keys replacing earlier ones, and null leaving a field as it is.
// Manifests and configurations written against these rules must keep
// decoding the same way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/error.h"
#include "support/json_reader.h"

namespace sl::json {

// Index of the field that `key` selects among `names`, or -1.
int matchField(std::string_view key, std::span<const std::string_view> names);
inline int matchField(std::string_view key, std::initializer_list<std::string_view> names) {
  return matchField(key, std::span<const std::string_view>(names.begin(), names.size()));
}

// A key of a record and the value that stands for its field in a decoder's
// switch. Each name travels with its field, so a table can be reordered or
// grown without shifting what the other names select.
template <typename Field>
struct FieldName {
  std::string_view name;
  Field field;
};

// The field that `key` selects among `fields` (by the rules above), or none.
template <typename Field, std::size_t N>
std::optional<Field> matchField(std::string_view key, const FieldName<Field> (&fields)[N]) {
  std::array<std::string_view, N> names;
  for (std::size_t i = 0; i < N; ++i) names[i] = fields[i].name;
  const int index = matchField(key, std::span<const std::string_view>(names));
  if (index < 0) return std::nullopt;
  return fields[index].field;
}

// The error for a key that selects no field: unknown field "bogus" (its
// position: where the reader stands, at the member's value).
Error unknownField(std::string_view key, std::size_t position = kNoPosition);

// Field readers: null leaves `out` unchanged; a value of another kind, or a
// number that is no 64-bit integer, fails with a text that starts with
// field "name": and goes on with the reader's description.
Error readStringField(Reader& r, std::string_view name, std::string& out);
Error readInt64Field(Reader& r, std::string_view name, std::int64_t& out);
Error readBoolField(Reader& r, std::string_view name, bool& out);

// Decodes exactly one JSON value from `bytes` with `decodeValue`, which is
// called with the reader at the first value (a value it leaves unread is
// skipped). Its failure is returned unchanged (an empty or all-white-space
// input fails with the reader's end-of-input error); anything but JSON white
// space after the value gives an error of kind kJsonTrailing with the text
// `trailingText` (the caller's: the launcher passes its fixed text on).
Error decodeSingleValue(std::string_view bytes, std::string_view trailingText,
                        const std::function<Error(Reader&)>& decodeValue);

}  // namespace sl::json
