// The standard streams the process was started with. A Stream does not own
// its handle: the streams are handed to the business program as they are.
#pragma once

#include <cstdint>
#include <string_view>

namespace sl {

class Stream {
 public:
#if defined(_WIN32)
  using NativeHandle = void*;
#else
  using NativeHandle = int;
#endif

  static Stream absent() {
    return Stream();
  }
  static Stream standardInput();
  static Stream standardOutput();
  static Stream standardError();
  static Stream fromHandle(NativeHandle handle) {
    Stream s;
    s.handle_ = handle;
    s.present_ = true;
    return s;
  }

  bool present() const {
    return present_;
  }
  NativeHandle handle() const {
    return handle_;
  }

  // Writes the text with one write call and reports whether all of it was
  // written. A broken pipe ends neither the write nor the process.
  bool writeOnce(std::string_view text) const;

 private:
  NativeHandle handle_{};
  bool present_ = false;
};

}  // namespace sl
