// Writes a ZIP archive with the kit's writer, for zip_oracle.py to read
// with other tools. Usage:
//   zip_oracle_driver ZIP64_FROM MAX_CLASSIC_MEMBERS MEMBER_BUFFER OUT.zip NAME=PATH...
// Each member is the file at PATH, mode 0755 when NAME ends in ".sh".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/zip_writer.h"
#include "platform/file_read.h"
#include "platform/write/file_write.h"

namespace {

// Lets the ZIP writer write into a replacement file. It holds only a reference, so the file must
// outlive it; main declares the file first, then this, then the writer, and they are destroyed in
// reverse.
class FileOutput : public sl::kit::ZipOutput {
 public:
  explicit FileOutput(sl::fs::ReplacementFile& file) : file_(file) {}
  sl::Error write(std::string_view bytes) override { return file_.write(bytes); }
  sl::Error writeAt(std::uint64_t offset, std::string_view bytes) override {
    return file_.writeAt(offset, bytes);
  }

 private:
  sl::fs::ReplacementFile& file_;
};

int fail(const std::string& message) {
  std::fprintf(stderr, "zip_oracle_driver: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Four settings are required, but members are not: with argc at 5 the loop below is skipped and
  // finish() runs on an archive with no members.
  if (argc < 5)
    return fail("usage: ZIP64_FROM MAX_CLASSIC_MEMBERS MEMBER_BUFFER OUT.zip NAME=PATH...");
  sl::kit::ZipLimits limits;
  limits.zip64From = std::strtoull(argv[1], nullptr, 10);
  limits.maxClassicMembers = std::strtoull(argv[2], nullptr, 10);
  limits.memberBuffer = std::strtoull(argv[3], nullptr, 10);
  sl::Result<sl::fs::ReplacementFile> file = sl::fs::ReplacementFile::create(argv[4]);
  if (file.error) return fail(file.error.message());
  FileOutput out(file.value);
  sl::kit::ZipWriter zip(out, limits);
  for (int i = 5; i < argc; ++i) {
    const std::string arg = argv[i];
    // The first "=" splits the argument, so PATH may contain further ones but NAME can't.
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    sl::Result<sl::fs::InputFile> input = sl::fs::InputFile::open(arg.substr(eq + 1));
    if (input.error) return fail(input.error.message());
    // The callback captures this offset by reference, so each call reads on from where the last
    // one stopped; it starts at 0 again for every member.
    std::uint64_t at = 0;
    // The name must be longer than the suffix, so a member called just ".sh" gets 0644.
    const bool executable = name.size() > 3 && name.compare(name.size() - 3, 3, ".sh") == 0;
    sl::Error e = zip.add(name, input.value.size(), executable ? 0755 : 0644,
                          [&](char* buffer, std::size_t count) {
                            sl::Result<std::size_t> got = input.value.readAt(at, buffer, count);
                            at += got.value;
                            return got;
                          });
    if (e) return fail(e.message());
  }
  // The archive has to be finished before the file is committed, and every failure up to here
  // returns without reaching commit.
  if (sl::Error e = zip.finish()) return fail(e.message());
  if (sl::Error e = file.value.commit(0644)) return fail(e.message());
  return 0;
}
