/*
 * Reads a launcher's JSON answer into a LauncherAnswer and puts its status into English. The
 * parser pulls values from one reader shared by nested callbacks, so each callback must consume
 * the value of its key, by storing or by skipping it, or the reader would be left in the wrong
 * place. Unknown keys are skipped at every level, which lets an answer with additional fields
 * still parse. Status words are not checked while parsing; statusInEnglish has a phrase for
 * unknown ones.
 */
#include "kit/launcher_answer.h"

#include "support/json_reader.h"

namespace sl::kit {

// On failure the value may be partly filled, so callers must look at the error first.
Result<LauncherAnswer> parseLauncherAnswer(std::string_view line) {
  Result<LauncherAnswer> r;
  LauncherAnswer& a = r.value;
  json::Reader reader(line);
  auto text = [&reader](std::string& out) -> Error {
    Result<std::string> s = reader.readString();
    if (s.error) return s.error;
    out = std::move(s.value);
    return {};
  };
  auto strings = [&reader](std::vector<std::string>& out) -> Error {
    return reader.readArray([&]() -> Error {
      Result<std::string> s = reader.readString();
      if (s.error) return s.error;
      out.push_back(std::move(s.value));
      return {};
    });
  };
  Error e = reader.readObject([&](const std::string& key) -> Error {
    if (key == "status") return text(a.status);
    if (key == "message") return text(a.message);
    if (key == "nextInvocation") return strings(a.nextInvocation);
    if (key == "missingItems") {
      // A null leaves the list empty. Returning null.error serves both cases: it holds the
      // failure, or no error when a null was read.
      Result<bool> null = reader.tryNull();
      if (null.error || null.value) return null.error;
      return reader.readArray([&]() -> Error {
        AnswerItem item;
        Error inner = reader.readObject([&](const std::string& k) -> Error {
          if (k == "kind") return text(item.kind);
          if (k == "relativePath") return text(item.relativePath);
          if (k == "reason") return text(item.reason);
          return reader.skipValue();
        });
        // Added before inner is returned, so after an error the last item may be incomplete.
        a.missingItems.push_back(std::move(item));
        return inner;
      });
    }
    if (key == "preparation") {
      // The nested object is flattened: its URLs, version root and action types become fields of
      // the answer itself.
      return reader.readObject([&](const std::string& k) -> Error {
        if (k == "zipUrl") return text(a.zipUrl);
        if (k == "skillZipUrl") return text(a.skillZipUrl);
        if (k == "suggestedVersionRoot") return text(a.suggestedVersionRoot);
        if (k == "actions") {
          return reader.readArray([&]() -> Error {
            return reader.readObject([&](const std::string& field) -> Error {
              // Only the type of an action is kept. An action without one adds nothing, so
              // actionTypes can be shorter than the list of actions.
              if (field != "type") return reader.skipValue();
              std::string type;
              Error t = text(type);
              a.actionTypes.push_back(std::move(type));
              return t;
            });
          });
        }
        return reader.skipValue();
      });
    }
    return reader.skipValue();
  });
  if (e) {
    r.error = Error::make("the answer is no JSON object the protocol describes: " + e.message());
  } else if (a.status.empty()) {
    // Status is the one required field. An absent one and an empty string look the same here, and
    // both are refused.
    r.error = Error::make("the answer has no status");
  }
  return r;
}

// Compares the whole word, case included. The phrases returned are string literals, so the view
// stays valid after the call.
std::string_view statusInEnglish(std::string_view status) {
  struct Row {
    std::string_view status;
    std::string_view english;
  };
  static constexpr Row kRows[] = {
      {"ready", "ready to run"},
      {"prepare_required", "something must be prepared first"},
      {"unsupported_platform", "the configuration has no entry for this platform"},
      {"manifest_invalid", "the configuration or the runtime is unusable"},
      {"runtime_unreadable", "something could not be read"},
      {"spawn_failed", "the business program could not be started"},
      {"invalid_arguments", "the command line was refused"},
      {"launcher_error", "the launcher cannot find itself"},
      {"skill_update_required", "the runtime needs a newer Skill"},
  };
  for (const Row& row : kRows) {
    if (row.status == status) return row.english;
  }
  return "an unknown status";
}

}  // namespace sl::kit
