// How the POSIX process files create the guardian and the child. On Linux
// both share the launcher's memory (clone with CLONE_VM, on a stack of
// their own): no page tables are copied, so creating them costs a fraction
// of a fork. Everywhere else, in the build limited to what macOS offers,
// and under AddressSanitizer (which can't follow code running on a stack it
// did not make, and says so on the child's standard error) they are forked.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SL_ADDRESS_SANITIZER 1
#endif

#if defined(__linux__) && !defined(SL_POSIX_PORTABLE) && !defined(SL_ADDRESS_SANITIZER)
#define SL_START_SHARING_MEMORY 1
#endif
