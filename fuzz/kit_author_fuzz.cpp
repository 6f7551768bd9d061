// What the kit's author commands read from outside: a launcher's answer
// line (try), ZIP member names and modes (try's unpacking) and URL hosts
// (the placeholder rule).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "kit/launcher_answer.h"
#include "kit/placeholders.h"
#include "kit/unpack_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const sl::Result<sl::kit::LauncherAnswer> answer = sl::kit::parseLauncherAnswer(input);
  if (answer.ok()) SL_FUZZ_CHECK(!answer.value.status.empty(), input);

  // The first four bytes, when there are four, are a Unix mode.
  sl::kit::ZipMemberInfo member;
  std::string_view name = input;
  if (size >= 4) {
    member.unixMode =
        data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    member.unixModeKnown = true;
    name.remove_prefix(4);
  }
  member.name = std::string(name);
  member.directory = name.ends_with("/");
  if (sl::kit::memberRefusal(member).empty()) {
    // An accepted member stays below the directory it is unpacked into.
    SL_FUZZ_CHECK(!name.empty() && name.front() != '/' && name.find('\\') == std::string_view::npos,
                  input);
    SL_FUZZ_CHECK(name != ".." && !name.starts_with("../") &&
                      name.find("/../") == std::string_view::npos && !name.ends_with("/.."),
                  input);
    SL_FUZZ_CHECK((member.unixMode & 0170000) != 0120000, input);
  }

  const std::string host = sl::kit::urlHost(input);
  SL_FUZZ_CHECK(host.find('/') == std::string::npos, input);
  (void)sl::kit::placeholderHost(host);
  return 0;
}
