/*
 * Checks how the environment for the started runtime is built from an inherited list of NAME=value
 * entries. Inherited entries whose name matches one of the launcher's three variables are removed,
 * the others keep their order, and the launcher's own three are appended in a fixed order. The
 * tests cover name matching, unusual values and the allocation of the result.
 */
#include "launcher/environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sl {
namespace {

using Entries = std::vector<std::string>;

// The order matters, because whole lists are compared. The values match the arguments passed in
// the table test.
const Entries kLauncherValues = {"SKILL_PACKAGE_ROOT=/skill", "SKILL_RUNTIME_ROOT=/rt/1.0",
                                 "SKILL_WORKSPACE_ROOT=/w"};

struct EnvironmentCase {
  const char* name;
  Entries inherited;
  Entries kept;  // what must come before the launcher's three entries
};

TEST(ControlledEnvironment, DropsTheLauncherVariablesAndKeepsTheRest) {
  const EnvironmentCase cases[] = {
      {"empty", {}, {}},
      {"order kept", {"Z=1", "PATH=/bin", "A=2"}, {"Z=1", "PATH=/bin", "A=2"}},
      {"exact names dropped",
       {"SKILL_RUNTIME_ROOT=/old", "HOME=/h", "SKILL_PACKAGE_ROOT=/p", "SKILL_WORKSPACE_ROOT=/x"},
       {"HOME=/h"}},
      {"any letter case", {"skill_runtime_root=/a", "Skill_Package_Root=/b", "X=1"}, {"X=1"}},
      // Simple case folding: the Kelvin sign folds to k, the long s to s.
      {"folded letters",
       {"S\u212AILL_RUNTIME_ROOT=/k", "\u017FKILL_WORKSPACE_ROOT=/s", "Y=2"},
       {"Y=2"}},
      {"names that only begin alike",
       {"SKILL_PACKAGE_ROOTS=/a", "SKILL_RUNTIME=/b", "XSKILL_WORKSPACE_ROOT=/c"},
       {"SKILL_PACKAGE_ROOTS=/a", "SKILL_RUNTIME=/b", "XSKILL_WORKSPACE_ROOT=/c"}},
      {"entry without equals sign", {"SKILL_WORKSPACE_ROOT", "LONE", "B=1"}, {"LONE", "B=1"}},
      {"empty name",
       {"=C:=C:\\w", "=", "=SKILL_RUNTIME_ROOT"},
       {"=C:=C:\\w", "=", "=SKILL_RUNTIME_ROOT"}},
      {"value holding the name", {"V=SKILL_RUNTIME_ROOT=/x"}, {"V=SKILL_RUNTIME_ROOT=/x"}},
      {"duplicates of other names kept", {"A=1", "A=2", "a=3"}, {"A=1", "A=2", "a=3"}},
      {"invalid bytes kept",
       {"\xff=1", "SKILL_RUNTIME_ROOT\xff=2"},
       {"\xff=1", "SKILL_RUNTIME_ROOT\xff=2"}},
  };
  for (const EnvironmentCase& c : cases) {
    // The expected list is the kept entries followed by the three launcher values, so even an
    // empty inherited list yields three entries.
    Entries expected = c.kept;
    expected.insert(expected.end(), kLauncherValues.begin(), kLauncherValues.end());
    EXPECT_EQ(controlledEnvironment(c.inherited, "/skill", "/rt/1.0", "/w"), expected) << c.name;
  }
}

TEST(ControlledEnvironment, ValuesAreTakenAsTheyAre) {
  // An equals sign inside a value needs no escaping, and an empty workspace still produces an
  // entry, with nothing after the sign.
  const Entries result = controlledEnvironment({}, "C:\\技能 包", "D:\\rt\\a=b", "");
  EXPECT_EQ(result, (Entries{"SKILL_PACKAGE_ROOT=C:\\技能 包", "SKILL_RUNTIME_ROOT=D:\\rt\\a=b",
                             "SKILL_WORKSPACE_ROOT="}));
}

TEST(ControlledEnvironment, AllocatesTheListOnce) {
  const Entries inherited = {"A=1", "SKILL_RUNTIME_ROOT=/x", "B=2"};
  const Entries result = controlledEnvironment(inherited, "/s", "/r", "/w");
  // Room is reserved for the largest possible result, 3 + 3 = 6, although one entry is dropped and
  // only 5 are stored. Growing step by step could leave another capacity.
  EXPECT_EQ(result.capacity(), inherited.size() + 3);
}

}  // namespace
}  // namespace sl
