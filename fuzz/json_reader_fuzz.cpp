// The JSON reader: walking a value piece by piece, skipping it and visiting
// its structure agree on success, on the error text and on where the value
// ends; a value that reads back from what is written of it is the same
// value; the repeated keys found by visiting are those of the walked value.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "support/json_keys.h"
#include "support/json_reader.h"
#include "support/json_writer.h"
#include "support/text_position.h"
#include "support/unicode.h"

namespace {

using sl::Error;
using sl::json::Kind;
using sl::json::Reader;

// Containers nested deeper than this are skipped by the walker instead of
// being walked recursively, which keeps the stack small under ASan.
constexpr std::size_t kWalkDepth = 64;

struct Value {
  Kind kind = Kind::kNull;
  bool boolean = false;
  std::string text;               // a string, or a number as written
  std::vector<std::string> keys;  // of an object's members
  std::vector<Value> items;       // members or elements
  bool skipped = false;           // a container deeper than kWalkDepth, kept as text
};

Error walk(Reader& r, std::string_view input, Value& out, std::size_t depth) {
  const auto kind = r.peekKind();
  if (!kind.ok()) return kind.error;
  out.kind = kind.value;
  switch (kind.value) {
    case Kind::kNull: {
      const auto null = r.tryNull();
      if (!null.ok()) return null.error;
      return null.value ? Error() : Error::make("tryNull refused a null");
    }
    case Kind::kBool: {
      const auto b = r.readBool();
      out.boolean = b.value;
      return b.error;
    }
    case Kind::kString: {
      auto s = r.readString();
      out.text = std::move(s.value);
      return s.error;
    }
    case Kind::kNumber: {
      const std::size_t start = r.offset();
      Error e = r.skipValue();
      out.text = std::string(input.substr(start, r.offset() - start));
      return e;
    }
    case Kind::kArray:
    case Kind::kObject:
      break;
  }
  if (depth >= kWalkDepth) {
    const std::size_t start = r.offset();
    Error e = r.skipValue();
    out.skipped = true;
    out.text = std::string(input.substr(start, r.offset() - start));
    return e;
  }
  if (kind.value == Kind::kArray) {
    return r.readArray([&]() {
      out.items.emplace_back();
      return walk(r, input, out.items.back(), depth + 1);
    });
  }
  return r.readObject([&](const std::string& key) {
    out.keys.push_back(key);
    out.items.emplace_back();
    return walk(r, input, out.items.back(), depth + 1);
  });
}

void write(const Value& v, std::string& out) {
  switch (v.kind) {
    case Kind::kNull:
      out += "null";
      return;
    case Kind::kBool:
      out += v.boolean ? "true" : "false";
      return;
    case Kind::kNumber:
      out += v.text;
      return;
    case Kind::kString:
      sl::json::appendQuoted(out, v.text);
      return;
    case Kind::kArray:
    case Kind::kObject:
      break;
  }
  if (v.skipped) {
    out += v.text;
    return;
  }
  const bool object = v.kind == Kind::kObject;
  out += object ? '{' : '[';
  bool first = true;
  for (std::size_t i = 0; i < v.items.size(); ++i) {
    if (!first) out += ',';
    first = false;
    if (object) {
      sl::json::appendQuoted(out, v.keys[i]);
      out += ':';
    }
    write(v.items[i], out);
  }
  out += object ? '}' : ']';
}

bool sameValue(const Value& a, const Value& b) {
  if (a.kind != b.kind || a.boolean != b.boolean || a.skipped != b.skipped || a.keys != b.keys ||
      a.items.size() != b.items.size()) {
    return false;
  }
  // A skipped container is compared by its reading, not its spelling.
  if (!a.skipped && a.text != b.text) return false;
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    if (!sameValue(a.items[i], b.items[i])) return false;
  }
  return true;
}

// The repeated keys of a walked value, counted object by object (by case
// folding); false in `complete` when a skipped container hides some.
std::size_t countRepeats(const Value& v, bool& complete) {
  if (v.skipped) complete = false;
  std::size_t repeats = 0;
  if (v.kind == Kind::kObject) {
    std::vector<std::string> seen;
    for (const std::string& key : v.keys) {
      const std::string folded = sl::unicode::foldString(key);
      bool again = false;
      for (const std::string& s : seen) again = again || s == folded;
      if (again) {
        ++repeats;
      } else {
        seen.push_back(folded);
      }
    }
  }
  for (const Value& item : v.items) repeats += countRepeats(item, complete);
  return repeats;
}

struct Quiet final : sl::json::StructureVisitor {
  void beginContainer(Kind) override {}
  void key(const std::string&, std::size_t) override {}
  void element() override {}
  void endContainer() override {}
};

// One whole document: a value and nothing but white space after it.
Error readDocument(std::string_view input, Value& out, std::size_t& end) {
  Reader r(input);
  Error e = walk(r, input, out, 0);
  end = r.offset();
  if (!e && !r.atEnd()) e = Error::make("trailing data");
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  Value walked;
  std::size_t walkEnd = 0;
  const Error walkError = readDocument(input, walked, walkEnd);

  Reader skipper(input);
  Error skipError = skipper.skipValue();
  const std::size_t skipEnd = skipper.offset();
  if (!skipError && !skipper.atEnd()) skipError = Error::make("trailing data");

  SL_FUZZ_CHECK(walkError.ok() == skipError.ok(), input);
  SL_FUZZ_CHECK(walkError.message() == skipError.message(), input);

  Quiet quiet;
  Reader visitor(input);
  Error visitError = visitor.visitValue(quiet);
  const std::size_t visitEnd = visitor.offset();
  if (!visitError && !visitor.atEnd()) visitError = Error::make("trailing data");
  SL_FUZZ_CHECK(visitError.message() == skipError.message(), input);
  SL_FUZZ_CHECK(visitEnd == skipEnd, input);

  // Each repeat stands at a key's opening quote after the key it repeats,
  // and is placed as a single offset would be.
  const std::vector<sl::json::DuplicateKey> repeats = sl::json::duplicateKeys(input);
  std::vector<std::size_t> offsets;
  for (const sl::json::DuplicateKey& d : repeats) {
    SL_FUZZ_CHECK(d.firstOffset < d.againOffset && d.againOffset < input.size(), input);
    SL_FUZZ_CHECK(input[d.firstOffset] == '"' && input[d.againOffset] == '"', input);
    SL_FUZZ_CHECK(sl::unicode::foldString(d.first) == sl::unicode::foldString(d.again), input);
    offsets.push_back(d.againOffset);
  }
  const std::vector<sl::TextPosition> placed = sl::positionsIn(input, offsets);
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const sl::TextPosition alone = sl::positionIn(input, offsets[i]);
    SL_FUZZ_CHECK(placed[i].line == alone.line && placed[i].column == alone.column, input);
  }

  if (walkError) return 0;
  SL_FUZZ_CHECK(walkEnd == skipEnd, input);
  bool complete = true;
  const std::size_t counted = countRepeats(walked, complete);
  if (complete) SL_FUZZ_CHECK(counted == repeats.size(), input);

  std::string written;
  write(walked, written);
  Value reread;
  std::size_t rereadEnd = 0;
  const Error rereadError = readDocument(written, reread, rereadEnd);
  SL_FUZZ_CHECK(rereadError.ok(), input);
  SL_FUZZ_CHECK(sameValue(walked, reread), input);

  // The writer's own escaping of every string reads back to the string.
  if (walked.kind == Kind::kString) {
    sl::json::Writer w;
    w.beginArray().string(walked.text).endArray();
    Reader back(w.text());
    std::string got;
    const Error e = back.readArray([&]() {
      auto s = back.readString();
      got = std::move(s.value);
      return s.error;
    });
    SL_FUZZ_CHECK(e.ok() && got == walked.text, input);
  }
  return 0;
}
