// A ZIP archive made to be the same bytes for the same input: members in
// the order they are added, every timestamp 1980-01-01 00:00, Unix mode
// bits in the external attributes (so unzip and Python's zipfile can
// restore execute bits), UTF-8 names, deflate where it makes a member
// smaller and stored otherwise, no extra fields and no comment. No ZIP64:
// a member or archive of 4 GiB or more, or more than 65,535 members, is an
// error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/error.h"

namespace sl::kit {

class ZipWriter {
 public:
  // Appends one regular file with the given permission bits (0755, 0644).
  Error add(std::string_view name, std::string_view data, std::uint32_t mode);
  // The finished archive; the writer is empty afterwards.
  Result<std::string> finish();

 private:
  std::string archive_;
  std::string directory_;
  std::uint32_t count_ = 0;
};

}  // namespace sl::kit
