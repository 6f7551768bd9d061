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

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "support/error.h"
#include "support/json_reader.h"

namespace sl::json {

// Index of the field that `key` selects among `names`, or -1.
int matchField(std::string_view key, std::initializer_list<std::string_view> names);

// The error for a key that selects no field: unknown field "bogus".
Error unknownField(std::string_view key);

// Field readers: null leaves `out` unchanged; a value of another kind, or a
// number that is no 64-bit integer, fails with a text that starts with
// field "name": and goes on with the reader's description.
Error readStringField(Reader& r, std::string_view name, std::string& out);
Error readInt64Field(Reader& r, std::string_view name, std::int64_t& out);
Error readBoolField(Reader& r, std::string_view name, bool& out);

// The text of decodeSingleValue() when more than white space follows the
// value.
inline constexpr std::string_view kSingleValueMessage = "JSON 必须只包含一个对象";

// Decodes exactly one JSON value from `bytes` with `decodeValue`, which is
// called with the reader at the first value (a value it leaves unread is
// skipped). Its failure is returned unchanged (an empty or all-white-space
// input fails with the reader's end-of-input error); anything but JSON white
// space after the value gives "JSON 必须只包含一个对象".
Error decodeSingleValue(std::string_view bytes, const std::function<Error(Reader&)>& decodeValue);

}  // namespace sl::json
