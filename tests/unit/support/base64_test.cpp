/*
 * Checks base64 encoding and decoding in two ways. Fixed tables pin down known texts and the exact
 * byte offset that an error message reports. After that, random data is encoded and damaged texts
 * are decoded, and the results are compared with those of a Python script that runs once for the
 * whole suite. Requests and answers are matched by position alone, so the order in which requests
 * are written must agree with the indexes the tests use. Without a suitable Python, the tests of
 * that suite are skipped rather than failed.
 */
#include "support/base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace sl {
namespace {

struct DecodeCase {
  const char* name;
  std::string text;
  // Optional, because an empty string is itself a valid result, as for a text of nothing but line
  // breaks.
  std::optional<std::string> bytes;  // nullopt: the decoding fails
  std::string error;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name;
}

DecodeCase ok(const char* name, std::string text, std::string bytes) {
  return {name, std::move(text), std::move(bytes), ""};
}
// The offset counts every input byte, line breaks included, and is checked through the full
// message text.
DecodeCase bad(const char* name, std::string text, int offset) {
  return {name, std::move(text), std::nullopt,
          "illegal base64 data at input byte " + std::to_string(offset)};
}

class DecodeBase64Test : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeBase64Test, Decodes) {
  const DecodeCase& c = GetParam();
  const Result<std::string> r = decodeBase64(c.text);
  if (c.bytes) {
    ASSERT_TRUE(r.ok()) << r.error.message();
    EXPECT_EQ(r.value, *c.bytes);
  } else {
    ASSERT_FALSE(r.ok()) << "decoded to " << ::testing::PrintToString(r.value);
    EXPECT_EQ(r.error.message(), c.error);
  }
}

// The offset is that of the byte at fault, or of the start of the last group when its padding is
// missing altogether: "QUJDRA" fails at 4. Half a padding fails at the end of the input, so "QQ="
// gives 3 and the same text with CR LF gives 5. In "QR==" the R stands for 010001, of which only
// the first two bits belong to the byte, so the result is still A. The text with a zero byte needs
// its length given, or it would end before that byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeBase64Test,
    ::testing::Values(ok("Empty", "", ""), ok("OnlyLineBreaks", "\r\n\n", ""),
                      ok("OneByte", "QQ==", "A"), ok("TwoBytes", "QUI=", "AB"),
                      ok("ThreeBytes", "QUJD", "ABC"), ok("FourBytes", "QUJDRA==", "ABCD"),
                      ok("HighBytes", "//79+/8=", "\xFF\xFE\xFD\xFB\xFF"),
                      ok("LineBreaksBetweenGroups", "QUJD\r\nRA==\n", "ABCD"),
                      ok("LineBreaksInsideGroupAndPadding", "\nQ\rU\nJ\r\nD\nR\nA=\r\n=\n", "ABCD"),
                      // Bits of the last character beyond the encoded bytes are ignored.
                      ok("UnusedBitsSet", "QR==", "A"), ok("UnusedBitsSetTwoBytes", "QUJ=", "AB"),
                      bad("Space", "QUJD RA==", 4), bad("LeadingSpace", " QUJD", 0),
                      bad("Tab", "QUJD\t", 4), bad("Nul", std::string("QQ==\0", 5), 4),
                      bad("UrlSafeMinus", "QUJ-", 3), bad("UrlSafeUnderscore", "QU_D", 2),
                      bad("NonAscii", "\xC3\xA9QQ==", 0), bad("MissingPaddingTwo", "QUJDRA", 4),
                      bad("MissingPaddingThree", "QUJDREU", 4), bad("LoneCharacter", "Q", 0),
                      bad("HalfPadding", "QQ=", 3), bad("HalfPaddingThenLineBreak", "QQ=\r\n", 5),
                      bad("PaddingThenData", "QQ=x", 3), bad("PaddingAfterOne", "Q===", 1),
                      bad("OnlyPadding", "====", 0), bad("PaddingAfterFullGroup", "QUJD====", 4),
                      bad("ExtraPadding", "QQ===", 4), bad("DataAfterPadding", "QQ==QQ==", 4),
                      bad("DataAfterPaddingAndBreak", "QUI=\nx", 5)),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EncodeBase64, Rfc4648Vectors) {
  // The pair with + and / covers the last two characters of the alphabet, and the zero bytes show
  // that the input's length counts, not a terminator.
  const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"},
                                                       {"\xFB\xFF", "+/8="},
                                                       {std::string("\0\0\0", 3), "AAAA"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(encodeBase64(bytes), text) << text;
}

// ---------------------------------------------------------------------------
// Python's base64 module as an oracle over random texts.

// Reads lines "E <hex bytes>" (answer: the standard base64 text) and
// "D <hex text>" (answer: "OK <hex bytes>" or "ERR"), and writes a first line
// "ready" once it knows it can answer. Python's strict decoder also accepts
// padding beyond what the last group needs, which this decoder refuses, so the
// oracle also requires the length that the decoded bytes imply.
constexpr const char* kOracle = R"(import base64, binascii, sys
binascii.a2b_base64(b"", strict_mode=True)
out = ["ready"]
for line in open(sys.argv[1]):
    kind, _, data = line.strip().partition(" ")
    raw = bytes.fromhex(data)
    if kind == "E":
        out.append(base64.b64encode(raw).decode())
        continue
    text = raw.replace(b"\r", b"").replace(b"\n", b"")
    try:
        got = binascii.a2b_base64(text, strict_mode=True)
        ok = len(text) == (len(got) + 2) // 3 * 4
    except binascii.Error:
        ok = False
    out.append("OK " + got.hex() if ok else "ERR")
open(sys.argv[2], "w").write("\n".join(out) + "\n")
)";

std::string toHex(std::string_view s) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string h;
  // Taking each byte as unsigned keeps the shift from yielding a negative index; 0xFB becomes
  // "fb".
  for (unsigned char c : s) {
    h.push_back(kDigits[c >> 4]);
    h.push_back(kDigits[c & 15]);
  }
  return h;
}

// Files of one oracle run, removed when done.
class ScratchDir {
 public:
  ScratchDir() {
    std::random_device rd;
    // The random part keeps test processes that run at the same time out of each other's files.
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("sl_base64_oracle_" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
  }
  // A copy would remove the same directory a second time, possibly while the other object still
  // uses it.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ec;
    // The overload with an error code reports failure without throwing, as a destructor must not
    // let an exception escape.
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path path(const char* name) const { return dir_ / name; }

 private:
  std::filesystem::path dir_;
};

std::string quoted(const std::filesystem::path& p) {
  // Quotes keep a temporary path with blanks in it a single argument of the shell command.
  std::string text = "\"";
  text += p.string();
  text += '"';
  return text;
}

struct Oracle {
  bool available = false;
  std::vector<std::string> answers;  // one per request, in order
};

// Runs Python once over all requests. Not available when python3 is missing
// or too old for binascii's strict mode (3.11).
Oracle askPython(const std::vector<std::string>& requests) {
  // Declared first and so destroyed last: the output stream below is closed before the directory
  // is removed.
  ScratchDir dir;
  std::ofstream(dir.path("oracle.py"), std::ios::binary) << kOracle;
  {
    // The inner block closes the file, which flushes all requests to disk before Python opens it.
    std::ofstream in(dir.path("in.txt"), std::ios::binary);
    for (const auto& r : requests) in << r << '\n';
  }
  const std::string command = "python3 " + quoted(dir.path("oracle.py")) + " " +
                              quoted(dir.path("in.txt")) + " " + quoted(dir.path("out.txt"));
  // The exit status is not needed. The script writes its output only at the very end, so when
  // Python is missing or stops early there is no "ready" line to read.
  static_cast<void>(std::system(command.c_str()));
  Oracle oracle;
  std::ifstream out(dir.path("out.txt"), std::ios::binary);
  std::string line;
  oracle.available = std::getline(out, line) && line == "ready";
  while (std::getline(out, line)) oracle.answers.push_back(line);
  return oracle;
}

class Base64OracleTest : public ::testing::Test {
 protected:
  // Random bytes to encode, and damaged base64 texts to decode: valid texts
  // with a few edits, drawn towards the characters that matter.
  static void SetUpTestSuite() {
    // A fixed seed repeats the same cases on every run with the same standard library; the
    // distribution's results may differ between libraries.
    std::mt19937 rng(20240611);
    auto below = [&](std::size_t n) {
      // n must be at least 1, since n - 1 would wrap around for zero.
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    auto randomBytes = [&](std::size_t maxLength) {
      std::string s(below(maxLength + 1), '\0');
      for (char& c : s) c = static_cast<char>(below(256));
      return s;
    };
    Cases& c = cases();
    for (int i = 0; i < 300; ++i) c.data.push_back(randomBytes(40));
    // The length is given because the pool contains a zero byte, which would otherwise cut it
    // short.
    const std::string pool("AQgw+/=\n\r -_.\0\xFF", 15);
    for (int i = 0; i < 2000; ++i) {
      std::string t = encodeBase64(randomBytes(10));
      for (std::size_t e = 0, edits = 1 + below(3); e < edits; ++e) {
        const char ch = pool[below(pool.size())];
        // An empty text can only grow: erasing or replacing would call below(0).
        const std::size_t kind = t.empty() ? 0 : below(3);
        if (kind == 0) {
          t.insert(below(t.size() + 1), 1, ch);
        } else if (kind == 1) {
          t.erase(below(t.size()), 1);
        } else {
          t[below(t.size())] = ch;
        }
      }
      c.damaged.push_back(std::move(t));
    }
    // Line breaks sprinkled into valid texts must not change the result.
    for (const auto& d : c.data) {
      std::string t = encodeBase64(d);
      // Inserts LF, CR LF, LF at random places. A later insert may split the CR LF pair, which
      // must not matter either.
      for (int k = 0; k < 3; ++k) t.insert(below(t.size() + 1), k == 1 ? "\r\n" : "\n");
      c.wrapped.push_back(std::move(t));
    }

    std::vector<std::string> requests;
    // All encodings come first, then all decodings; the tests rely on this when they index the
    // answers.
    for (const auto& d : c.data) requests.push_back("E " + toHex(d));
    for (const auto& t : c.damaged) requests.push_back("D " + toHex(t));
    c.oracle = askPython(requests);
  }
  // Releases the data when the suite ends instead of at program exit.
  static void TearDownTestSuite() { cases() = Cases{}; }

  void SetUp() override {
    if (!cases().oracle.available) {
      GTEST_SKIP() << "python3 3.11 or later (binascii strict mode) is needed as the oracle";
    }
    // With 300 byte strings and 2000 damaged texts, 2300 answers are due. Checking this first
    // keeps the indexing in the tests within bounds.
    ASSERT_EQ(cases().oracle.answers.size(), cases().data.size() + cases().damaged.size())
        << "the oracle script stopped early";
  }

  struct Cases {
    std::vector<std::string> data;
    std::vector<std::string> wrapped;  // encodings of data with line breaks
    std::vector<std::string> damaged;
    Oracle oracle;
  };
  static Cases& cases() {
    // Built on first use and shared by the static set-up and each test, as GoogleTest creates a
    // new fixture object per test.
    static Cases instance;
    return instance;
  }
};

TEST_F(Base64OracleTest, EncodingAgreesWithPython) {
  const Cases& c = cases();
  for (std::size_t i = 0; i < c.data.size(); ++i) {
    EXPECT_EQ(encodeBase64(c.data[i]), c.oracle.answers[i]) << "bytes " << toHex(c.data[i]);
  }
}

TEST_F(Base64OracleTest, DecodingIgnoresLineBreaks) {
  const Cases& c = cases();
  for (std::size_t i = 0; i < c.data.size(); ++i) {
    const Result<std::string> r = decodeBase64(c.wrapped[i]);
    EXPECT_TRUE(r.ok()) << r.error.message();
    EXPECT_EQ(r.value, c.data[i]) << "text " << ::testing::PrintToString(c.wrapped[i]);
  }
}

TEST_F(Base64OracleTest, DamagedTextsAreAcceptedOrRefusedLikePython) {
  const Cases& c = cases();
  int accepted = 0;
  for (std::size_t i = 0; i < c.damaged.size(); ++i) {
    const Result<std::string> r = decodeBase64(c.damaged[i]);
    // Written in the oracle's own answer format, so one comparison covers both acceptance and the
    // decoded bytes.
    const std::string mine = r.ok() ? "OK " + toHex(r.value) : "ERR";
    // Skips the encoding answers: damaged text 0 has its answer at index 300.
    EXPECT_EQ(mine, c.oracle.answers[c.data.size() + i])
        << "text " << ::testing::PrintToString(c.damaged[i])
        << (r.ok() ? "" : " (" + r.error.message() + ")");
    accepted += r.ok() ? 1 : 0;
  }
  // Both outcomes must be well represented for the comparison to mean much.
  EXPECT_GT(accepted, 100);
  EXPECT_LT(accepted, 1900);
}

}  // namespace
}  // namespace sl
