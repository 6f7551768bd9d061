// skill-launcher-kit pack-skill: the complete Skill archive, the file
// skillArchiveUrlTemplate points at.
#pragma once

#include <string>
#include <vector>

#include "kit/archive.h"
#include "kit/command.h"
#include "kit/problem.h"
#include "kit/skill_review.h"

namespace sl::kit {

// Declares the pack-skill command together with the steps it is made of, so that another command
// can refuse and pack a Skill by the same rules. A caller fills a SkillArchiveRequest, passes it
// with an empty SkillReview to skillArchiveProblems, and goes on to skillArchiveMembers only when
// the returned list is empty. The review carries the tree from the first step to the second, so
// both must be given the same one. kPackSkillCommand ties the options and help to runPackSkill.
int runPackSkill(const ParsedArgs& args, Output& output);

// What one check of a Skill root needs, free of command-line types, so it can be filled without a
// ParsedArgs.
struct SkillArchiveRequest {
  // The directory holding SKILL.md; it also appears in the messages and suggested commands, so it
  // is best kept in the form the author typed.
  std::string root;
  // Borrowed, not owned: the Config must stay alive until skillArchiveProblems returns. Null means
  // no configuration was given, which also changes the advice for a SKILL.md that doesn't match.
  const Config* config = nullptr;  // --config: what every launcher must carry
  // The configuration's name as messages show it. The command suggested for a Skill without
  // launchers uses it when config is set, and the text CONFIG.json otherwise.
  std::string configSource;
  // Lifts the refusal of placeholder URLs and nothing else; text left from init still keeps the
  // Skill out of its archive.
  bool allowExampleHosts = false;  // pack URLs on placeholder hosts, for a local test
};

// Everything that keeps the Skill at `request.root` out of its archive, as
// pack-skill and release refuse it; `review` is left with the tree to pack.
// An error: the root can't be read.
Result<std::vector<Problem>> skillArchiveProblems(const SkillArchiveRequest& request,
                                                  SkillReview& review);

// The members of the Skill archive of a reviewed Skill.
std::vector<ArchiveMember> skillArchiveMembers(const SkillReview& review);

// Each problem on standard output, as pack-skill lists them.
void printProblems(const std::vector<Problem>& problems, Output& output);

// The long names are what runPackSkill asks for through has() and value(), and the compiler does
// not check that the strings match, so rename them in both places. The first flag says whether the
// option takes a value, which the --allow-example-hosts switch does not; a final 0 means there is
// no short letter.
inline constexpr OptionSpec kPackSkillOptions[] = {
    {"output", true, false, 'o'},
    {"config", true, false, 0},
    {"allow-example-hosts", false, false, 0},
};

// The fields are positional, and the option table and runPackSkill must be declared above, since
// this initialiser names both. The help spells out reserved names, modes and exit codes as plain
// text that nothing ties to the code, so a change to those rules has to be repeated here by hand.
inline constexpr Command kPackSkillCommand{
    "pack-skill",
    "make the complete Skill archive of a Skill root",
    "skill-launcher-kit pack-skill SKILL_ROOT -o SKILL.zip [--config CONFIG.json]\n"
    "[--allow-example-hosts]",
    "Packs every regular file below SKILL_ROOT (the directory holding SKILL.md)\n"
    "into the Skill archive that agents unpack, as it is, into their folder\n"
    "for the Skill: no top folder, SKILL.md at the archive's top. Files are\n"
    "sorted by path, every timestamp is 1980-01-01 00:00, launchers and files\n"
    "with an execute bit get mode 0755 and the others 0644, compression is\n"
    "deflate: the same tree gives the same bytes. The launchers' licence and\n"
    "the notices of the libraries linked into them go beside them, as\n"
    "launcher/LICENSE and launcher/THIRD-PARTY-NOTICES (the kit's own texts, in\n"
    "place of files of those names). The archive is written to a temporary name\n"
    "and renamed into place; on a terminal, work of more than a second shows its\n"
    "progress on standard error, and an interrupt (Ctrl+C) removes the temporary\n"
    "file.\n"
    "\n"
    "Execute bits travel in the members' Unix attributes. Info-ZIP's unzip,\n"
    "bsdtar and macOS's ditto and Archive Utility restore them; Python's\n"
    "zipfile (extractall) and Java's java.util.zip do not, and a launcher\n"
    "unpacked so can't be started: set each file's mode from its member's\n"
    "external attributes (their upper 16 bits) after unpacking.\n"
    "\n"
    "Nothing is written, and each problem is listed with the file and the fix,\n"
    "when SKILL_ROOT holds:\n"
    "  - runtime content: a .skill-runtime folder or a runtime-package.json\n"
    "    anywhere, or a name the launcher reserves for old runtime content in\n"
    "    the root (bin, assets, scripts, config, internal, runtime,\n"
    "    node_modules, licenses, runtime-config.json, runtime-manifest.json),\n"
    "    in any letter case once a Windows or macOS launcher is configured\n"
    "    (their file systems find Bin as bin);\n"
    "  - links, special files, or names some platform can't hold (control\n"
    "    characters, \\, device names such as CON.md or aux, a name ending in\n"
    "    a dot or a space, names that are not UTF-8);\n"
    "  - no launcher, a launcher with an unusable configuration or with URLs\n"
    "    on a placeholder host, launchers whose configurations differ from\n"
    "    each other or, with --config, from CONFIG.json (each differing field\n"
    "    named), or a launcher under launcher/<platform>/ built for another\n"
    "    platform;\n"
    "  - a SKILL.md that does not name the launchers' skill and version\n"
    "    (SKILL.md:LINE), or still holds the text 'init' wrote.\n"
    "A configured platform without a launcher is reported on standard error.\n"
    "\n"
    "options:\n"
    "  -o FILE                the archive to write (required), outside SKILL_ROOT\n"
    "                         (links on its way followed)\n"
    "  --config CONFIG.json   the configuration every launcher must carry (the\n"
    "                         fix of a stale launcher is 'skill-launcher-kit\n"
    "                         launchers --config CONFIG.json --skill SKILL_ROOT')\n"
    "  --allow-example-hosts  pack launchers whose URLs are on hosts reserved\n"
    "                         for examples and tests (localhost, *.test,\n"
    "                         example.com): for a local test, never to publish\n"
    "\n"
    "exit codes:\n"
    "  0  the archive was written\n"
    "  1  the Skill root has problems (listed on standard output); nothing\n"
    "     written\n"
    "  2  usage error, an unusable CONFIG.json, or a read or write failure\n",
    kPackSkillOptions,
    runPackSkill,
};

}  // namespace sl::kit
