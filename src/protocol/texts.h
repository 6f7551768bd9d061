// The fixed texts of the readiness answers, byte for byte as agents receive
// them: the reasons of missing items and the messages of failure answers.
// The plans' texts are in plans.cpp, the command line's in options.cpp.
#pragma once

#include <string_view>

namespace sl::text {

// Messages.
inline constexpr std::string_view kReadyMessage =
    "本地检查通过；按 nextInvocation 追加原业务参数调用，真实程序仍执行原有版本门禁。";
// Like the other messages in this group, this is a whole text with no placeholder, so there is no
// slot in it for a path or a system error.
inline constexpr std::string_view kNoPlatformMessage = "没有当前平台的正式运行时入口";
inline constexpr std::string_view kLegacyUnreadableMessage = "无法检查 Skill 根的旧安装残留";
inline constexpr std::string_view kRuntimeDirectoryUnreadableMessage = "无法读取所给运行时目录";
// The wording rules out links as well as files, so it also fits a link that leads to a directory.
inline constexpr std::string_view kRuntimeDirectoryNotDirectoryMessage =
    "runtime-dir 必须是实际目录，不能是文件或链接";
inline constexpr std::string_view kTreeUnreadableMessage = "无法检查运行目录文件类型";
// Kept apart from the next text so that a manifest that cannot be opened and one whose reading
// breaks off give different messages.
inline constexpr std::string_view kManifestUnopenableMessage = "无法读取运行时包清单";
inline constexpr std::string_view kManifestReadFailedMessage = "读取运行时包清单失败";
inline constexpr std::string_view kNewerProtocolMessage =
    "运行时要求不受支持的协议，请准备兼容的完整 Skill";
inline constexpr std::string_view kRequiredFileUnreadableMessage = "无法读取必需文件属性";
inline constexpr std::string_view kAuditUnreadableMessage = "无法枚举运行时完整文件集合";

// Reasons of missing items.
inline constexpr std::string_view kSkillVersionReason =
    "随包启动器版本与当次目标不一致，需要完整重建本 Skill 后使用新版启动器复查";
inline constexpr std::string_view kNoSkillRootReason =
    "无法从启动器位置定位完整 Skill，请使用本次完整 Skill 包重建";
// Adjacent literals join with nothing between them, so the space ending the first piece is what
// separates it from "name/version"; dropping it changes the bytes sent.
inline constexpr std::string_view kSkillIdentityReason =
    "SKILL.md 必须包含唯一且匹配当前 Skill 和目标版本的 "
    "name/version；请完整重装，不得伪改版本或仅替换启动器";
inline constexpr std::string_view kLegacyReason =
    "轻量 Skill 根存在旧运行内容，请按完整清理重建步骤处理，不能覆盖合并或保留旧运行资源";
// For the case where no directory was given; the next text is for one that was given but does not
// exist.
inline constexpr std::string_view kNoRuntimeDirectoryReason = "未指定已准备的独立解压目录";
inline constexpr std::string_view kRuntimeDirectoryMissingReason = "所给运行时目录不存在";
inline constexpr std::string_view kManifestMissingReason = "缺少运行时包清单";
inline constexpr std::string_view kManifestTooLargeReason =
    "运行时包清单过大，请重新准备完整运行包";
// Not complete by itself: it ends in a full-width colon, and the description of the format error
// has to be appended.
inline constexpr std::string_view kManifestFormatPrefix = "运行时包清单格式无效：";
inline constexpr std::string_view kManifestNoProtocolReason = "运行时包清单缺少有效的协议版本";
inline constexpr std::string_view kMismatchReason = "运行时包与本次目标不匹配，需要正确的完整包";
inline constexpr std::string_view kRequiredFileMissingReason = "缺少必需文件，请准备完整包";
inline constexpr std::string_view kFileSizeReason = "文件大小与本次包清单不符";
inline constexpr std::string_view kExecutePermissionReason =
    "缺少执行位，请由 Agent 按环境允许方式处理";
// The pieces meet after a full-width comma, so no space belongs at the break.
inline constexpr std::string_view kUndeclaredReason =
    "受管运行资源目录中发现未声明的旧文件，请将正确完整运行包准备到新的干净运行目录，"
    "不清空已安装 Skill";

}  // namespace sl::text
