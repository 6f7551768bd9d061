// skill-launcher-kit pack-skill: the complete Skill archive, the file
// skillArchiveUrlTemplate points at.
#pragma once

#include "kit/command.h"

namespace sl::kit {

int runPackSkill(const ParsedArgs& args, Output& output);

inline constexpr OptionSpec kPackSkillOptions[] = {{"output", true, false, 'o'}};

inline constexpr Command kPackSkillCommand{
    "pack-skill",
    "make the complete Skill archive of a Skill root",
    "skill-launcher-kit pack-skill SKILL_ROOT -o SKILL.zip",
    "Packs every regular file below SKILL_ROOT (the directory holding SKILL.md)\n"
    "into the Skill archive that agents unpack, as it is, into their folder\n"
    "for the Skill: no top folder, SKILL.md at the archive's top. Files are\n"
    "sorted by path, every timestamp is 1980-01-01 00:00, launchers and files\n"
    "with an execute bit get mode 0755 and the others 0644, compression is\n"
    "deflate: the same tree gives the same bytes. The launchers' licence and\n"
    "the notices of the libraries linked into them go beside them, as\n"
    "launcher/LICENSE and launcher/THIRD-PARTY-NOTICES (the kit's own texts, in\n"
    "place of files of those names). The archive is written to a temporary name\n"
    "and renamed into place.\n"
    "\n"
    "Nothing is written, and each problem is listed with the file and the fix,\n"
    "when SKILL_ROOT holds:\n"
    "  - runtime content: a .skill-runtime folder or a runtime-package.json\n"
    "    anywhere, or a name the launcher reserves for old runtime content in\n"
    "    the root (bin, assets, scripts, config, internal, runtime,\n"
    "    node_modules, licenses, runtime-config.json, runtime-manifest.json);\n"
    "  - links or special files;\n"
    "  - no launcher, a launcher with an unusable configuration or with URLs\n"
    "    on a placeholder host, launchers whose configurations differ, or a\n"
    "    launcher under launcher/<platform>/ built for another platform;\n"
    "  - a SKILL.md that does not name the launchers' skill and version, or\n"
    "    still holds the text 'init' wrote.\n"
    "A configured platform without a launcher is reported on standard error.\n"
    "\n"
    "options:\n"
    "  -o FILE   the archive to write (required), outside SKILL_ROOT (links\n"
    "            on its way followed)\n"
    "\n"
    "exit codes:\n"
    "  0  the archive was written\n"
    "  1  the Skill root has problems (listed on standard output); nothing\n"
    "     written\n"
    "  2  usage error, or a read or write failure\n",
    kPackSkillOptions,
    runPackSkill,
};

}  // namespace sl::kit
