// Drives the JSON reader and writer for json_oracle.py, which compares the
// results with Python's json module. One request per input line,
// "<mode> <hex bytes>", one answer per output line:
//   v  decode one value        -> "<ok> <skip-ok> <hex of the value re-encoded, or of the error>"
//   i  decode one 64-bit int   -> "<ok> <decimal value, or hex of the error>"
//   q  appendQuoted            -> "1 <hex of the quoted text>"
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

#include "support/json_decode.h"
#include "support/json_reader.h"
#include "support/json_writer.h"

namespace {

using sl::Error;
using sl::Result;
using sl::json::Kind;
using sl::json::Reader;

// The text json_oracle.py expects for anything after the one value.
constexpr std::string_view kTrailing = "JSON 必须只包含一个对象";

std::string fromHex(std::string_view hex) {
  auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(nibble(hex[i]) * 16 + nibble(hex[i + 1]));
  }
  return out;
}

std::string toHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

// Re-encodes the value at the reader: strings through appendQuoted, numbers
// as written.
Error copyValue(Reader& r, std::string_view all, std::string& out) {
  Result<Kind> kind = r.peekKind();
  if (!kind.ok()) return kind.error;
  switch (kind.value) {
    case Kind::kNull: {
      Result<bool> n = r.tryNull();
      out += "null";
      return n.error;
    }
    case Kind::kBool: {
      Result<bool> b = r.readBool();
      out += b.value ? "true" : "false";
      return b.error;
    }
    case Kind::kNumber: {
      std::size_t start = r.offset();
      if (Error err = r.skipValue()) return err;
      out.append(all.substr(start, r.offset() - start));
      return {};
    }
    case Kind::kString: {
      Result<std::string> s = r.readString();
      sl::json::appendQuoted(out, s.value);
      return s.error;
    }
    case Kind::kArray: {
      out += '[';
      bool first = true;
      Error err = r.readArray([&] {
        if (!first) out += ',';
        first = false;
        return copyValue(r, all, out);
      });
      out += ']';
      return err;
    }
    case Kind::kObject: {
      out += '{';
      bool first = true;
      Error err = r.readObject([&](const std::string& key) {
        if (!first) out += ',';
        first = false;
        sl::json::appendQuoted(out, key);
        out += ':';
        return copyValue(r, all, out);
      });
      out += '}';
      return err;
    }
  }
  return {};
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.size() < 2) continue;
    std::string input = fromHex(std::string_view(line).substr(2));
    switch (line[0]) {
      case 'v': {
        std::string copy;
        Error err = sl::json::decodeSingleValue(
            input, kTrailing, [&](Reader& r) { return copyValue(r, input, copy); });
        Reader skipper(input);
        bool skipOk = skipper.skipValue().ok() && skipper.atEnd();
        std::cout << (err.ok() ? 1 : 0) << ' ' << (skipOk ? 1 : 0) << ' '
                  << toHex(err.ok() ? copy : err.message()) << '\n';
        break;
      }
      case 'i': {
        std::int64_t value = 0;
        Error err = sl::json::decodeSingleValue(input, kTrailing, [&](Reader& r) {
          Result<std::int64_t> n = r.readInt64();
          value = n.value;
          return n.error;
        });
        if (err.ok()) {
          std::cout << "1 " << value << '\n';
        } else {
          std::cout << "0 " << toHex(err.message()) << '\n';
        }
        break;
      }
      case 'q': {
        std::string out;
        sl::json::appendQuoted(out, input);
        std::cout << "1 " << toHex(out) << '\n';
        break;
      }
      default:
        std::cout << "0 \n";
        break;
    }
  }
  return 0;
}
