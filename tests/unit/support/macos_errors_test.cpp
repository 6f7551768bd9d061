/*
 * Pins the exact text macosErrorText gives for five macOS error numbers, and the empty string it
 * gives for others.
 */
#include "support/macos_errors.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace sl {
namespace {

TEST(MacosErrors, NameTheExecErrorsOfMacos) {
  // The numbers of macOS's <sys/errno.h>.
  const std::pair<int, std::string_view> cases[] = {
      {79, "inappropriate file type or format (EFTYPE)"},
      {85, "bad executable or shared library (EBADEXEC)"},
      {86, "bad CPU type in executable (EBADARCH)"},
      {87, "shared library version mismatch (ESHLIBVERS)"},
      {88, "malformed Mach-O file (EBADMACHO)"},
  };
  for (const auto& [number, text] : cases) EXPECT_EQ(macosErrorText(number), text) << number;
}

TEST(MacosErrors, LeaveOtherNumbersToTheCommonTexts) {
  // 78, 84 and 89 border the covered numbers 79 and 85 to 88, so a range check that is off by one
  // fails here.
  for (int number : {0, 2, 13, 78, 84, 89, -1}) EXPECT_EQ(macosErrorText(number), "") << number;
}

}  // namespace
}  // namespace sl
