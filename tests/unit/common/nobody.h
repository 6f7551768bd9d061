// Tests of refused access: run as root (as CI does), a forked child gives up
// root's right to ignore file modes by becoming the unprivileged user.
#pragma once

#if !defined(_WIN32)
#include <grp.h>
#include <unistd.h>

namespace sl::test {

constexpr uid_t kNobody = 65534;

// Makes this process (a forked child) uid and gid kNobody with no
// supplementary groups; false when the system refuses.
inline bool becomeNobody() {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0;
}

}  // namespace sl::test
#endif
