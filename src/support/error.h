// Error values: every failing operation returns one of these instead of
// throwing. An error carries its complete message text, a kind that callers
// may test for, and optionally the error it wraps, a detail and a position.
//
// The launcher passes the texts on (they are its fixed texts, texts/
// texts.h); the kit speaks to authors in English chosen from the kind, the
// detail and the position, never from the text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace sl {

enum class ErrorKind {
  kPlain,
  // A status query found no entry at the path (or at a directory on its way).
  kNotFound,
  // A runtime manifest names unsafe or clashing paths (detail: the path; the
  // cause, when there is one: the path rule it breaks).
  kUnsafeManifestPath,
  // A runtime directory holds an entry that is neither a directory nor a
  // regular file (detail: its relative path).
  kUnsafeRuntimeEntry,

  // JSON text (position: the byte offset; detail: the text without it).
  kJsonSyntax,        // not well-formed, or nested too deep
  kJsonType,          // a value of the wrong type for its field
  kJsonUnknownField,  // a key that selects no field (detail: the key, quoted)
  kJsonTrailing,      // more than white space after the one value

  // Leaf rules of URLs and relative paths.
  kNotHttpsUrl,
  kUnresolvedUrl,
  kUnsafeRelativePath,
  kControlCharacter,
  kUnsafeSegment,
  kDeviceName,

  // SKILL.md (position: the line, counted from 1, where one applies).
  kSkillFileNotRegular,    // a link, a directory, a pipe or device
  kSkillFileTooLarge,      // more than 2 MiB
  kSkillFileUnreadable,    // reading failed
  kFrontMatterMissing,     // no "---" on the first line
  kFrontMatterUnclosed,    // no closing "---"
  kFrontMatterRepeated,    // detail: the key
  kFrontMatterBadString,   // a quoted value that ends badly (detail: the key)
  kFrontMatterNearKey,     // no name or version, but a line that almost is one (detail: its key)
  kFrontMatterNoName,      // no name line, or an empty name
  kFrontMatterNoVersion,   // no version line
  kFrontMatterBadVersion,  // detail: the value, which is no semantic version

  // The file list of a runtime manifest.
  kManifestFields,       // runtimeVersion, entry or the list itself
  kManifestFileInvalid,  // a listed path empty or the manifest, or a size below 0 (detail: the
                         // path)
  kEntryNotExecutable,   // the entry unlisted or not executable

  // A path the runtime check reaches (detail: the relative path).
  kRuntimePathLink,
  kRuntimeParentNotDirectory,
  kRuntimeNotRegular,

  // The kit's work stopped for an interrupt (platform/write/interrupt.h).
  kInterrupted,
};

// An error without a position.
inline constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);

// [[nodiscard]]: an error dropped on the floor is a failure reported as success.
class [[nodiscard]] Error {
 public:
  // No error.
  Error() = default;

  static Error make(std::string message, ErrorKind kind = ErrorKind::kPlain) {
    Error e;
    e.state_ = std::make_shared<State>(State{std::move(message), kind, {}, kNoPosition, {}});
    return e;
  }

  // An error of `kind` with a fixed text.
  static Error of(ErrorKind kind, std::string_view message) {
    return make(std::string(message), kind);
  }

  // An error whose text is `prefix` followed by the full text of `cause`; the
  // cause stays attached, so its kind is still found by is().
  static Error wrap(std::string_view prefix, const Error& cause,
                    ErrorKind kind = ErrorKind::kPlain) {
    Error e;
    std::string text(prefix);
    text += cause.message();
    e.state_ = std::make_shared<State>(State{std::move(text), kind, {}, kNoPosition, cause.state_});
    return e;
  }

  // An error carrying a detail string besides its text (the relative path of
  // an unsafe runtime entry, for example), and where it applies a position in
  // its input.
  static Error withDetail(std::string message, ErrorKind kind, std::string detail,
                          std::size_t position = kNoPosition) {
    Error e;
    e.state_ =
        std::make_shared<State>(State{std::move(message), kind, std::move(detail), position, {}});
    return e;
  }
  // This error with `cause` attached (a path refused, and the rule why).
  Error because(const Error& cause) const {
    if (!state_) return {};
    State copy = *state_;
    copy.cause = cause.state_;
    Error e;
    e.state_ = std::make_shared<State>(std::move(copy));
    return e;
  }

  explicit operator bool() const { return state_ != nullptr; }
  bool ok() const { return state_ == nullptr; }

  const std::string& message() const {
    static const std::string kEmpty;
    return state_ ? state_->message : kEmpty;
  }
  const std::string& detail() const {
    static const std::string kEmpty;
    return state_ ? state_->detail : kEmpty;
  }
  ErrorKind kind() const { return state_ ? state_->kind : ErrorKind::kPlain; }

  // The position this error or the first error it wraps that has one
  // gives; kNoPosition when none does.
  std::size_t position() const {
    for (const State* s = state_.get(); s != nullptr; s = s->cause.get()) {
      if (s->position != kNoPosition) return s->position;
    }
    return kNoPosition;
  }

  // The error this one wraps; none when it wraps nothing.
  Error cause() const {
    Error e;
    if (state_) e.state_ = state_->cause;
    return e;
  }

  // True when this error or any error it wraps is of the given kind.
  bool is(ErrorKind kind) const {
    for (const State* s = state_.get(); s != nullptr; s = s->cause.get()) {
      if (s->kind == kind) return true;
    }
    return false;
  }

 private:
  struct State {
    std::string message;
    ErrorKind kind;
    std::string detail;
    std::size_t position;
    std::shared_ptr<const State> cause;
  };
  std::shared_ptr<const State> state_;
};

// A value together with an error, in the manner of a function that returns
// both: when `error` is set the value is whatever the operation had built and
// callers decide whether to look at it.
template <typename T>
struct [[nodiscard]] Result {
  T value{};
  Error error;

  bool ok() const { return error.ok(); }
};

}  // namespace sl
