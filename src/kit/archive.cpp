/*
 * Checks the arguments of an archive command and streams a sorted list of members into a ZIP file.
 * Bytes pass from the tree reader or from memory through the ZIP writer into a replacement file,
 * which takes the target's place only at the final commit.
 */
#include "kit/archive.h"

#include <algorithm>
#include <utility>

#include "kit/paths.h"
#include "kit/progress.h"
#include "kit/tree_reader.h"
#include "kit/zip_writer.h"
#include "platform/write/file_write.h"

namespace sl::kit {
namespace {

// The archive's temporary file as the ZIP writer's output; every error
// names the target.
class ZipFileOutput : public ZipOutput {
 public:
  ZipFileOutput(fs::ReplacementFile& file, const std::string& target)
      : file_(file), prefix_("cannot write " + target + ": ") {}
  Error write(std::string_view bytes) override { return wrap(file_.write(bytes)); }
  Error writeAt(std::uint64_t offset, std::string_view bytes) override {
    return wrap(file_.writeAt(offset, bytes));
  }

 private:
  // Success passes through untouched; only a real error gets the prefix.
  Error wrap(Error e) const { return e ? Error::wrap(prefix_, e) : e; }

  fs::ReplacementFile& file_;
  std::string prefix_;
};

// Streams the file at `relativePath` of `tree` into `zip`.
Error addTreeFile(ZipWriter& zip, TreeReader& tree, const ArchiveMember& m, LongWork* work) {
  Result<fs::InputFile> input = tree.open(m.name);
  if (input.error) return input.error;
  const std::string& native = tree.nativePath();
  std::uint64_t at = 0;
  // The ZIP writer pulls the file piece by piece through this callback. `at` carries the read
  // position from one call to the next, and the callback borrows the open file, so it must not
  // outlive this function.
  return zip.add(m.name, m.size, m.mode, [&](char* buffer, std::size_t count) {
    Result<std::size_t> got = input.value.readAt(at, buffer, count);
    at += got.value;
    if (got.error) {
      got.error = Error::wrap("cannot read " + native + ": ", got.error);
    } else if (work != nullptr) {
      // An error from the progress step is returned as a read error, which is how an interrupt
      // stops the member halfway.
      got.error = work->step(got.value, 0);
    }
    return got;
  });
}

}  // namespace

Result<ArchiveRequest> archiveRequest(const ParsedArgs& a, std::string_view treeWords) {
  if (a.positionals.size() != 1) {
    return {{}, Error::make("expected one argument, " + std::string(treeWords))};
  }
  ArchiveRequest r{a.positionals[0], a.value("output")};
  // The archive is finished by replacing a named file, so "-" is not accepted as a target.
  if (r.target.empty() || r.target == "-") {
    return {{}, Error::make("-o FILE names the archive to write")};
  }
  if (inside(r.target, r.tree)) {
    return {{},
            Error::make("the archive " + r.target + " would lie inside " + r.tree +
                        "; write it outside " + std::string(treeWords))};
  }
  return {std::move(r), {}};
}

Result<std::uint64_t> writeArchive(const std::string& target, const std::string& root,
                                   std::vector<ArchiveMember> members, LongWork* work) {
  // Sorting makes the member order independent of the order in which the caller collected them.
  std::sort(members.begin(), members.end(),
            [](const ArchiveMember& a, const ArchiveMember& b) { return a.name < b.name; });
  Result<fs::ReplacementFile> file = fs::ReplacementFile::create(target);
  if (file.error) return {0, Error::wrap("cannot write " + target + ": ", file.error)};
  ZipFileOutput out(file.value, target);
  ZipWriter zip(out);
  // Each file is opened again through the directories the walk went
  // through: a tree deeper than the system's path limit packs as well.
  TreeReader reader(root);
  for (const ArchiveMember& m : members) {
    Error e = m.made ? zip.add(m.name, m.bytes, m.mode) : addTreeFile(zip, reader, m, work);
    // A tree file's bytes were already counted as they were read, so only the member is added
    // here; a made member counts its bytes and itself at once.
    if (!e && work != nullptr) e = work->step(m.made ? m.bytes.size() : 0, 1);
    if (e) return {0, Error::make(e.message() + "; nothing written")};
  }
  // The archive must be finished before the commit, or an incomplete file would replace the
  // target. Every earlier return leaves the target uncommitted.
  if (Error e = zip.finish()) return {0, Error::make(e.message() + "; nothing written")};
  if (Error e = file.value.commit(0644)) {
    return {0, Error::wrap("cannot write " + target + ": ", e)};
  }
  return {zip.size(), {}};
}

}  // namespace sl::kit
