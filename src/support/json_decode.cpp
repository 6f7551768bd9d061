/*
 * Supplies the steps that decoders of JSON records share: choosing a field by key, reading a
 * scalar member, and running a decoder over a whole input. decodeSingleValue creates the Reader
 * and passes it to the caller's callback, which can use the other functions as it walks the
 * members. They all work on that one reader, so its offset tells what has been consumed and where
 * an error lies. Failures come back as Error values, and a field's output is written only after
 * its read succeeded.
 */
#include "support/json_decode.h"

#include <algorithm>
#include <string>

#include "support/unicode.h"

namespace sl::json {
namespace {

// Quotes a key from the input for an error text: quotes and backslashes are
// escaped, characters that don't print are written as \u escapes.
std::string quoteForMessage(std::string_view s) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    unicode::Decoded d = unicode::decodeAt(s, i);
    char32_t r = d.rune;
    if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (d.valid && unicode::isPrint(r)) {
      // Copies the original bytes of the character rather than encoding it again.
      out.append(s.substr(i, d.width));
    } else {
      // Invalid bytes show as U+FFFD; the reader never lets them through.
      int digits = r > 0xFFFF ? 8 : 4;
      out += digits == 8 ? "\\U" : "\\u";
      for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(r >> shift) & 0xF];
    }
    i += d.width;
  }
  out += '"';
  return out;
}

// Wrapping keeps the cause attached, so is() and position() still find the reader's kind and
// offset.
Error fieldError(std::string_view name, const Error& cause) {
  return Error::wrap("field \"" + std::string(name) + "\": ", cause);
}

}  // namespace

// Two passes, so an exact match wins wherever it stands: for names "ID", "id" the key "id" gives
// 1, where a single folding pass would give 0. With no exact match, the first folded one wins.
int matchField(std::string_view key, std::span<const std::string_view> names) {
  int index = 0;
  for (std::string_view name : names) {
    if (name == key) return index;
    ++index;
  }
  index = 0;
  for (std::string_view name : names) {
    if (unicode::equalFold(name, key)) return index;
    ++index;
  }
  return -1;
}

// The quoted key goes into the detail too, so callers needn't parse the text.
Error unknownField(std::string_view key, std::size_t position) {
  return Error::withDetail("unknown field " + quoteForMessage(key), ErrorKind::kJsonUnknownField,
                           quoteForMessage(key), position);
}

Error readStringField(Reader& r, std::string_view name, std::string& out) {
  Result<bool> null = r.tryNull();
  if (!null.ok()) return fieldError(name, null.error);
  // Success without touching out, so a default set beforehand survives a null.
  if (null.value) return {};
  Result<std::string> value = r.readString();
  if (!value.ok()) return fieldError(name, value.error);
  out = std::move(value.value);
  return {};
}

Error readInt64Field(Reader& r, std::string_view name, std::int64_t& out) {
  Result<bool> null = r.tryNull();
  if (!null.ok()) return fieldError(name, null.error);
  if (null.value) return {};
  Result<std::int64_t> value = r.readInt64();
  if (!value.ok()) return fieldError(name, value.error);
  out = value.value;
  return {};
}

Error readBoolField(Reader& r, std::string_view name, bool& out) {
  Result<bool> null = r.tryNull();
  if (!null.ok()) return fieldError(name, null.error);
  if (null.value) return {};
  Result<bool> value = r.readBool();
  if (!value.ok()) return fieldError(name, value.error);
  out = value.value;
  return {};
}

Error decodeSingleValue(std::string_view bytes, std::string_view trailingText,
                        const std::function<Error(Reader&)>& decodeValue) {
  Reader r(bytes);
  // Locate the value first so that an empty input fails with the reader's
  // own end-of-input text whatever the callback does.
  Result<Kind> first = r.peekKind();
  if (!first.ok()) return first.error;
  std::size_t start = r.offset();
  if (Error err = decodeValue(r)) return err;
  // An unmoved offset means the callback read nothing; the value must be skipped, or it would
  // itself count as trailing text below.
  if (r.offset() == start) {
    if (Error err = r.skipValue()) return err;
  }
  // Reached only once the value decoded, so an error inside the value takes precedence. For "1 2"
  // the second number fails here.
  if (!r.atEnd()) {
    return Error::withDetail(std::string(trailingText), ErrorKind::kJsonTrailing, {}, r.offset());
  }
  return {};
}

}  // namespace sl::json
