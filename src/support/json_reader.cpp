#include "support/json_reader.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "support/unicode.h"

namespace sl::json {
namespace {

constexpr std::string_view kEndOfInput = "unexpected end of JSON input";

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string hexByte(unsigned char b) {
  static constexpr char kDigits[] = "0123456789abcdef";
  return std::string("0x") + kDigits[b >> 4] + kDigits[b & 0xF];
}

// "character 'x'" for printable ASCII, "byte 0x0a" for everything else, so
// that error texts stay readable and valid UTF-8 whatever the input holds.
std::string describeByte(unsigned char b) {
  if (b >= 0x20 && b < 0x7F) {
    if (b == '\'') return "character '\\''";
    return std::string("character '") + static_cast<char>(b) + "'";
  }
  return "byte " + hexByte(b);
}

// Long numbers are cut in error texts; the offset still tells where they are.
std::string shortened(std::string_view text) {
  constexpr std::size_t kMax = 40;
  if (text.size() <= kMax) return std::string(text);
  return std::string(text.substr(0, kMax)) + "...";
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isHighSurrogate(char32_t r) {
  return r >= 0xD800 && r <= 0xDBFF;
}
bool isLowSurrogate(char32_t r) {
  return r >= 0xDC00 && r <= 0xDFFF;
}

// The bytes of a string that are copied as they are: printable ASCII other
// than the quote and the backslash.
constexpr std::array<bool, 256> makePlainStringBytes() {
  std::array<bool, 256> plain{};
  for (int b = 0x20; b < 0x80; ++b) plain[b] = b != '"' && b != '\\';
  return plain;
}
constexpr std::array<bool, 256> kPlainStringBytes = makePlainStringBytes();

// The end of the run of plain string bytes that starts at `pos`, found
// eight bytes at a time while eight are left.
std::size_t plainRunEnd(std::string_view text, std::size_t pos) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  // The classic test for a zero byte, (v - kOnes) & ~v & kHighs, sets the
  // high bit of every zero byte of v, and possibly of bytes above one (a
  // borrow only travels upwards). Likewise (v - kOnes * n) & ~v & kHighs
  // for a byte below n, n <= 0x80. So the lowest flag always marks the
  // first byte that is not plain, which on a little-endian machine is the
  // first in memory.
  const auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::size_t size = text.size();
  while (size - pos >= 8) {
    std::uint64_t v;
    std::memcpy(&v, text.data() + pos, 8);
    const std::uint64_t special = ((v - kOnes * 0x20) & ~v & kHighs) |  // below 0x20
                                  (v & kHighs) |                        // 0x80 and up
                                  hasZero(v ^ (kOnes * '"')) | hasZero(v ^ (kOnes * '\\'));
    if (special != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return pos + static_cast<std::size_t>(std::countr_zero(special)) / 8;
      }
      break;
    }
    pos += 8;
  }
  while (pos < size && kPlainStringBytes[static_cast<unsigned char>(text[pos])]) ++pos;
  return pos;
}

// Keeps the reader's nesting count right on every way out of a container.
class DepthGuard {
 public:
  explicit DepthGuard(std::size_t& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  std::size_t& depth_;
};

}  // namespace

std::string_view kindName(Kind kind) {
  switch (kind) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return "boolean";
    case Kind::kNumber:
      return "number";
    case Kind::kString:
      return "string";
    case Kind::kArray:
      return "array";
    case Kind::kObject:
      return "object";
  }
  return "value";
}

namespace {

// The error for the byte at `pos` (or for running out of input) met while
// reading the part of the grammar that `context` names.
// An error of `kind` at `pos`: "WHAT at offset POS REST", and WHAT REST as
// its detail, for readers who are shown the position as a line and column.
Error errorAt(ErrorKind kind, std::size_t pos, std::string_view what, std::string_view rest = {}) {
  std::string detail(what);
  std::string message = detail + " at offset " + std::to_string(pos);
  if (!rest.empty()) {
    message += ' ';
    message += rest;
    detail += ' ';
    detail += rest;
  }
  return Error::withDetail(std::move(message), kind, std::move(detail), pos);
}

Error endOfInput(std::string_view text) {
  return Error::withDetail(std::string(kEndOfInput), ErrorKind::kJsonSyntax,
                           std::string(kEndOfInput), text.size());
}

Error syntaxError(std::string_view text, std::size_t pos, std::string_view context) {
  if (pos >= text.size()) return endOfInput(text);
  return errorAt(ErrorKind::kJsonSyntax, pos,
                 "invalid " + describeByte(static_cast<unsigned char>(text[pos])), context);
}

Error depthError(std::size_t pos) {
  return errorAt(ErrorKind::kJsonSyntax, pos,
                 "nesting deeper than " + std::to_string(Reader::kMaxDepth) + " levels");
}

}  // namespace

void Reader::skipSpace() {
  // Every byte of JSON white space is at most ' '; most calls stand on
  // something else.
  while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= ' ' &&
         isSpace(text_[pos_])) {
    ++pos_;
  }
}

bool Reader::atEnd() {
  skipSpace();
  return pos_ >= text_.size();
}

Result<Kind> Reader::peekKind() {
  skipSpace();
  if (pos_ >= text_.size()) return {Kind::kNull, endOfInput(text_)};
  char c = text_[pos_];
  switch (c) {
    case '{':
      return {Kind::kObject, {}};
    case '[':
      return {Kind::kArray, {}};
    case '"':
      return {Kind::kString, {}};
    case 't':
    case 'f':
      return {Kind::kBool, {}};
    case 'n':
      return {Kind::kNull, {}};
    default:
      if (c == '-' || isDigit(c)) return {Kind::kNumber, {}};
      return {Kind::kNull, syntaxError(text_, pos_, "looking for beginning of value")};
  }
}

Error Reader::expectKind(Kind want) {
  Result<Kind> kind = peekKind();
  if (!kind.ok()) return kind.error;
  if (kind.value != want) {
    return errorAt(
        ErrorKind::kJsonType, pos_,
        "expected " + std::string(kindName(want)) + ", found " + std::string(kindName(kind.value)));
  }
  return {};
}

Result<bool> Reader::tryNull() {
  skipSpace();
  if (pos_ >= text_.size() || text_[pos_] != 'n') return {false, {}};
  Error err = parseLiteral("null");
  return {err.ok(), err};
}

Result<bool> Reader::readBool() {
  skipSpace();
  const bool looksBool = pos_ < text_.size() && (text_[pos_] == 't' || text_[pos_] == 'f');
  if (!looksBool) return {false, expectKind(Kind::kBool)};
  bool value = text_[pos_] == 't';
  Error err = parseLiteral(value ? "true" : "false");
  return {value && err.ok(), err};
}

Result<std::string> Reader::readString() {
  Result<std::string> result;
  skipSpace();
  if (pos_ >= text_.size() || text_[pos_] != '"') {
    result.error = expectKind(Kind::kString);
    return result;
  }
  result.error = parseString(&result.value);
  return result;
}

Result<std::int64_t> Reader::readInt64() {
  skipSpace();
  const bool looksNumber = pos_ < text_.size() && (text_[pos_] == '-' || isDigit(text_[pos_]));
  if (!looksNumber) return {0, expectKind(Kind::kNumber)};
  std::size_t start = pos_;
  bool integral = true;
  if (Error err = parseNumber(&integral)) return {0, err};
  std::string_view digits = text_.substr(start, pos_ - start);
  const auto fault = [&](std::string_view what) {
    return errorAt(ErrorKind::kJsonType, start, "number " + shortened(digits), what);
  };
  if (!integral) return {0, fault("is not an integer")};
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) {
    return {0, fault("is out of the signed 64-bit integer range")};
  }
  return {value, {}};
}

Error Reader::enter() {
  if (depth_ >= kMaxDepth) return depthError(pos_);
  return {};
}

Error Reader::parseMemberKey(std::string* key) {
  if (pos_ >= text_.size() || text_[pos_] != '"') {
    return syntaxError(text_, pos_, "looking for beginning of object key string");
  }
  if (Error err = parseString(key)) return err;
  skipSpace();
  if (pos_ >= text_.size() || text_[pos_] != ':') {
    return syntaxError(text_, pos_, "after object key");
  }
  ++pos_;
  skipSpace();
  return {};
}

Error Reader::consumeValue(const std::function<Error()>& read) {
  const std::size_t valueStart = pos_;
  if (Error err = read()) return err;
  if (pos_ == valueStart) return skipValue();
  return {};
}

Error Reader::readContainer(Kind kind, char close, std::string_view afterItem,
                            const std::function<Error()>& onItem) {
  if (Error err = expectKind(kind)) return err;
  if (Error err = enter()) return err;
  DepthGuard guard(depth_);
  ++pos_;
  skipSpace();
  if (pos_ < text_.size() && text_[pos_] == close) {
    ++pos_;
    return {};
  }
  for (;;) {
    if (Error err = onItem()) return err;
    skipSpace();
    if (pos_ < text_.size() && text_[pos_] == ',') {
      ++pos_;
      skipSpace();
      continue;
    }
    if (pos_ < text_.size() && text_[pos_] == close) {
      ++pos_;
      return {};
    }
    return syntaxError(text_, pos_, afterItem);
  }
}

Error Reader::readObject(const std::function<Error(const std::string& key)>& onMember) {
  std::string key;
  return readContainer(Kind::kObject, '}', "after object key:value pair", [&]() -> Error {
    key.clear();
    if (Error err = parseMemberKey(&key)) return err;
    return consumeValue([&] { return onMember(key); });
  });
}

Error Reader::readArray(const std::function<Error()>& onElement) {
  return readContainer(Kind::kArray, ']', "after array element",
                       [&] { return consumeValue(onElement); });
}

Error Reader::skipValue() {
  return walkValue(nullptr);
}

Error Reader::visitValue(StructureVisitor& visitor) {
  return walkValue(&visitor);
}

Error Reader::walkValue(StructureVisitor* visitor) {
  // Open containers of the walked value, innermost last: '{' or '['.
  std::vector<char> open;
  std::string key;
  // The key at the reader, told to the visitor when there is one.
  auto memberKey = [&]() -> Error {
    if (visitor == nullptr) return parseMemberKey(nullptr);
    const std::size_t at = pos_;
    key.clear();
    if (Error err = parseMemberKey(&key)) return err;
    visitor->key(key, at);
    return {};
  };
  for (;;) {
    // The reader stands where a value must begin.
    skipSpace();
    if (pos_ >= text_.size()) return endOfInput(text_);
    char c = text_[pos_];
    if (c == '{' || c == '[') {
      if (depth_ + open.size() >= kMaxDepth) return depthError(pos_);
      open.push_back(c);
      if (visitor != nullptr) visitor->beginContainer(c == '{' ? Kind::kObject : Kind::kArray);
      ++pos_;
      skipSpace();
      char close = c == '{' ? '}' : ']';
      if (pos_ < text_.size() && text_[pos_] == close) {
        ++pos_;
        open.pop_back();
        if (visitor != nullptr) visitor->endContainer();
      } else {
        if (c == '{') {
          if (Error err = memberKey()) return err;
        } else if (visitor != nullptr) {
          visitor->element();
        }
        continue;
      }
    } else if (Error err = parseScalar()) {
      return err;
    }
    // A value has ended: close containers until one wants another value.
    for (;;) {
      if (open.empty()) return {};
      skipSpace();
      bool inObject = open.back() == '{';
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        skipSpace();
        if (inObject) {
          if (Error err = memberKey()) return err;
        } else if (visitor != nullptr) {
          visitor->element();
        }
        break;
      }
      if (pos_ < text_.size() && text_[pos_] == (inObject ? '}' : ']')) {
        ++pos_;
        open.pop_back();
        if (visitor != nullptr) visitor->endContainer();
        continue;
      }
      return syntaxError(text_, pos_,
                         inObject ? "after object key:value pair" : "after array element");
    }
  }
}

Error Reader::parseScalar() {
  char c = text_[pos_];
  switch (c) {
    case '"':
      return parseString(nullptr);
    case 't':
      return parseLiteral("true");
    case 'f':
      return parseLiteral("false");
    case 'n':
      return parseLiteral("null");
    default:
      if (c == '-' || isDigit(c)) {
        bool integral = true;
        return parseNumber(&integral);
      }
      return syntaxError(text_, pos_, "looking for beginning of value");
  }
}

Error Reader::parseLiteral(std::string_view word) {
  if (text_.substr(pos_, word.size()) == word) {
    pos_ += word.size();
    return {};
  }
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (pos_ + i >= text_.size() || text_[pos_ + i] != word[i]) {
      std::string context = "in literal " + std::string(word) + " (expecting '" + word[i] + "')";
      return syntaxError(text_, pos_ + i, context);
    }
  }
  pos_ += word.size();
  return {};
}

Error Reader::parseNumber(bool* integral) {
  auto digits = [&] {
    while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
  };
  if (text_[pos_] == '-') ++pos_;
  if (pos_ < text_.size() && text_[pos_] == '0') {
    ++pos_;
  } else if (pos_ < text_.size() && isDigit(text_[pos_])) {
    digits();
  } else {
    return syntaxError(text_, pos_, "in numeric literal");
  }
  if (pos_ < text_.size() && text_[pos_] == '.') {
    *integral = false;
    ++pos_;
    if (pos_ >= text_.size() || !isDigit(text_[pos_])) {
      return syntaxError(text_, pos_, "after decimal point in numeric literal");
    }
    digits();
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    *integral = false;
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (pos_ >= text_.size() || !isDigit(text_[pos_])) {
      return syntaxError(text_, pos_, "in exponent of numeric literal");
    }
    digits();
  }
  return {};
}

Error Reader::parseString(std::string* out) {
  ++pos_;  // the opening quote
  for (;;) {
    const std::size_t run = pos_;
    pos_ = plainRunEnd(text_, pos_);
    if (out != nullptr) out->append(text_.data() + run, pos_ - run);
    if (pos_ >= text_.size()) return endOfInput(text_);
    if (text_[pos_] == '"') {
      ++pos_;
      return {};
    }
    if (Error err = parseStringSpecial(out)) return err;
  }
}

Error Reader::parseStringSpecial(std::string* out) {
  // Four hexadecimal digits at `at`, or -1 with *bad at the first wrong byte.
  auto hex4 = [&](std::size_t at, std::size_t* bad) -> long {
    long value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      int digit = at + i < text_.size() ? hexValue(text_[at + i]) : -1;
      if (digit < 0) {
        *bad = at + i;
        return -1;
      }
      value = value * 16 + digit;
    }
    return value;
  };

  auto b = static_cast<unsigned char>(text_[pos_]);
  if (b < 0x20) return syntaxError(text_, pos_, "in string literal");
  if (b >= 0x80) {
    unicode::Decoded d = unicode::decodeAt(text_, pos_);
    if (!d.valid) {
      return errorAt(ErrorKind::kJsonSyntax, pos_, "invalid UTF-8 byte " + hexByte(b),
                     "in string literal");
    }
    if (out != nullptr) out->append(text_.substr(pos_, d.width));
    pos_ += d.width;
    return {};
  }

  // A backslash escape.
  ++pos_;
  if (pos_ >= text_.size()) return endOfInput(text_);
  char e = text_[pos_];
  char simple = 0;
  switch (e) {
    case '"':
    case '\\':
    case '/':
      simple = e;
      break;
    case 'b':
      simple = '\b';
      break;
    case 'f':
      simple = '\f';
      break;
    case 'n':
      simple = '\n';
      break;
    case 'r':
      simple = '\r';
      break;
    case 't':
      simple = '\t';
      break;
    case 'u':
      break;
    default:
      return syntaxError(text_, pos_, "in string escape code");
  }
  if (e != 'u') {
    if (out != nullptr) out->push_back(simple);
    ++pos_;
    return {};
  }
  std::size_t bad = 0;
  long unit = hex4(pos_ + 1, &bad);
  if (unit < 0) return syntaxError(text_, bad, "in \\u hexadecimal character escape");
  pos_ += 5;
  auto rune = static_cast<char32_t>(unit);
  if (isHighSurrogate(rune)) {
    // Only a directly following low-surrogate escape completes the pair;
    // anything else leaves the high half alone, and it becomes U+FFFD.
    long low = -1;
    if (pos_ + 1 < text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == 'u') {
      low = hex4(pos_ + 2, &bad);
    }
    if (low >= 0 && isLowSurrogate(static_cast<char32_t>(low))) {
      rune = 0x10000 + ((rune - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
      pos_ += 6;
    } else {
      rune = unicode::kReplacement;
    }
  } else if (isLowSurrogate(rune)) {
    rune = unicode::kReplacement;
  }
  if (out != nullptr) unicode::appendUtf8(*out, rune);
  return {};
}

}  // namespace sl::json
