// Compact JSON output in the launcher's byte form: no white space between
// tokens, and strings escaped as below.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace sl::json {

// Appends s as a JSON string between double quotes. Escapes: \" \\ \b \t \n
// \f \r, other characters below U+0020 as \u00xx (lowercase hex), "<" ">"
// "&" as \u003c \u003e \u0026, U+2028 and U+2029 as \u2028 and \u2029, and
// every byte that is not part of a valid UTF-8 sequence as \ufffd. Everything
// else, U+007F and all other non-ASCII text included, is copied unchanged.
void appendQuoted(std::string& out, std::string_view s);

// appendQuoted(), and every other character that does not print
// (unicode::isPrint: format characters such as U+202E, separators other than
// the space, private use, unassigned) as \uxxxx, a surrogate pair above
// U+FFFF: for values shown to people, which a terminal would otherwise
// render invisibly or reorder.
void appendQuotedVisibly(std::string& out, std::string_view s);

// Builds one JSON text; commas between members and elements are placed by
// the writer.
class Writer {
 public:
  Writer() = default;
  // Room for `capacity` bytes from the start.
  explicit Writer(std::size_t capacity) { out_.reserve(capacity); }

  Writer& beginObject();
  Writer& endObject();
  Writer& beginArray();
  Writer& endArray();
  Writer& key(std::string_view name);
  Writer& string(std::string_view value);
  Writer& integer(std::int64_t value);
  Writer& boolean(bool value);
  Writer& null();
  // A value that is already JSON text, inserted as it is.
  Writer& raw(std::string_view json);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void beforeValue();
  std::string out_;
  bool needComma_ = false;
};

}  // namespace sl::json
