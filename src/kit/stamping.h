// Putting a configuration into built launchers: what `stamp` and
// `launchers` share, so that the two give the same bytes and say the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "image/image.h"
#include "support/error.h"

namespace sl::kit {

// The mode bits of a launcher the kit writes anew: an executable wherever it
// is unpacked.
inline constexpr std::uint32_t kLauncherMode = 0755;

// A launcher of another release than the kit's is refused: a kit knows the
// configuration and protocol of its own release, and the launchers an author
// ships are those of the kit they checked the Skill with. The error names
// `path`, both versions and `fix`.
Error sameRelease(const std::string& path, const image::Region& region, std::string_view fix);

// The problem of a configuration text of `textSize` bytes that does not fit
// `capacity`, the smallest region of the launchers it goes into (`whose`:
// "the launcher's", "the launchers'").
std::optional<ConfigProblem> capacityProblem(std::size_t textSize, std::size_t capacity,
                                             std::string_view whose);

struct StampedLauncher {
  std::string bytes;
  // A code signature made with an identity, which the kit cannot renew:
  // the file is stamped, and macOS refuses it until it is signed again.
  Error signatureKept;
};

// `bytes` (read as `launcher`) with `text` in its configuration region, as
// a build with that configuration gives it: a Mach-O UUID the linker
// derived from the file's bytes is derived again from the new ones (one
// made any other way is kept), then an ad-hoc signature is renewed.
Result<StampedLauncher> stampLauncher(std::string bytes, const image::Launcher& launcher,
                                      std::string_view text);

// "PATH: PLATFORM launcher with the configuration of CONFIG (N of M bytes)".
std::string stampedLine(const std::string& path, std::string_view platform,
                        const std::string& configPath, std::size_t textSize, std::size_t capacity);

// What to do about a kept signature of the launcher written to `path`.
std::string resignAdvice(const std::string& path, const Error& signatureKept);

}  // namespace sl::kit
