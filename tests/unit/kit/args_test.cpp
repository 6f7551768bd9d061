/*
 * Checks how command-line words become options, flags and positionals, and how size texts become
 * byte counts. The parsing tests share one option table: command lines that should pass go through
 * parseOk, which turns a parse error into a failed expectation, while refused ones call parseArgs
 * themselves and compare the whole message.
 */
#include "kit/args.h"

#include <gtest/gtest.h>

namespace sl::kit {
namespace {

// Each row gives the long name, whether it takes a value, whether it may be repeated, and the
// short letter, 0 for none.
constexpr OptionSpec kSpecs[] = {
    {"config", true, false, 0},
    {"executable", true, true, 0},
    {"output", true, false, 'o'},
    {"json", false, false, 0},
};

ParsedArgs parseOk(std::vector<std::string> args) {
  Result<ParsedArgs> r = parseArgs(args, kSpecs);
  EXPECT_FALSE(r.error) << r.error.message();
  return r.value;
}

TEST(KitArgs, ValuesFlagsAndPositionals) {
  ParsedArgs p = parseOk({"in", "--config", "c.json", "--executable=a*", "--executable", "b", "-o",
                          "out", "--json", "--", "--not-an-option", "-"});
  EXPECT_EQ(p.value("config"), "c.json");
  EXPECT_EQ(p.values("executable"), (std::vector<std::string>{"a*", "b"}));
  EXPECT_EQ(p.value("output"), "out");
  EXPECT_TRUE(p.has("json"));
  EXPECT_FALSE(p.has("missing"));
  EXPECT_EQ(p.positionals, (std::vector<std::string>{"in", "--not-an-option", "-"}));
  // Only "in" stands before "--", so the count is 1 of 3 positionals; without a "--" it covers
  // them all.
  EXPECT_EQ(p.beforeSeparator, 1u);
  EXPECT_EQ(parseOk({"a", "b"}).beforeSeparator, 2u);
  EXPECT_FALSE(p.help);
  EXPECT_TRUE(parseOk({"x", "-h"}).help);
  EXPECT_TRUE(parseOk({"--help"}).help);
  EXPECT_EQ(parseOk({"--config="}).value("config"), "");
  // An empty value still counts as given, so has() tells "--config=" from an option left out.
  EXPECT_TRUE(parseOk({"--config="}).has("config"));
}

TEST(KitArgs, Refusals) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
      {{"-oout"}, "unknown option -oout"},
      {{"--config"}, "option --config needs a value"},
      {{"-o"}, "option -o needs a value"},
      {{"--json=yes"}, "option --json takes no value"},
      {{"--config", "a", "--config=b"}, "option --config given more than once"},
  };
  for (const auto& c : cases) {
    Result<ParsedArgs> r = parseArgs(c.args, kSpecs);
    EXPECT_EQ(r.error.message(), c.message) << c.args[0];
  }
}

TEST(KitArgs, Sizes) {
  // Units are powers of 1024 in either case, so 2KB is 2048. 16777216TiB is 2^24 times 2^40, which
  // is 2^64 and one more than 64 bits hold; 16777215TiB still fits.
  const struct {
    const char* text;
    std::uint64_t bytes;  // 0: refused
  } cases[] = {
      {"0", 0},
      {"1000", 1000},
      {"500MiB", 500ull << 20},
      {"8GiB", 8ull << 30},
      {"8gib", 8ull << 30},
      {"16G", 16ull << 30},
      {"2KB", 2048},
      {"3T", 3ull << 40},
      {"12B", 12},
      {"16777215TiB", 16777215ull << 40},
      {"16777216TiB", 0},
      {"18446744073709551616", 0},
      {"", 0},
      {"GiB", 0},
      {"1.5GiB", 0},
      {"-1", 0},
      {"8 GiB", 0},
      {"8PiB", 0},
  };
  for (const auto& c : cases) {
    Result<std::uint64_t> r = parseSize(c.text);
    // The text "0" is the one row where 0 bytes is a real result and not the mark of a refusal.
    const bool refused = c.bytes == 0 && std::string_view(c.text) != "0";
    EXPECT_EQ(r.error.ok(), !refused) << c.text;
    if (refused) {
      EXPECT_EQ(r.error.message(), "'" + std::string(c.text) +
                                       "' is no size: write a number of bytes, or one with KiB, "
                                       "MiB, GiB or TiB after it, such as 500MiB or 16GiB");
    } else {
      EXPECT_EQ(r.value, c.bytes) << c.text;
    }
  }
}

}  // namespace
}  // namespace sl::kit
