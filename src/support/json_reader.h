// A pull reader for one JSON text (RFC 8259). The caller drives it value by
// value, so records are decoded straight from the bytes and values that are
// not wanted are skipped without being built. Strings must be valid UTF-8:
// a byte that is not part of a valid sequence inside a string is refused.
//
// Error texts are short English sentences that name the byte offset of the
// fault, for example "invalid character 'x' at offset 12 looking for
// beginning of value"; running out of input gives "unexpected end of JSON
// input".
//
// Kept on purpose: the error wordings and their offsets are part of the
// launcher's answers (they reach agents inside manifest_invalid messages),
// so they stay as they are even where another wording would read better.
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

// What Reader::visitValue tells of a value's structure, in document order:
// each object and array as it opens and closes, each key of an object
// (decoded, with the offset of its opening quote) and the start of each
// element of an array. Scalars are not told.
class StructureVisitor {
 public:
  virtual void beginContainer(Kind kind) = 0;  // kObject or kArray
  virtual void key(const std::string& key, std::size_t offset) = 0;
  virtual void element() = 0;
  virtual void endContainer() = 0;

 protected:
  ~StructureVisitor() = default;
};

class Reader {
 public:
  // Deepest nesting of arrays and objects accepted, counting the containers
  // opened by readObject()/readArray() and those inside skipped values.
  static constexpr std::size_t kMaxDepth = 10000;

  // The reader keeps a view of the text, which must outlive it; a temporary
  // string is refused for that reason.
  explicit Reader(std::string_view text) : text_(text) {}
  explicit Reader(const char* text) : text_(text) {}
  explicit Reader(std::string&&) = delete;

  // Skips white space and tells the kind of the next value without consuming
  // it; offset() is then the value's first byte. Fails at the end of the
  // input or on a byte that begins no value.
  Result<Kind> peekKind();

  // Consumes a null literal when one comes next and returns true; returns
  // false and consumes nothing (but white space) otherwise. Fails only on a
  // malformed literal that starts like null.
  Result<bool> tryNull();

  // Each reads one value of its kind; any other kind next is an error naming
  // both kinds ("expected string, found number at offset 7").
  Result<bool> readBool();
  Result<std::string> readString();
  // A number written as an integer (no fraction, no exponent) in the signed
  // 64-bit range.
  Result<std::int64_t> readInt64();

  // Reads an object. For each member, onMember is called with the decoded
  // key while the reader stands at the member's value; it should consume the
  // value or fail. A value the callback leaves unread is skipped. Keys are
  // passed in document order, repeats included.
  Error readObject(const std::function<Error(const std::string& key)>& onMember);
  // Reads an array; onElement is called with the reader at each element and
  // should consume it (an element left unread is skipped).
  Error readArray(const std::function<Error()>& onElement);

  // Reads and discards one well-formed value of any kind, without recursion;
  // nesting deeper than kMaxDepth is an error.
  Error skipValue();
  // Reads one value as skipValue() does, telling `visitor` of its
  // structure; what was told before a fault stands.
  Error visitValue(StructureVisitor& visitor);

  // Skips white space; true when nothing else is left.
  bool atEnd();

  std::size_t offset() const { return pos_; }

 private:
  void skipSpace();
  Error expectKind(Kind want);
  Error parseString(std::string* out);
  // One escape, one UTF-8 sequence or the fault at the current byte of a
  // string, which is neither plain nor the closing quote.
  Error parseStringSpecial(std::string* out);
  Error parseNumber(bool* integral);
  Error parseLiteral(std::string_view word);
  Error parseMemberKey(std::string* key);
  // skipValue(), telling `visitor` when there is one.
  Error walkValue(StructureVisitor* visitor);
  Error parseScalar();
  Error enter();
  // The frame shared by objects and arrays: opens the container, calls
  // onItem for each member or element and reads the separators up to the
  // closing bracket.
  Error readContainer(Kind kind, char close, std::string_view afterItem,
                      const std::function<Error()>& onItem);
  // Calls read with the reader at a value; skips the value when read did
  // not consume it.
  Error consumeValue(const std::function<Error()>& read);

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
};

}  // namespace sl::json
