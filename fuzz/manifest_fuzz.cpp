// The runtime package manifest: the strict and the lenient decoding agree
// where both succeed, and a manifest whose paths pass holds only safe,
// distinct relative paths.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "config/rules.h"
#include "fuzz_check.h"
#include "support/unicode.h"
#include "validation/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  sl::RuntimePackage package;
  const sl::Error strict = sl::decodeJson(input, package);
  sl::ProtocolVersions versions;
  const sl::Error lenient = sl::decodeProtocolVersions(input, versions);

  if (strict) return 0;
  // Whatever the strict decoding reads, the lenient one reads too, with the
  // same versions.
  SL_FUZZ_CHECK(lenient.ok(), input);
  SL_FUZZ_CHECK(versions.schemaVersion == package.schemaVersion, input);
  SL_FUZZ_CHECK(versions.launcherProtocolVersion == package.launcherProtocolVersion, input);

  const sl::Error paths = sl::validateManifestPaths(package);
  const sl::Error files = sl::validatePackageFiles(package);
  if (paths) {
    SL_FUZZ_CHECK(paths.is(sl::ErrorKind::kUnsafeManifestPath), input);
    SL_FUZZ_CHECK(files.is(sl::ErrorKind::kUnsafeManifestPath), input);
    return 0;
  }
  SL_FUZZ_CHECK(package.entry.empty() || sl::validateRelativePath(package.entry).ok(), input);
  std::set<std::string> seen;
  for (const sl::RequiredFile& file : package.requiredFiles) {
    if (file.path.empty()) continue;
    SL_FUZZ_CHECK(sl::validateRelativePath(file.path).ok(), input);
    SL_FUZZ_CHECK(seen.insert(sl::unicode::toLowerString(file.path)).second, input);
  }
  SL_FUZZ_CHECK(!files.is(sl::ErrorKind::kUnsafeManifestPath), input);
  return 0;
}
