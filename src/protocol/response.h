// The one answer an invocation gives its caller: the Response record and its
// exact output form. The words it carries are in protocol/vocabulary.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/vocabulary.h"

namespace sl {

struct ProtocolError {
  std::string code;
  std::string message;
};

struct MissingItem {
  MissingKind kind;
  std::string relativePath;
  std::string reason;
};

struct ExpectedLayout {
  std::string packageManifest;
  std::string entry;
  std::string requiredFilesSource;
};

struct Action {
  ActionType type;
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
// null when never set are optional. The command is the word the caller gave
// when it named one of the commands, else empty (an answer to a command line
// that named none still says so). There is no top-level list of actions: the
// plan is preparation.actions, and no answer has any other.
struct Response {
  std::int64_t schemaVersion = 0;
  std::string source;
  std::string command;
  Status status = Status::kLauncherError;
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
  std::vector<std::string> nextInvocation;
  bool businessStarted = false;
  std::optional<ProtocolError> error;

  // The copy and the move are defined once, out of line: the record is
  // large and passes by value through every step of the check, and inline
  // the compiler gives many files that move it a copy of its own (a local
  // one with MinGW), which the launcher's size pays for.
  Response() = default;
  Response(const Response&);
  Response(Response&&) noexcept;
  Response& operator=(const Response&) = default;
  Response& operator=(Response&&) noexcept = default;
  ~Response() = default;

  void addMissing(MissingKind kind, std::string relativePath, std::string reason);
  bool hasMissingItems() const { return missingItems && !missingItems->empty(); }
};

inline constexpr std::string_view kSource = "skill-launcher";

// A status together with the answer that carries it.
struct Outcome {
  Response response;
  int code = 0;
};

// The failure form: status and message set, error = {status, message},
// preparation removed, nextInvocation emptied; everything else kept. The code
// is the status's exit code.
Outcome failure(Response response, Status status, std::string message);

// The response start-up gives before a Launcher exists (an unusable embedded
// configuration, or no executable path): only the protocol constants, the
// command, the status, the message and the error; missingItems never set.
Response startupFailure(std::string_view command, Status status, std::string message);

// The whole output line, line feed included.
std::string encodeResponse(const Response& response);

}  // namespace sl
