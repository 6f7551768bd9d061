// Every fixed text of the launcher, byte for byte as agents receive it: the
// messages of its answers, the reasons of missing items, the plans' steps and
// the texts of the errors the answers pass on. They are Chinese by design
// and live here alone, so one search finds each; nothing compares them:
// errors carry an ErrorKind, and the kit chooses its English from that.
#pragma once

#include <string_view>

namespace sl::text {

// Messages.
inline constexpr std::string_view kReadyMessage =
    "本地检查通过；按 nextInvocation 追加原业务参数调用，真实程序仍执行原有版本门禁。";
inline constexpr std::string_view kNoPlatformMessage = "没有当前平台的正式运行时入口";
inline constexpr std::string_view kLegacyUnreadableMessage = "无法检查 Skill 根的旧安装残留";
inline constexpr std::string_view kRuntimeDirectoryUnreadableMessage = "无法读取所给运行时目录";
// The wording refuses a link as well as a file, even a link that leads to a directory.
inline constexpr std::string_view kRuntimeDirectoryNotDirectoryMessage =
    "runtime-dir 必须是实际目录，不能是文件或链接";
inline constexpr std::string_view kTreeUnreadableMessage = "无法检查运行目录文件类型";
inline constexpr std::string_view kManifestUnopenableMessage = "无法读取运行时包清单";
inline constexpr std::string_view kManifestReadFailedMessage = "读取运行时包清单失败";
// Asks for a compatible complete Skill, not just another runtime package.
inline constexpr std::string_view kNewerProtocolMessage =
    "运行时要求不受支持的协议，请准备兼容的完整 Skill";
inline constexpr std::string_view kRequiredFileUnreadableMessage = "无法读取必需文件属性";
inline constexpr std::string_view kAuditUnreadableMessage = "无法枚举运行时完整文件集合";

// Reasons of missing items.
inline constexpr std::string_view kSkillVersionReason =
    "随包启动器版本与当次目标不一致，需要完整重建本 Skill 后使用新版启动器复查";
inline constexpr std::string_view kNoSkillRootReason =
    "无法从启动器位置定位完整 Skill，请使用本次完整 Skill 包重建";
// Asks that name and version each be unique and match, and forbids altering the version or
// replacing the launcher alone. Adjacent literals join with nothing between them, so the space
// that ends the first piece is part of the text.
inline constexpr std::string_view kSkillIdentityReason =
    "SKILL.md 必须包含唯一且匹配当前 Skill 和目标版本的 "
    "name/version；请完整重装，不得伪改版本或仅替换启动器";
// Points to the clean rebuild and rules out merging over the old content, as kCleanAndRebuildStep
// does.
inline constexpr std::string_view kLegacyReason =
    "轻量 Skill 根存在旧运行内容，请按完整清理重建步骤处理，不能覆盖合并或保留旧运行资源";
// Here no directory was named; kRuntimeDirectoryMissingReason is for one that was named but does
// not exist.
inline constexpr std::string_view kNoRuntimeDirectoryReason = "未指定已准备的独立解压目录";
inline constexpr std::string_view kRuntimeDirectoryMissingReason = "所给运行时目录不存在";
inline constexpr std::string_view kManifestMissingReason = "缺少运行时包清单";
inline constexpr std::string_view kManifestTooLargeReason =
    "运行时包清单过大，请重新准备完整运行包";
// Ends in a full-width colon, so a detail can follow directly without a space. The other prefixes
// that end this way work alike.
inline constexpr std::string_view kManifestFormatPrefix = "运行时包清单格式无效：";
inline constexpr std::string_view kManifestNoProtocolReason = "运行时包清单缺少有效的协议版本";
// Does not say which value differs; a Finding has its expected and found fields for that.
inline constexpr std::string_view kMismatchReason = "运行时包与本次目标不匹配，需要正确的完整包";
inline constexpr std::string_view kRequiredFileMissingReason = "缺少必需文件，请准备完整包";
inline constexpr std::string_view kFileSizeReason = "文件大小与本次包清单不符";
// Leaves the repair to the agent, within what its environment allows; kRepairPermissionsStep sets
// the limits.
inline constexpr std::string_view kExecutePermissionReason =
    "缺少执行位，请由 Agent 按环境允许方式处理";
// Asks for a new, clean directory instead of deleting the stray file, and says that the installed
// Skill is not to be emptied.
inline constexpr std::string_view kUndeclaredReason =
    "受管运行资源目录中发现未声明的旧文件，请将正确完整运行包准备到新的干净运行目录，"
    "不清空已安装 Skill";

// The configuration built into the launcher (its manifest_invalid messages).
inline constexpr std::string_view kConfigProtocolMessage = "内置配置协议版本不受支持";
inline constexpr std::string_view kConfigIdentityMessage = "内置 Skill 身份或版本无效";
inline constexpr std::string_view kInstallDocUrlPrefix = "安装文档地址无效：";
inline constexpr std::string_view kTemplateVersionMessage = "归档地址模板缺少 version";
inline constexpr std::string_view kNoPlatformsMessage = "内置配置没有平台入口";
inline constexpr std::string_view kPlatformEntryPrefix = "平台入口无效：";
inline constexpr std::string_view kArchiveUrlPrefix = "归档地址无效：";
// Speaks of the encoding itself, while kConfigInvalidPrefix speaks of the configuration.
inline constexpr std::string_view kConfigBase64Prefix = "内置配置不是有效的 base64：";
inline constexpr std::string_view kConfigInvalidPrefix = "内置配置无效：";

// URLs and relative paths (configuration, manifests).
inline constexpr std::string_view kHttpsUrlMessage = "地址必须是不含凭据、查询或片段的 HTTPS URL";
// One text for two causes: a template left unresolved in the address, or a character not allowed
// there.
inline constexpr std::string_view kUnresolvedUrlMessage = "地址包含未解析模板或非法字符";
// The general rule for a listed path; the next three texts name a particular breach: a control
// character, an unsafe segment or a device name.
inline constexpr std::string_view kUnsafeRelativePathMessage = "必须是普通文件的安全相对路径";
inline constexpr std::string_view kControlCharacterMessage = "路径包含控制字符";
inline constexpr std::string_view kUnsafeSegmentMessage = "路径包含不安全片段";
inline constexpr std::string_view kDeviceNameMessage = "路径包含设备名称";

// JSON inputs.
inline constexpr std::string_view kSingleValueMessage = "JSON 必须只包含一个对象";

// SKILL.md.
inline constexpr std::string_view kRootNotFoundMessage = "无法从启动器位置定位 Skill 根目录";
inline constexpr std::string_view kSkillFileNotRegularMessage = "SKILL.md 必须是普通文件";
inline constexpr std::string_view kSkillFileIncompleteReadMessage =
    "无法读取完整的 Skill frontmatter";
inline constexpr std::string_view kFrontMatterInvalidString = "Skill frontmatter 字符串无效";
inline constexpr std::string_view kFrontMatterMissing = "缺少 Skill frontmatter";
inline constexpr std::string_view kFrontMatterIncomplete = "Skill frontmatter 身份或版本不完整";
// Before and after the repeated key's name.
inline constexpr std::string_view kFrontMatterRepeatedPrefix = "Skill frontmatter 的 ";
// The space here and the one ending the prefix set the key off from the Chinese text: "version"
// gives "Skill frontmatter 的 version 不能重复".
inline constexpr std::string_view kFrontMatterRepeatedSuffix = " 不能重复";

// The runtime directory and its manifest.
inline constexpr std::string_view kUnsafeRuntimeEntryPrefix = "运行目录不能包含链接或特殊文件：";
inline constexpr std::string_view kRuntimePathLinkMessage = "运行时必需文件路径不能包含链接";
inline constexpr std::string_view kRuntimeParentMessage = "运行时父路径不是目录";
inline constexpr std::string_view kRuntimeNotRegularMessage = "运行时必需文件必须是普通文件";
inline constexpr std::string_view kUnsafeEntryPathMessage = "运行时入口包含不安全路径";
inline constexpr std::string_view kUnsafeRequiredPathMessage = "必需文件包含不安全路径";
// Covers both a path listed twice and two paths that clash by letter case.
inline constexpr std::string_view kRequiredPathClashMessage = "必需文件路径重复或大小写冲突";
inline constexpr std::string_view kManifestFieldsMessage = "运行时版本、入口或必需文件列表无效";
inline constexpr std::string_view kRequiredFileInvalidMessage = "必需文件路径或大小无效";
// States two conditions: the entry is among the required files, and it is declared executable
// there.
inline constexpr std::string_view kEntryNotExecutableMessage =
    "入口必须在必需文件中列出并声明可执行";

// The command line and the start.
inline constexpr std::string_view kCommandMessage = "仅支持 check 和 run 命令";
inline constexpr std::string_view kParserPrefix = "启动器参数无效：";
// Holds a rule for each command: check takes no business arguments, and those of run must stand
// after the separator.
inline constexpr std::string_view kBusinessArgsMessage =
    "check 不接受业务参数，run 的业务参数必须放在 -- 后";
// The separator is asked for without condition, whether or not business arguments follow it.
inline constexpr std::string_view kRunNeedsMessage = "run 必须提供 runtime-dir 和 -- 分隔符";
inline constexpr std::string_view kWorkingDirectoryMessage = "无法取得当前工作目录";
inline constexpr std::string_view kAbsolutePathMessage =
    "workspace、cache-dir 和 runtime-dir 必须使用绝对路径";
inline constexpr std::string_view kTargetVersionMessage = "target-version 必须是有效 SemVer";
inline constexpr std::string_view kLauncherNotLocatedMessage = "无法定位启动器";
inline constexpr std::string_view kSpawnFailedPrefix = "业务程序未启动：";

// The plans.
inline constexpr std::string_view kPrepareMessage =
    "本地尚未就绪，请由 Agent 按 preparation.actions 处理，完成后复查；启动器不执行文件操作。";
// Preparing the materials comes before any cleaning, and they must lie outside the area to be
// cleaned.
inline constexpr std::string_view kReinstallRequestedReason =
    "用户明确要求完整重装本 Skill；先在清理范围外准备完整材料，再按重装步骤处理";
// Wants a new directory because the old one may still be in use. The short literals join into one
// unbroken text.
inline constexpr std::string_view kPrepareRuntimeStep =
    "使用环境允许的工具准备 zipUrl 对应的当前平台完整 runtime ZIP，检查 ZIP "
    "结构/"
    "CRC、解压路径和链接安全；解压到新的干净独立运行目录，处理必要执行权限。不要覆盖仍在使用的运行"
    "目录，不清空已安装 Skill、工作区或用户配置与任务状态。";
// Without --target-version the check uses the packaged version. Work resumes under its original
// taskId once the answer is ready, and operations already submitted or of unknown outcome are not
// replayed.
inline constexpr std::string_view kRecheckRuntimeStep =
    "显式传新的 --runtime-dir 再次 check；省略 --target-version 时仍按随包版本检查。仅在 ready "
    "后按原任务标记、taskId 和业务状态继续，不自动重放已提交或结果不明的操作。";
// Quotes missingItems and executable_permission as plain text, so the compiler won't notice if
// those names change elsewhere.
inline constexpr std::string_view kRepairPermissionsStep =
    "仅对 missingItems 中 executable_permission "
    "指定的必需文件，使用环境允许的方式修复执行权限；不提权、不改宿主安全策略，不下载、不清空目录或"
    "重装 Skill。";
// Names the same directory because permissions are repaired in place; kRecheckRuntimeStep asks for
// a new one.
inline constexpr std::string_view kRecheckSameRuntimeStep =
    "对同一个 --runtime-dir 再次 check，只有 ready 后才按原业务授权与任务状态继续。";
// Forbids cleaning until both ZIPs are ready, so that a failed download does not leave the user
// without an installation.
inline constexpr std::string_view kStageMaterialsStep =
    "先用环境允许的工具把本次完整 Skill ZIP 与 runtime ZIP "
    "准备在所有待清理安装目录之外；检查下载、ZIP "
    "结构/CRC、解压路径和链接安全。材料未准备好时不清理。";
// The backup must lie outside the directories to be cleaned, or it would be deleted with them. Old
// programs and resources are not to be part of it.
inline constexpr std::string_view kPreserveUserStateStep =
    "将需要保留的用户配置、凭据和任务/"
    "提交状态备份到待清理目录之外；保留原任务标识，不复制旧程序和旧资源作为恢复材料。";
// If it is unclear whether the processes have ended, the agent is to stop, not go on.
inline constexpr std::string_view kStopProcessesStep =
    "停止并确认本 Skill 的业务进程及相关后代已结束；状态不明时停止处理，不能覆盖仍在使用的目录。";
// Excludes disk roots, task workspaces, other Skills and shared directories, and forbids guessing
// the target from instructions inside a package.
inline constexpr std::string_view kVerifyDirectoriesStep =
    "核实拟清理路径为仅属于本 Skill 的明确绝对安装/运行目录；不得是磁盘根、任务工作空间、其他 "
    "Skill 或共享目录，不允许从包内指令猜测清理目标。";
inline constexpr std::string_view kCleanAndRebuildStep =
    "由 Agent 使用允许的文件工具清空已核实的旧安装内容，再以本次完整材料重建 Skill "
    "与独立运行时目录；禁止覆盖合并，禁止恢复旧程序/资源，不碰工作空间和其他 Skill。launcher "
    "不执行这些操作。";
// The counterpart of kPreserveUserStateStep: user configuration and task state come back, old
// programs and resources do not.
inline constexpr std::string_view kRestoreUserStateStep =
    "仅按原业务约定恢复外部备份的用户配置和任务状态，处理必要执行权限；不提权、不改宿主安全策略，不"
    "恢复旧程序/资源。";
// Unlike kRecheckRuntimeStep, this has --target-version passed explicitly, so the rebuilt launcher
// is checked against the intended version.
inline constexpr std::string_view kRecheckAndResumeStep =
    "使用重建后随包启动器，显式传本次 --target-version 和 --runtime-dir 再次 check 直到 "
    "ready；根据原 taskId、提交标记与业务状态续查/恢复，不自动重放已提交或结果不明的原命令。";

}  // namespace sl::text
