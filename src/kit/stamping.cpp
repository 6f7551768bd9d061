#include "kit/stamping.h"

#include "image/macho_codesign.h"
#include "image/macho_uuid.h"

namespace sl::kit {

Error sameRelease(const std::string& path, const image::Region& region, std::string_view fix) {
  if (region.projectVersion == SL_PROJECT_VERSION) return {};
  return Error::make(path + " is a launcher of release " +
                     (region.projectVersion.empty() ? "(none)" : region.projectVersion) +
                     " and this kit is of release " SL_PROJECT_VERSION
                     ": a kit stamps only the launchers of its own release; " +
                     std::string(fix));
}

std::optional<ConfigProblem> capacityProblem(std::size_t textSize, std::size_t capacity,
                                             std::string_view whose) {
  if (textSize <= capacity) return std::nullopt;
  return ConfigProblem{"",
                       "must be at most " + std::to_string(capacity) +
                           " bytes of configuration text (base64), " + std::string(whose) +
                           " capacity; it is " + std::to_string(textSize),
                       "",
                       {}};
}

Result<StampedLauncher> stampLauncher(std::string bytes, const image::Launcher& launcher,
                                      std::string_view text) {
  // Before the signature, which hashes the UUID's page.
  const bool linkerUuid =
      launcher.executable.format == image::Format::kMachO && image::hasLinkerUuid(bytes);
  if (Error e = image::replaceText(bytes, launcher, text)) return {{}, e};
  if (linkerUuid) {
    if (Error e = image::renewLinkerUuid(bytes)) return {{}, e};
  }
  // A Mach-O code signature hashes the pages the region lies in. An ad-hoc
  // one (what the linker makes) holds nothing but those hashes: renewed, it
  // is the signature a build with this configuration gets. One made with an
  // identity cannot be renewed here.
  Error signature;
  if (launcher.executable.codeSignature) signature = image::refreshAdhocSignature(bytes);
  return {StampedLauncher{std::move(bytes), std::move(signature)}, {}};
}

std::string stampedLine(const std::string& path, std::string_view platform,
                        const std::string& configPath, std::size_t textSize, std::size_t capacity) {
  return path + ": " + std::string(platform) + " launcher with the configuration of " + configPath +
         " (" + std::to_string(textSize) + " of " + std::to_string(capacity) + " bytes)\n";
}

std::string resignAdvice(const std::string& path, const Error& signatureKept) {
  return path + ": " + signatureKept.message() +
         "; macOS will refuse to start it until it is signed again on a Mac, with that identity "
         "or ad hoc: codesign --force --sign - " +
         path;
}

}  // namespace sl::kit
