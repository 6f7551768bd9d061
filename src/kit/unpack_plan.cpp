#include "kit/unpack_plan.h"

#include <deque>
#include <map>
#include <string_view>
#include <utility>

#include "config/rules.h"
#include "kit/english.h"
#include "support/unicode.h"
#include "support/utf16.h"

namespace sl::kit {
namespace {

// One name of the tree the archive makes; the root has none.
struct Node {
  std::string name;
  bool directory = true;
  bool listed = false;     // a member of its own (for a directory: one ending in "/")
  std::size_t member = 0;  // the member that brought it
  // Keyed by the loose key of their names: two names one file system takes
  // as one meet here.
  std::map<std::string, std::size_t> children;
};

std::size_t lengthIn(std::string_view text, bool utf16) {
  return utf16 ? unicode::utf8ToUtf16(text).size() : text.size();
}

}  // namespace

std::string memberRefusal(const ZipMemberInfo& member) {
  std::string_view name = member.name;
  if (member.unixModeKnown) {
    const std::uint32_t type = member.unixMode & kUnixTypeMask;
    if (type == kUnixLink) return "a symbolic link; a careful agent unpacks no links";
    if (type != 0 && type != kUnixRegular && type != kUnixDirectory) {
      return "a special file (neither a file nor a directory)";
    }
  }
  if (name.empty()) return "an empty name";
  if (name.front() == '/' || name.front() == '\\' || (name.size() >= 2 && name[1] == ':')) {
    return "an absolute path; members must be relative to the runtime directory";
  }
  if (member.directory && name.ends_with("/")) name.remove_suffix(1);
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t slash = name.find('/', start);
    const std::string_view segment = name.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment == "..") return "a '..' segment, which would leave the runtime directory";
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (name.find('\\') != std::string_view::npos) {
    return "a backslash, which some systems take as a separator";
  }
  if (validateRelativePath(name)) {
    return "a path the launcher refuses (empty or '.' segments, control or reserved characters, "
           "a device name)";
  }
  return {};
}

Result<UnpackPlan> planUnpack(const std::vector<ZipEntry>& entries, const UnpackLimits& limits) {
  UnpackPlan plan;
  // A deque: a node's place never moves, so an iterator into its children
  // outlives the making of more nodes.
  std::deque<Node> nodes(1);
  const auto refuse = [&entries](std::size_t member, const std::string& why) {
    return Result<UnpackPlan>{
        {}, Error::make("member " + shownName(entries[member].name) + " is refused: " + why)};
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& e = entries[i];
    ZipMemberInfo info;
    info.name = e.name;
    info.unixMode = e.unixMode();
    info.unixModeKnown = info.unixMode != 0;
    info.directory = e.isDirectory();
    std::string why = memberRefusal(info);
    if (why.empty() && e.isLink()) why = "a symbolic link; a careful agent unpacks no links";
    if (!why.empty()) return refuse(i, why);

    std::string_view path = e.name;
    if (info.directory && path.ends_with("/")) path.remove_suffix(1);
    if (limits.names.path != 0) {
      const std::size_t length = limits.rootLength + 1 + lengthIn(path, limits.names.utf16);
      if (length > limits.names.path) {
        return refuse(i, "its path would be " + withThousands(length) + " units long, more than " +
                             "the " + withThousands(limits.names.path) + " this system allows");
      }
    }
    if (!info.directory) {
      plan.totalBytes += e.size;
      if (e.size > limits.cap || plan.totalBytes > limits.cap) {
        return {{},
                Error::make("the members hold more than the " + sizeInWords(limits.cap) +
                            " an archive is unpacked to (passed at member " + shownName(e.name) +
                            ", " + sizeInWords(e.size) + "); " + limits.raiseCap)};
      }
    }

    std::size_t node = 0;
    std::size_t start = 0;
    for (;;) {
      const std::size_t slash = path.find('/', start);
      const bool last = slash == std::string_view::npos;
      const std::string_view name =
          path.substr(start, last ? std::string_view::npos : slash - start);
      const std::string_view sofar = path.substr(0, last ? path.size() : slash);
      if (lengthIn(name, limits.names.utf16) > limits.names.name) {
        return refuse(i, "the name " + shownName(name) + " is longer than the " +
                             withThousands(limits.names.name) +
                             (limits.names.utf16 ? " UTF-16 units" : " bytes") +
                             " a file system allows for one name");
      }
      const bool directory = !last || info.directory;
      const auto [at, added] = nodes[node].children.try_emplace(unicode::nameKey(name), 0);
      if (added) {
        at->second = nodes.size();
        Node made;
        made.name = std::string(name);
        made.directory = directory;
        made.listed = last;
        made.member = i;
        nodes.push_back(std::move(made));
        UnpackStep step;
        step.path = std::string(sofar);
        step.entry = i;
        step.directory = directory;
        step.executable = !directory && (info.unixMode & 0111) != 0;
        if (!directory) {
          ++plan.files;
          if (step.executable) ++plan.executables;
        }
        plan.steps.push_back(std::move(step));
      } else {
        Node& there = nodes[at->second];
        const std::string& other = entries[there.member].name;
        if (there.name != name) {
          return refuse(i, shownName(name) + " and " + shownName(there.name) + " (member " +
                               shownName(other) +
                               ") differ only in letter case or Unicode normalization: one name "
                               "on macOS and Windows, two on Linux");
        }
        if (!there.directory && directory) {
          return refuse(i, "it needs " + shownName(sofar) + " to be a directory, and member " +
                               shownName(other) + " is a file of that name");
        }
        if (there.directory && !directory) {
          return refuse(i, "it is a file where member " + shownName(other) +
                               " needs a directory of that name");
        }
        if (last && (there.listed || !directory)) {
          return refuse(i, "it comes twice (member " + std::to_string(there.member + 1) +
                               " and member " + std::to_string(i + 1) + " of the archive)");
        }
        if (last) there.listed = true;
      }
      if (last) break;
      node = at->second;
      start = slash + 1;
    }
  }
  return {std::move(plan), {}};
}

}  // namespace sl::kit
