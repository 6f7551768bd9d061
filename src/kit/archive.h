// The archives `pack` and `pack-skill` make of a tree: the one tree and the
// -o FILE a command is given, and the archive streamed to a temporary file
// beside its target and renamed into place once whole, so that memory stays
// bounded whatever the tree's size and a failure leaves nothing behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/args.h"
#include "support/error.h"

namespace sl::kit {

class LongWork;

struct ArchiveRequest {
  std::string tree;
  std::string target;
};

// Exactly one argument, the tree, and -o FILE outside it (an archive
// written into the tree would be packed into the next one). The error is a
// usage error's message; `treeWords` names the tree in it ("the runtime
// directory", "the Skill root").
Result<ArchiveRequest> archiveRequest(const ParsedArgs& args, std::string_view treeWords);

struct ArchiveMember {
  // Its name in the archive; for a file of the tree, also its "/"-separated
  // path below the tree.
  std::string name;
  std::uint64_t size = 0;  // a file's size when the tree was walked
  std::uint32_t mode = 0644;
  bool made = false;  // `bytes` made here (a manifest), not a file of the tree
  std::string bytes;
};

// Writes `members`, sorted by name, to the archive at `target`, reading the
// files of the tree at `root` as they are written (kit/tree_reader.h).
// Returns the archive's size; an error names the file and says that nothing
// was written.
// With `work`, each piece read and each member written is counted there
// (the progress line), and an interrupt stops the writing as a failure.
Result<std::uint64_t> writeArchive(const std::string& target, const std::string& root,
                                   std::vector<ArchiveMember> members, LongWork* work = nullptr);

}  // namespace sl::kit
