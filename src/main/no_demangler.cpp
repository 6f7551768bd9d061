// The shipped programs print no C++ type names, yet libc++abi's default
// terminate handler names an uncaught exception's type through
// __cxa_demangle, which brings the whole Itanium demangler along: about
// 100 KB of every launcher. Defining the function here keeps the library's
// copy out of the link. An uncaught exception (a bug, never a path of ours)
// still ends the program with a message; the type in it is the mangled name.
// libstdc++ builds keep their own: its demangler shares an object file with
// functions the library itself calls.
#include <cstddef>

#if defined(_LIBCPP_VERSION)
#include <cxxabi.h>

extern "C" char* __cxa_demangle(const char* /*mangled*/, char* /*buffer*/, std::size_t* /*length*/,
                                int* status) {
  // -2: "not a valid name under the C++ ABI mangling rules": the caller
  // then prints the name as it is.
  if (status != nullptr) *status = -2;
  return nullptr;
}
#endif
