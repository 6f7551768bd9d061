// A ZIP archive streamed to a temporary file beside its target and renamed
// into place once whole: memory stays bounded whatever the archive's size,
// and a failure leaves nothing behind. Shared by pack and pack-skill.
#pragma once

#include <string>
#include <string_view>

#include "kit/zip_writer.h"
#include "platform/write/file_write.h"
#include "support/error.h"

namespace sl::kit {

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
  Error wrap(Error e) const { return e ? Error::wrap(prefix_, e) : e; }

  fs::ReplacementFile& file_;
  std::string prefix_;
};

}  // namespace sl::kit
