/*
 * Checks how the answer for an installation that isn't ready gets finished. The kinds of missing
 * items and the reinstall flag select one of three action plans, and the plan decides which
 * download addresses remain. The tests fill a Response, pass it to prepareRequired() or
 * prepareCorruptRuntimeManifest(), and examine the returned Outcome. Kinds and actions are
 * compared by protocol name, not by enum value.
 */
#include "protocol/plans.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sl {
namespace {

// Both addresses start out filled, so an empty one in the outcome shows that the plan cleared it.
// The item list is present but empty.
Response withPreparation() {
  Response r;
  r.missingItems.emplace();
  r.preparation =
      Preparation{"https://h/runtime.zip", "https://h/skill.zip", "/root", std::nullopt};
  return r;
}

// The kind whose protocol name is `name`.
MissingKind kindNamed(std::string_view name) {
  // Relies on kEntry being the last kind and on values without gaps from 0; a kind placed after it
  // would not be found.
  for (int i = 0; i <= static_cast<int>(MissingKind::kEntry); ++i) {
    if (missingKindName(static_cast<MissingKind>(i)) == name) return static_cast<MissingKind>(i);
  }
  // Records a misspelt name in a table as a failure; the kind returned next merely lets the test
  // go on.
  ADD_FAILURE() << "no kind " << name;
  return MissingKind::kEntry;
}

std::vector<std::string> types(const std::vector<Action>& actions) {
  std::vector<std::string> out;
  for (const Action& a : actions) out.emplace_back(actionTypeName(a.type));
  return out;
}

// Sizes are bytes of the stored text, so adding or dropping a single space shows up. The lists
// also fix the number of actions: two, two and seven.
TEST(Plans, InstructionLengthsAreExact) {
  const std::vector<std::pair<std::vector<Action>, std::vector<std::size_t>>> table = {
      {runtimePreparationActions(), {317, 218}},
      {permissionRepairActions(), {202, 103}},
      {skillRebuildActions(), {209, 169, 133, 198, 258, 166, 228}},
  };
  for (const auto& [actions, lengths] : table) {
    ASSERT_EQ(actions.size(), lengths.size());
    for (std::size_t i = 0; i < actions.size(); ++i) {
      EXPECT_EQ(actions[i].instructions.size(), lengths[i]) << actionTypeName(actions[i].type);
      EXPECT_TRUE(actions[i].url.empty());
    }
  }
  EXPECT_NE(runtimePreparationActions()[1].instructions, permissionRepairActions()[1].instructions);
}

// The two flags tell whether an address is still filled afterwards. Empty finalKinds means that
// the resulting kinds aren't compared.
struct PlanCase {
  std::vector<std::string> kinds;
  bool reinstall;
  std::string firstAction;
  bool zipUrl;
  bool skillZipUrl;
  std::vector<std::string> finalKinds;
};

TEST(PrepareRequired, PicksThePlanFromTheKinds) {
  // A reinstall request or an item about skill content outranks runtime items, and those outrank
  // permissions. Repair is chosen when the list holds nothing but permission items: adding
  // file_size to one moves it to the runtime plan. An empty list without a reinstall request also
  // gets the runtime plan.
  const std::vector<PlanCase> table = {
      {{"executable_permission", "executable_permission"},
       false,
       "repair_executable_permissions",
       false,
       false,
       {}},
      {{"executable_permission", "file_size"},
       false,
       "prepare_runtime_in_clean_directory",
       true,
       false,
       {}},
      {{"required_file", "legacy_skill_content"},
       false,
       "stage_materials_outside_installation",
       true,
       true,
       {}},
      {{"executable_permission", "skill_package_metadata"},
       false,
       "stage_materials_outside_installation",
       true,
       true,
       {}},
      {{"runtime_directory"},
       true,
       "stage_materials_outside_installation",
       true,
       true,
       {"runtime_directory", "skill_reinstall_requested"}},
      {{}, true, "stage_materials_outside_installation", true, true, {"skill_reinstall_requested"}},
      {{}, false, "prepare_runtime_in_clean_directory", true, false, {}},
  };
  for (const PlanCase& c : table) {
    Response r = withPreparation();
    for (const std::string& k : c.kinds) r.addMissing(kindNamed(k), "", "r");
    const Outcome out = prepareRequired(c.reinstall, r);
    SCOPED_TRACE(c.kinds.empty() ? std::string("(none)") : c.kinds[0]);
    EXPECT_EQ(out.code, 20);
    EXPECT_EQ(statusName(out.response.status), "prepare_required");
    EXPECT_FALSE(out.response.error);
    ASSERT_TRUE(out.response.preparation && out.response.preparation->actions);
    EXPECT_EQ(actionTypeName(out.response.preparation->actions->front().type), c.firstAction);
    EXPECT_EQ(!out.response.preparation->zipUrl.empty(), c.zipUrl);
    EXPECT_EQ(!out.response.preparation->skillZipUrl.empty(), c.skillZipUrl);
    EXPECT_EQ(out.response.preparation->suggestedVersionRoot, "/root");
    if (!c.finalKinds.empty()) {
      std::vector<std::string> kinds;
      for (const MissingItem& item : *out.response.missingItems)
        kinds.emplace_back(missingKindName(item.kind));
      EXPECT_EQ(kinds, c.finalKinds);
    }
  }
}

TEST(PrepareRequired, WithoutPreparationOnlyFinishesTheStatus) {
  // Has no item list at all, so the reinstall item must bring the list into being.
  Response r;
  const Outcome out = prepareRequired(true, r);
  EXPECT_EQ(out.code, 20);
  EXPECT_FALSE(out.response.preparation);
  ASSERT_TRUE(out.response.missingItems);
  EXPECT_EQ(missingKindName(out.response.missingItems->back().kind), "skill_reinstall_requested");
  EXPECT_EQ(
      out.response.message,
      "本地尚未就绪，请由 Agent 按 preparation.actions 处理，完成后复查；启动器不执行文件操作。");
}

TEST(PrepareCorruptRuntimeManifest, AddsTheManifestItemLast) {
  Response r = withPreparation();
  // An earlier item gives "last" a meaning. The outcome must still be the runtime plan, with the
  // skill address cleared.
  r.addMissing(MissingKind::kSkillId, "", "x");
  const Outcome out = prepareCorruptRuntimeManifest(false, "运行时包清单缺少有效的协议版本", r);
  const MissingItem& last = out.response.missingItems->back();
  EXPECT_EQ(missingKindName(last.kind), "runtime_manifest");
  EXPECT_EQ(last.relativePath, "runtime-package.json");
  EXPECT_EQ(last.reason, "运行时包清单缺少有效的协议版本");
  EXPECT_EQ(types(*out.response.preparation->actions)[0], "prepare_runtime_in_clean_directory");
  EXPECT_FALSE(out.response.preparation->zipUrl.empty());
  EXPECT_TRUE(out.response.preparation->skillZipUrl.empty());
}

}  // namespace
}  // namespace sl
