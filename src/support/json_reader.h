// A pull reader for one JSON text (RFC 8259). The caller drives it value by
// value, so records are decoded straight from the bytes and values that are
// not wanted are skipped without being built. Strings must be valid UTF-8:
// a byte that is not part of a valid sequence inside a string is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "support/error.h"

namespace sl::json {

enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

// "null", "boolean", "number", "string", "array" or "object".
std::string_view kindName(Kind kind);

class Reader {
 public:
  // Deepest nesting of arrays and objects that skipValue() accepts.
  static constexpr std::size_t kMaxDepth = 10000;

  explicit Reader(std::string_view text) : text_(text) {}

  // Skips white space and tells the kind of the next value without consuming
  // it. Fails at the end of the input or on a byte that begins no value.
  Result<Kind> peekKind();

  // Consumes a null literal when one comes next and returns true; returns
  // false and consumes nothing (but white space) otherwise.
  Result<bool> tryNull();

  // Each reads one value of its kind; any other kind next is an error naming
  // both kinds.
  Result<bool> readBool();
  Result<std::string> readString();
  // A number written as an integer (no fraction, no exponent) in the signed
  // 64-bit range.
  Result<std::int64_t> readInt64();

  // Reads an object. For each member, onMember is called with the decoded
  // key while the reader stands at the member's value; it must consume the
  // value (or fail). Keys are passed in document order, repeats included.
  Error readObject(const std::function<Error(const std::string& key)>& onMember);
  // Reads an array; onElement is called with the reader at each element and
  // must consume it.
  Error readArray(const std::function<Error()>& onElement);

  // Reads and discards one well-formed value of any kind, without recursion;
  // nesting deeper than kMaxDepth is an error.
  Error skipValue();

  // Skips white space; true when nothing else is left.
  bool atEnd();

  std::size_t offset() const { return pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  // (implementation details are private to json_reader.cpp)
  friend struct ReaderAccess;
};

}  // namespace sl::json
