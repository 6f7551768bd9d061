/*
 * Lays out a new Skill directory: it builds the text of every starter file in memory, creates the
 * directories and then writes the files. runInit checks the id, the version and the target before
 * it changes anything on disk, so a refused call leaves no trace. The configuration and the
 * runtime tree both take a program's path from entryFor, which keeps the entry a launcher looks
 * for equal to the place of its placeholder. The texts mark what the author must replace with
 * kInitPlaceholderMark or, in the URLs, with the placeholder host.
 */
#include "kit/init.h"

#include <string>
#include <string_view>

#include "config/config.h"
#include "config/rules.h"
#include "kit/placeholders.h"
#include "kit/report.h"
#include "kit/skill_tree.h"
#include "platform/fs.h"
#include "platform/write/directories.h"
#include "platform/write/file_write.h"
#include "support/json_writer.h"
#include "support/path_rules.h"

namespace sl::kit {
namespace {

// The README text below and the command's help in init.h spell this host out by hand, so a change
// here must be made there as well.
constexpr std::string_view kPlaceholderHost = "downloads.example.com";

// The entry of a platform: bin/<id>_<os>_<arch>, .exe on Windows.
std::string entryFor(std::string_view id, std::string_view platform) {
  std::string name = "bin/" + std::string(id) + "_" + std::string(platform);
  // The last hyphen is the one inside the platform key, because the platform comes after the id;
  // hyphens of the id are kept. "bin/my-skill_linux-amd64" becomes "bin/my-skill_linux_amd64". The
  // platform must therefore hold a hyphen, and this must run before the suffix is added.
  name[name.rfind('-')] = '_';
  name += executableSuffix(platform);
  return name;
}

std::string configJson(std::string_view id, std::string_view version) {
  const std::string base =
      "https://" + std::string(kPlaceholderHost) + "/skills/" + std::string(id);
  json::Writer w;
  w.beginObject();
  w.key("schemaVersion").integer(1);
  w.key("launcherProtocolVersion").integer(1);
  w.key("skillId").string(id);
  w.key("skillVersion").string(version);
  w.key("installDocUrl").string(base + "/install.md");
  // The braces are meant to reach the file as they stand: {version} and {platform} are template
  // fields of the configuration, and nothing is substituted for them here.
  w.key("runtimeArchiveUrlTemplate").string(base + "/{version}/runtime-{platform}.zip");
  w.key("skillArchiveUrlTemplate")
      .string(base + "/{version}/" + std::string(id) + "-{version}.zip");
  w.key("platforms").beginObject();
  // Every platform key gets an entry, because a launcher whose platform is not listed has no
  // program to name.
  for (std::string_view p : kPlatformKeys) {
    w.key(p).beginObject().key("entry").string(entryFor(id, p)).endObject();
  }
  w.endObject();
  w.endObject();
  // Laid out for the author, who edits it.
  return reformatJSON(w.text(), 2) + "\n";
}

// Name and version in the front matter come from the same arguments as skillId and skillVersion in
// configJson. The two files must agree, since the kit has a finding for a SKILL.md that names
// another skill or version.
std::string skillMd(std::string_view id, std::string_view version) {
  const std::string mark(kInitPlaceholderMark);
  std::string text = "---\n";
  text += "name: " + std::string(id) + "\n";
  text += "version: " + std::string(version) + "\n";
  text += "description: (" + mark + ") what this Skill does and when to use it, in one sentence\n";
  text += "---\n\n";
  text += "# " + std::string(id) + "\n\n";
  text += "(" + mark +
          ": describe the task this Skill performs, the arguments its\n"
          "program takes and what it prints.)\n\n";
  text +=
      "## Running it\n\n"
      "The program of this Skill is not in this folder. A small launcher checks\n"
      "what is installed and says what to prepare. Call the launcher of this\n"
      "machine's platform, with absolute paths:\n\n"
      "| platform | launcher |\n"
      "| --- | --- |\n";
  // The paths come from documentedLauncherPath, as do the launcher directories runInit creates, so
  // the table and the tree can't drift apart.
  for (std::string_view p : kPlatformKeys) {
    text += "| " + std::string(p) + " | `" + documentedLauncherPath(p) + "` |\n";
  }
  text +=
      "\n"
      "1. `LAUNCHER check --workspace WORKSPACE` prints one JSON line.\n"
      "2. `prepare_required`: carry out `preparation.actions` with your own tools\n"
      "   (download `zipUrl`, unpack it into a new directory below\n"
      "   `preparation.suggestedVersionRoot`, keep execute bits), then `check` again\n"
      "   with `--runtime-dir` set to that directory.\n"
      "3. `ready`: run the words of `nextInvocation` followed by the task's\n"
      "   arguments. Any other status: stop and report `message`.\n";
  return text;
}

// Only the id and the placeholder mark are filled in. The commands, their options and the five
// platform keys are fixed text, so a change to any of them elsewhere in the kit has to be repeated
// here.
std::string readme(std::string_view id) {
  const std::string s(id);
  std::string text = "# " + s + ": the author's notes\n\n";
  text += "Made by `skill-launcher-kit init`. Everything marked \"" +
          std::string(kInitPlaceholderMark) + "\" is yours to replace.\n\n";
  text +=
      "```\n"
      "skill-config.json     the launchers' configuration\n"
      "skill/                the Skill root: what the Skill archive holds\n"
      "  SKILL.md            what the agent reads first\n"
      "  launcher/<platform>/  one launcher per platform\n"
      "runtime/<platform>/   one runtime directory per platform\n"
      "```\n\n"
      "## Left to do\n\n"
      "1. In `skill-config.json`, replace `downloads.example.com` with your download\n"
      "   server (`skill-launcher-kit config check skill-config.json` lists what is\n"
      "   left), and the entries if your programs have other names.\n"
      "2. Write `skill/SKILL.md`: its description and what the agent should know.\n"
      "3. Put each platform's program and resources into `runtime/<platform>/`,\n"
      "   in place of the placeholder at its entry.\n"
      "4. Write the launchers of all five platforms into the Skill (no compiler\n"
      "   needed: the kit carries them), then check the Skill as a CI would:\n\n"
      "       skill-launcher-kit launchers --config skill-config.json --skill skill\n"
      "       skill-launcher-kit lint skill --config skill-config.json --strict\n\n"
      "   The same lines run in PowerShell on Windows.\n\n"
      "## The install document\n\n"
      "`installDocUrl` points at it; agents and people read it to install the Skill.\n"
      "It should say: what the Skill does; where the Skill archive is\n"
      "(`skillArchiveUrlTemplate` for this version) and that it unpacks, as it is,\n"
      "into the agent's folder for this Skill (`SKILL.md` at its top), keeping\n"
      "execute bits (Python's zipfile drops them: set each file's mode from its\n"
      "member's external attributes); that the runtime is not in it: the launcher\n"
      "names the runtime archive for the machine (`zipUrl`) and where to unpack\n"
      "it; on macOS, that a Skill downloaded with a browser needs\n"
      "`xattr -dr com.apple.quarantine` on its folder; and whom to ask when\n"
      "something fails.\n\n"
      "## Publishing\n\n"
      "Try the agent's loop on this machine first, without a server, with the\n"
      "runtime of this machine's platform (PLATFORM: linux-amd64, linux-arm64,\n"
      "darwin-amd64, darwin-arm64 or windows-amd64):\n\n"
      "       skill-launcher-kit pack runtime/PLATFORM -o try.zip --config skill-config.json "
      "--platform PLATFORM\n"
      "       skill-launcher-kit try skill --runtime try.zip -- ARGS\n\n"
      "Then one command checks everything and lays out every file to upload,\n"
      "with `uploads.txt` saying which URL each one must be served at:\n\n"
      "       skill-launcher-kit release --config skill-config.json --skill skill --runtimes "
      "runtime -o upload\n\n"
      "These lines are the same in a shell and in PowerShell. Upload each file of\n"
      "`upload/` where `uploads.txt` says, and the install document at\n"
      "`installDocUrl`.\n";
  return text;
}

// Gives the program that stands at a platform's entry until the author supplies one. Outside
// Windows it is a shell script that prints the id and its arguments, so the check and run loop can
// be tried at once: my-skill called with "a b" prints "my-skill (placeholder program): a b".
std::string placeholderProgram(std::string_view id, std::string_view platform) {
  const std::string mark(kInitPlaceholderMark);
  if (windowsPlatform(platform)) {
    // No Windows program can be written as text: this one is only a marker.
    return mark + ": put the Windows program of " + std::string(id) + " here.\n";
  }
  // The id goes into the double-quoted echo without escaping. This relies on validSkillId having
  // limited it to lower-case letters, digits and hyphens.
  return "#!/bin/sh\n# " + mark + ": put the program of " + std::string(id) +
         " for this platform here.\n"
         "echo \"" +
         std::string(id) + " (placeholder program): $*\"\n";
}

}  // namespace

// Works in a fixed order: arguments, then the state of the target, then all contents in memory,
// then directories, then files. Arguments that break a rule end as a usage error, which is told
// apart from a target or a write that fails.
int runInit(const ParsedArgs& a, Output& output) {
  const Command& self = kInitCommand;
  if (a.positionals.size() != 2) {
    return usageError(self, "expected two arguments, the skill id and the directory", output);
  }
  const std::string& id = a.positionals[0];
  const std::string& dir = a.positionals[1];
  const std::string version = a.has("version") ? a.value("version") : "0.1.0";
  // The id becomes part of file names, URLs, JSON and a shell script, so it is checked before any
  // of these is built.
  if (!validSkillId(id)) {
    return usageError(self,
                      "'" + id +
                          "' is no skill id: use lower-case letters and digits in groups "
                          "joined by single hyphens (my-skill2), at most 64 bytes",
                      output);
  }
  if (!validVersion(version)) {
    return usageError(self, "'" + version + "' is no semantic version (such as 0.1.0)", output);
  }
  Result<fs::FileStatus> present = fs::status(dir, true);
  if (present.ok()) {
    if (present.value.type != fs::FileType::kDirectory) {
      return commandError(
          self, dir + " exists and is not a directory; give a new or empty directory", output);
    }
    // The author's directory, a link to one too: listed where the link
    // leads (the listing itself never follows one).
    Result<std::string> real = fs::realDirectory(dir);
    if (real.error)
      return commandError(self, "cannot look at " + dir + ": " + real.error.message(), output);
    Result<std::vector<fs::DirectoryEntry>> listing = fs::listDirectory(real.value);
    if (listing.error)
      return commandError(self, "cannot list " + dir + ": " + listing.error.message(), output);
    // Emptiness is required because the files below are written without looking for an existing
    // one of the same name.
    if (!listing.value.empty()) {
      return commandError(
          self, dir + " is not empty; init writes only into a new or empty directory", output);
    }
  } else if (!present.error.is(ErrorKind::kNotFound)) {
    // Only "not found" lets init go on and make the directory. After any other failure it is
    // unknown what stands there, so nothing is written.
    return commandError(self, "cannot look at " + dir + ": " + present.error.message(), output);
  }

  // Relative names are kept with "/" in this function; this turns them into the platform's own
  // separators and puts them below dir.
  auto path = [&dir](std::string_view relative) {
    return joinPath(kNativeFlavor, dir, fromSlash(kNativeFlavor, relative));
  };
  struct File {
    std::string relative;
    std::string bytes;
    // Permission bits in octal: 0644 for plain files, 0755 for a script that must be executable.
    std::uint32_t mode;
  };
  std::vector<File> files = {
      {"README.md", readme(id), 0644},
      {"skill-config.json", configJson(id, version), 0644},
      {"skill/SKILL.md", skillMd(id, version), 0644},
  };
  std::vector<std::string> directories;
  for (std::string_view p : kPlatformKeys) {
    const std::string launcher = "skill/" + documentedLauncherPath(p);
    // Cutting at the last slash keeps the directory and drops the launcher's file name: init makes
    // the place for each launcher, and the launchers command fills it later.
    directories.push_back(launcher.substr(0, launcher.rfind('/')));
    const bool windows = windowsPlatform(p);
    // For my-skill on linux-amd64 the path is "runtime/linux-amd64/bin/my-skill_linux_amd64". The
    // Windows placeholder is mere text and gets no execute bits.
    files.push_back({"runtime/" + std::string(p) + "/" + entryFor(id, p), placeholderProgram(id, p),
                     windows ? 0644u : 0755u});
  }
  for (const File& f : files) {
    // The parent directory of each file. A name without a slash, such as README.md, gives an empty
    // string, which stands for dir itself in the next loop.
    directories.push_back(f.relative.find('/') == std::string::npos
                              ? std::string()
                              : f.relative.substr(0, f.relative.rfind('/')));
  }
  // All directories are made before the first file is written into them. The list holds repeats,
  // such as the empty string for both top-level files, and dir may exist already, so
  // createDirectories has to accept a directory that is there.
  for (const std::string& d : directories) {
    const std::string native = d.empty() ? dir : path(d);
    if (Error e = fs::createDirectories(native)) return commandError(self, e.message(), output);
  }
  for (const File& f : files) {
    // The first failure ends the run and what was written before it stays. A second run on the
    // same directory is then refused as not empty until the author clears it.
    if (Error e = fs::replaceFile(path(f.relative), f.bytes, f.mode)) {
      return commandError(self, "cannot write " + path(f.relative) + ": " + e.message(), output);
    }
  }
  // Reached only when every write succeeded, so the message never announces a partial layout. The
  // paths are printed in native form, ready to be used in the next command.
  output.out += "made " + dir + " for the Skill " + id + " " + version + "\n";
  output.out += "next: read " + path("README.md") + "; 'skill-launcher-kit lint " + path("skill") +
                " --config " + path("skill-config.json") + "' lists what is left to do\n";
  return kExitFine;
}

}  // namespace sl::kit
