// The one answer an invocation gives its caller: the Response record, the
// status values with their exit codes, and the exact output form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stream.h"

namespace sl {

struct ProtocolError {
  std::string code;
  std::string message;
};

struct MissingItem {
  std::string kind;
  std::string relativePath;
  std::string reason;
};

struct ExpectedLayout {
  std::string packageManifest;
  std::string entry;
  std::string requiredFilesSource;
};

struct Action {
  std::string type;
  std::string url;
  std::string instructions;
};

struct Preparation {
  std::string zipUrl;
  std::string skillZipUrl;
  std::string suggestedVersionRoot;
  std::optional<std::vector<Action>> actions;  // written null when never set
};

// Members in the order of the output's keys. Lists that the output writes as
// null when never set are optional.
struct Response {
  std::int64_t schemaVersion = 0;
  std::string source;
  std::string command;
  std::string status;
  std::string message;
  std::string skillId;
  std::string skillVersion;
  std::string runtimeVersion;
  std::string platform;
  std::string workspace;
  std::string runtimeRoot;
  std::string runtimeDir;
  std::string entryPath;
  std::string installDocUrl;
  std::optional<std::vector<MissingItem>> missingItems;
  std::optional<ExpectedLayout> expectedLayout;
  std::optional<Preparation> preparation;
  std::vector<Action> actions;
  std::vector<std::string> nextInvocation;
  bool businessStarted = false;
  std::optional<ProtocolError> error;

  void addMissing(std::string kind, std::string relativePath, std::string reason);
  bool hasMissingItems() const { return missingItems && !missingItems->empty(); }
};

namespace status {
inline constexpr std::string_view kReady = "ready";
inline constexpr std::string_view kPrepareRequired = "prepare_required";
inline constexpr std::string_view kUnsupportedPlatform = "unsupported_platform";
inline constexpr std::string_view kManifestInvalid = "manifest_invalid";
inline constexpr std::string_view kRuntimeUnreadable = "runtime_unreadable";
inline constexpr std::string_view kSpawnFailed = "spawn_failed";
inline constexpr std::string_view kInvalidArguments = "invalid_arguments";
inline constexpr std::string_view kLauncherError = "launcher_error";
inline constexpr std::string_view kSkillUpdateRequired = "skill_update_required";
}  // namespace status

inline constexpr std::string_view kSource = "skill-launcher";

// The exit code that belongs to a status (1 for a text that is no status).
int exitCodeFor(std::string_view status);

// A status together with the answer that carries it.
struct Outcome {
  Response response;
  int code = 0;
};

// The failure form: status and message set, error = {status, message},
// preparation removed, nextInvocation emptied; everything else kept. The code
// is the status's exit code.
Outcome failure(Response response, std::string_view status, std::string message);

// The response start-up gives before a Launcher exists (an unusable embedded
// configuration, or no executable path): only the protocol constants, the
// command, the status, the message and the error; missingItems never set.
Response startupFailure(std::string_view command, std::string_view status, std::string message);

// The whole output line, line feed included.
std::string encodeResponse(const Response& response);

// Writes the encoded response to `stream` with a single write; an absent
// stream gets nothing and a failed or short write is ignored.
void writeJSON(const Stream& stream, const Response& response);

}  // namespace sl
