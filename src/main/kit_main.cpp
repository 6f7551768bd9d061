// Entry point of skill-launcher-kit, the Skill author's tool.
#include <string>
#include <vector>

#include "kit/command.h"
#include "platform/self.h"
#include "platform/stream.h"

namespace {

int kitMain(const std::vector<std::string>& args) {
  sl::kit::Output output;
  const int code = sl::kit::runKit(args, output);
  if (!output.out.empty()) (void)sl::Stream::standardOutput().writeOnce(output.out);
  if (!output.err.empty()) (void)sl::Stream::standardError().writeOnce(output.err);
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
