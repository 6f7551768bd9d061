#include "kit/args.h"

#include <gtest/gtest.h>

namespace sl::kit {
namespace {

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
  EXPECT_FALSE(p.help);
  EXPECT_TRUE(parseOk({"x", "-h"}).help);
  EXPECT_TRUE(parseOk({"--help"}).help);
  EXPECT_EQ(parseOk({"--config="}).value("config"), "");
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

}  // namespace
}  // namespace sl::kit
