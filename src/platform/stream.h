// The standard streams the process was started with. A Stream does not own
// its handle: the streams are handed to the business program as they are.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/native_handle.h"
#include "support/error.h"

namespace sl {

class Stream {
 public:
  using NativeHandle = sl::NativeHandle;

  static Stream absent() { return Stream(); }
  static Stream standardInput();
  static Stream standardOutput();
  static Stream standardError();
  static Stream fromHandle(NativeHandle handle) {
    Stream s;
    s.handle_ = handle;
    s.present_ = true;
    return s;
  }

  bool present() const { return present_; }
  NativeHandle handle() const { return handle_; }

  // Writes all of the text, call after call (a pipe or terminal may take
  // part of it at a time), until it is written or a write fails; the error
  // gives the system's reason. A broken pipe ends neither the write nor the
  // process.
  Error writeAll(std::string_view text) const;

 private:
  NativeHandle handle_{};
  bool present_ = false;
};

}  // namespace sl
