// Error values: every failing operation returns one of these instead of
// throwing. An error carries its complete message text, a kind that callers
// may test for, and optionally the error it wraps.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace sl {

enum class ErrorKind {
  kPlain,
  // A status query found no entry at the path (or at a directory on its way).
  kNotFound,
  // A runtime manifest names unsafe or clashing paths.
  kUnsafeManifestPath,
  // A runtime directory holds an entry that is neither a directory nor a
  // regular file.
  kUnsafeRuntimeEntry,
};

// [[nodiscard]]: an error dropped on the floor is a failure reported as success.
class [[nodiscard]] Error {
 public:
  // No error.
  Error() = default;

  static Error make(std::string message, ErrorKind kind = ErrorKind::kPlain) {
    Error e;
    e.state_ = std::make_shared<State>(State{std::move(message), kind, {}, {}});
    return e;
  }

  // An error whose text is `prefix` followed by the full text of `cause`; the
  // cause stays attached, so its kind is still found by is().
  static Error wrap(std::string_view prefix, const Error& cause) {
    Error e;
    std::string text(prefix);
    text += cause.message();
    e.state_ = std::make_shared<State>(State{std::move(text), ErrorKind::kPlain, {}, cause.state_});
    return e;
  }

  // An error carrying a detail string besides its text (the relative path of
  // an unsafe runtime entry, for example).
  static Error withDetail(std::string message, ErrorKind kind, std::string detail) {
    Error e = make(std::move(message), kind);
    e.state_->detail = std::move(detail);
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
    std::shared_ptr<const State> cause;
  };
  std::shared_ptr<State> state_;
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
