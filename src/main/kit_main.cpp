// Entry point of skill-launcher-kit, the Skill author's tool.
#include <string>
#include <vector>

#include "kit/command.h"
#include "platform/self.h"
#include "platform/stream.h"
#include "platform/write/console.h"

namespace {

int kitMain(const std::vector<std::string>& args) {
  sl::kit::Output output;
  int code = sl::kit::runKit(args, output);
  // An answer that could not be written is no answer: the command failed,
  // whatever it did (a script reading `lint --json` must not take a cut or
  // missing report for a clean one).
  if (!output.out.empty()) {
    if (sl::Error e = sl::console::writeText(sl::Stream::standardOutput(), output.out)) {
      output.err += "skill-launcher-kit: cannot write standard output: " + e.message() + "\n";
      code = sl::kit::kExitUsage;
    }
  }
  // Standard error is where a failure would be said; one of its own can
  // only be left unsaid.
  if (!output.err.empty()) (void)sl::console::writeText(sl::Stream::standardError(), output.err);
  return code;
}

}  // namespace

#if defined(_WIN32)
int wmain(int, wchar_t**) {
  return kitMain(sl::self::arguments());
}
#else
int main(int argc, char** argv) {
  return kitMain(sl::self::arguments(argc, argv));
}
#endif
