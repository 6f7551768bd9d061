// skill-launcher-kit pack: the runtime ZIP of a runtime directory.
#pragma once

#include <string>
#include <vector>

#include "kit/archive.h"
#include "kit/command.h"
#include "kit/runtime_options.h"

namespace sl::kit {

// Splits packing a runtime directory into a plan and the writing of it. planRuntimeArchive looks
// at the directory and returns either the problems that forbid packing or the members to write, so
// a refusal is known before there is any output. kPackCommand binds the command's name, help and
// option specs to runPack, whose declaration has to come before it. An unreadable directory comes
// back as the Result's error, apart from the problems in the plan.
int runPack(const ParsedArgs& args, Output& output);

// The runtime ZIP of a runtime directory, planned: its members (the files
// and runtime-package.json) or what keeps it from being packed.
struct RuntimeArchivePlan {
  // Check this before using members: a plan can come back without a Result error and still forbid
  // packing.
  std::vector<std::string> problems;  // one English sentence each; empty: pack it
  std::vector<ArchiveMember> members;
  // Counts without the manifest, so it is one less than the members of a complete plan: a runtime
  // of 3 files gives files 3 and 4 members.
  std::size_t files = 0;  // the runtime's own files, without the manifest
  // Stays false when the directory holds no manifest and one is made for the archive, which lets a
  // caller tell a checked manifest from a generated one.
  bool verified = false;  // the directory's own runtime-package.json was checked
};

// What `pack` and `release` pack of `runtimeDir`. An error: the directory
// or its manifest can't be read.
Result<RuntimeArchivePlan> planRuntimeArchive(const std::string& runtimeDir,
                                              const ManifestRequest& request);

// The initialisers are positional, so their order has to follow the fields of Command. The help is
// one string joined from adjacent literals; SL_KIT_IDENTITY_OPTIONS_HELP is pasted into it by the
// preprocessor and must therefore expand to string literals too.
inline constexpr Command kPackCommand{
    "pack",
    "make the runtime ZIP of a runtime directory",
    "skill-launcher-kit pack RUNTIME_DIR -o runtime.zip (--launcher LAUNCHER |\n"
    "  --config CONFIG.json --platform KEY) [--runtime-version V] [--executable GLOB]...",
    "Packs every regular file of RUNTIME_DIR into a ZIP archive that unpacks into\n"
    "a runtime directory the launcher accepts: files sorted by path, every\n"
    "timestamp 1980-01-01 00:00, mode 0755 for executable files and 0644 for the\n"
    "others in the archive's Unix attributes, each file deflated by zlib at level\n"
    "9 or stored when that is not smaller, ZIP64 fields only for sizes and\n"
    "offsets of 4 GiB or more. The same tree and options give the same bytes,\n"
    "from the kit of every platform.\n"
    "\n"
    "Which files are executable: the entry, those --executable names, and for a\n"
    "Linux or macOS runtime the files with an execute bit. On Windows, whose\n"
    "files carry no execute bits, a Linux or macOS runtime's ELF and Mach-O\n"
    "programs and '#!' scripts are told by their first bytes instead.\n"
    "\n"
    "Execute bits survive unpacking with Info-ZIP's unzip, bsdtar (tar -xf) and\n"
    "macOS's ditto -x -k and Archive Utility. Python's zipfile (extractall) and\n"
    "Java's java.util.zip drop them: a host unpacking with those sets each file's\n"
    "mode from its member's external attributes (the Unix mode is their upper 16\n"
    "bits when the member was made on Unix); see docs/protocol.md.\n"
    "\n"
    "The directory is refused as 'manifest' refuses it (names that differ only in\n"
    "letter case or Unicode normalization included). runtime-package.json is made\n"
    "as 'manifest' makes it, or, when RUNTIME_DIR holds one, checked against the\n"
    "tree (same skill id, runtime version, platform, entry, files, sizes and\n"
    "executable flags; each key once, UTF-8 without a byte-order mark) and packed\n"
    "as it is; when it disagrees, nothing is written. RUNTIME_DIR is never\n"
    "changed. The archive is streamed to a temporary name in bounded memory and\n"
    "renamed into place. On a terminal, work of more than a second shows its\n"
    "progress on standard error (files and bytes done, the rate); an interrupt\n"
    "(Ctrl+C) removes the temporary file and writes nothing.\n"
    "\n"
    "options:\n"
    "  -o FILE                the archive to write (required), outside RUNTIME_DIR\n"
    "                         (links on its way followed)\n" SL_KIT_IDENTITY_OPTIONS_HELP
    "\n"
    "exit codes:\n"
    "  0  the archive was written\n"
    "  1  the directory holds what the launcher refuses, or its runtime-package.json\n"
    "     disagrees with it (listed); nothing written\n"
    "  2  usage error, an unusable configuration or launcher, or a read or write\n"
    "     failure\n",
    kRuntimeOptionSpecs,
    runPack,
};

}  // namespace sl::kit
