#include "support/macos_errors.h"

namespace sl {
namespace {

// The numbers of <sys/errno.h> on macOS, written out so that the table
// exists on every host.
struct MacosError {
  int number;
  std::string_view text;
};

constexpr MacosError kMacosErrors[] = {
    {79, "inappropriate file type or format (EFTYPE)"},
    {80, "authentication error (EAUTH)"},
    {81, "need authenticator (ENEEDAUTH)"},
    {82, "device power is off (EPWROFF)"},
    {83, "device error (EDEVERR)"},
    {85, "bad executable or shared library (EBADEXEC)"},
    {86, "bad CPU type in executable (EBADARCH)"},
    {87, "shared library version mismatch (ESHLIBVERS)"},
    {88, "malformed Mach-O file (EBADMACHO)"},
};

}  // namespace

std::string_view macosErrorText(int err) {
  for (const MacosError& e : kMacosErrors) {
    if (e.number == err) return e.text;
  }
  return {};
}

}  // namespace sl
