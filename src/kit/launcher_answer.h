// The parts of a launcher's JSON answer that the kit's `try` acts on, read
// the way an agent reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace sl::kit {

struct AnswerItem {
  std::string kind;
  std::string relativePath;
  std::string reason;
};

struct LauncherAnswer {
  std::string status;
  std::string message;
  std::vector<AnswerItem> missingItems;
  std::string zipUrl;
  std::string skillZipUrl;
  std::string suggestedVersionRoot;
  std::vector<std::string> actionTypes;
  std::vector<std::string> nextInvocation;
};

// Reads one answer line; an error says what is wrong with it, in English.
Result<LauncherAnswer> parseLauncherAnswer(std::string_view line);

// The status in a few English words ("ready", "the runtime is not prepared").
std::string_view statusInEnglish(std::string_view status);

}  // namespace sl::kit
