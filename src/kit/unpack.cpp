/*
 * Unpacks a ZIP archive into a directory, checking first and writing second. `unpackArchive` has
 * the layout, each entry and the whole plan accepted before it creates the tree, so a refusal
 * leaves nothing to clean up. `writeSteps` then carries out the plan, and if it fails or is
 * interrupted, the whole directory is removed.
 */
#include "kit/unpack.h"

#include <utility>

#include "platform/write/directories.h"
#include "platform/write/new_tree.h"
#include "support/utf16.h"

namespace sl::kit {
namespace {

// Writes the plan's steps into `tree`; the first failure ends it.
Error writeSteps(const ZipReader& zip, const UnpackPlan& plan, fs::NewTree& tree,
                 const interrupt::Watch* watch) {
  const auto stopped = [watch]() { return watch != nullptr && watch->interrupted(); };
  for (const UnpackStep& step : plan.steps) {
    if (stopped()) return watch->error();
    if (step.directory) {
      if (Error e = tree.makeDirectory(step.path)) return e;
      continue;
    }
    Result<fs::NewFile> file = tree.createFile(step.path);
    if (file.error) return file.error;
    // The interrupt is polled for each piece as well as for each step, so one huge member can't
    // delay stopping until its end.
    if (Error e = zip.extract(zip.entries()[step.entry], [&](std::string_view piece) -> Error {
          if (stopped()) return watch->error();
          return file.value.write(piece);
        })) {
      return e;
    }
    if (Error e = file.value.finish(step.executable ? 0755 : 0644)) return e;
  }
  return {};
}

}  // namespace

Result<UnpackSummary> unpackArchive(ZipReader& zip, const std::string& directory,
                                    UnpackLimits limits, const interrupt::Watch* watch) {
  const auto refused = [&zip](const Error& why) {
    return Result<UnpackSummary>{
        {}, Error::make(zip.name() + ": " + why.message() + "; nothing was unpacked").because(why)};
  };
  // The archive's own layout first, then what each member is.
  if (Error e = zip.verifyLayout()) {
    return {{}, Error::make(e.message() + "; nothing was unpacked").because(e)};
  }
  for (const ZipEntry& entry : zip.entries()) {
    if (Error e = zip.unsupported(entry)) {
      return {{}, Error::make(e.message() + "; nothing was unpacked").because(e)};
    }
  }
  // The root's length is counted in the unit the name limits use: `/tmp/é` is 7 bytes in UTF-8 but
  // 6 UTF-16 units.
  limits.rootLength =
      limits.names.utf16 ? unicode::utf8ToUtf16(directory).size() : directory.size();
  Result<UnpackPlan> plan = planUnpack(zip.entries(), limits);
  if (plan.error) return refused(plan.error);
  if (watch != nullptr && watch->interrupted()) return {{}, watch->error()};

  // A failure here returns without `removeTree`, so whatever already stands at `directory` isn't
  // deleted.
  Result<fs::NewTree> tree = fs::NewTree::create(directory);
  if (tree.error) return {{}, tree.error};
  if (Error e = writeSteps(zip, plan.value, tree.value, watch)) {
    tree.value = fs::NewTree();  // its directories closed before the removal
    // Either way the first error stays the cause; a failed removal only adds to the message.
    if (Error left = fs::removeTree(directory)) {
      return {
          {},
          Error::make(e.message() + "; what was unpacked could not be removed: " + left.message())
              .because(e)};
    }
    return {{}, Error::make(e.message() + "; what was unpacked is removed again").because(e)};
  }
  return {UnpackSummary{plan.value.files, plan.value.executables, plan.value.totalBytes}, {}};
}

}  // namespace sl::kit
