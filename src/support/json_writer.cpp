#include "support/json_writer.h"

#include <array>
#include <string>

#include "support/unicode.h"

namespace sl::json {
namespace {

void appendEscape(std::string& out, char32_t code) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(code >> shift) & 0xF];
}

// Bytes that a string's text keeps as they are: ASCII other than the
// control characters, the quote, the backslash and the HTML-significant
// < > &. Bytes from 0x80 up are judged as UTF-8 sequences.
constexpr std::array<bool, 256> makePlainTable() {
  std::array<bool, 256> plain{};
  for (int b = 0x20; b < 0x80; ++b) plain[b] = true;
  for (unsigned char b : {'"', '\\', '<', '>', '&'}) plain[b] = false;
  return plain;
}
constexpr std::array<bool, 256> kPlain = makePlainTable();

// The text of a JSON string for `s`, without the quotes (appendQuoted's
// escapes).
void appendEscaped(std::string& out, std::string_view s) {
  // No reserve of the exact size here: libc++ would then reallocate on every
  // call, where append's own growth doubles.
  std::size_t i = 0;
  while (i < s.size()) {
    // Copy the run that needs no escape in one go: ASCII other than the
    // escaped bytes, and valid UTF-8 sequences other than U+2028 and U+2029
    // (most of every message).
    std::size_t run = i;
    while (i < s.size()) {
      auto b = static_cast<unsigned char>(s[i]);
      if (kPlain[b]) {
        ++i;
        continue;
      }
      if (b >= 0xE0 && b <= 0xEF && i + 2 < s.size()) {
        // A three-byte sequence (all of CJK) judged in place: continuation
        // bytes, no overlong form (E0 needs A0 and up), no surrogate (ED
        // needs less than A0), and not E2 80 A8 or A9 (U+2028, U+2029).
        const auto c1 = static_cast<unsigned char>(s[i + 1]);
        const auto c2 = static_cast<unsigned char>(s[i + 2]);
        if ((c1 & 0xC0) == 0x80 && (c2 & 0xC0) == 0x80 && (b != 0xE0 || c1 >= 0xA0) &&
            (b != 0xED || c1 < 0xA0) && !(b == 0xE2 && c1 == 0x80 && (c2 == 0xA8 || c2 == 0xA9))) {
          i += 3;
          continue;
        }
      }
      if (b >= 0x80) {
        const unicode::Decoded d = unicode::decodeAt(s, i);
        if (!d.valid || d.rune == 0x2028 || d.rune == 0x2029) break;
        i += d.width;
        continue;
      }
      break;
    }
    out.append(s.substr(run, i - run));
    if (i >= s.size()) break;

    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      switch (b) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\r':
          out += "\\r";
          break;
        default:
          // Other control characters and the HTML-significant < > &.
          appendEscape(out, b);
          break;
      }
      ++i;
      continue;
    }
    unicode::Decoded d = unicode::decodeAt(s, i);
    if (!d.valid) {
      out += "\\ufffd";
      i += 1;
    } else if (d.rune == 0x2028 || d.rune == 0x2029) {
      // Line and paragraph separators end a line in JavaScript source.
      appendEscape(out, d.rune);
      i += d.width;
    } else {
      out.append(s.substr(i, d.width));
      i += d.width;
    }
  }
}

}  // namespace

void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  appendEscaped(out, s);
  out += '"';
}

void appendQuotedVisibly(std::string& out, std::string_view s) {
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size();) {
    const unicode::Decoded d = unicode::decodeAt(s, i);
    if (!d.valid || d.rune < 0x80 || unicode::isPrint(d.rune)) {
      i += d.width;
      continue;
    }
    appendEscaped(out, s.substr(run, i - run));
    if (d.rune > 0xFFFF) {
      const char32_t v = d.rune - 0x10000;
      appendEscape(out, 0xD800 + (v >> 10));
      appendEscape(out, 0xDC00 + (v & 0x3FF));
    } else {
      appendEscape(out, d.rune);
    }
    i += d.width;
    run = i;
  }
  appendEscaped(out, s.substr(run));
  out += '"';
}

void Writer::beforeValue() {
  if (needComma_) out_ += ',';
}

Writer& Writer::raw(std::string_view json) {
  beforeValue();
  out_ += json;
  needComma_ = true;
  return *this;
}

Writer& Writer::beginObject() {
  beforeValue();
  out_ += '{';
  needComma_ = false;
  return *this;
}

Writer& Writer::endObject() {
  out_ += '}';
  needComma_ = true;
  return *this;
}

Writer& Writer::beginArray() {
  beforeValue();
  out_ += '[';
  needComma_ = false;
  return *this;
}

Writer& Writer::endArray() {
  out_ += ']';
  needComma_ = true;
  return *this;
}

Writer& Writer::key(std::string_view name) {
  beforeValue();
  appendQuoted(out_, name);
  out_ += ':';
  needComma_ = false;
  return *this;
}

Writer& Writer::string(std::string_view value) {
  beforeValue();
  appendQuoted(out_, value);
  needComma_ = true;
  return *this;
}

Writer& Writer::integer(std::int64_t value) {
  beforeValue();
  out_ += std::to_string(value);
  needComma_ = true;
  return *this;
}

Writer& Writer::boolean(bool value) {
  beforeValue();
  out_ += value ? "true" : "false";
  needComma_ = true;
  return *this;
}

Writer& Writer::null() {
  beforeValue();
  out_ += "null";
  needComma_ = true;
  return *this;
}

}  // namespace sl::json
