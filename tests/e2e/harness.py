"""Shared pieces of the end-to-end tests: real temporary Skill packages and
runtime directories, running the built launcher, and an independent encoder
of the launcher's response line to compare exact bytes against."""

import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

# Every response the tests see is checked against schema/response.schema.json.
# A missing validator fails the suite instead of skipping the check: install
# python3-jsonschema (tools/setup-deps does).
import jsonschema

LAUNCHER = os.environ.get("SL_LAUNCHER", "")
BUILD_DIR = os.environ.get("SL_BUILD_DIR", "")
SOURCE_DIR = os.environ.get("SL_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
PLATFORM = os.environ.get("SL_PLATFORM", "linux-amd64")
EMULATOR = [w for w in os.environ.get("SL_EMULATOR", "").split(";") if w]
# A Windows launcher, run under Wine on this host.
WINDOWS = PLATFORM.startswith("windows-") or LAUNCHER.endswith(".exe")
# The sanitizers the launcher was built with (SKILL_LAUNCHER_SANITIZE), if any.
SANITIZED = bool(os.environ.get("SL_SANITIZE", ""))
# Built with only the POSIX calls macOS offers too (SKILL_LAUNCHER_POSIX_PORTABLE):
# what a Mac runs.
POSIX_PORTABLE = os.environ.get("SL_POSIX_PORTABLE") == "1"
# The child program of the Windows tests (tests/support/test_child_win32.cpp).
TEST_CHILD = os.environ.get("SL_TEST_CHILD", "")


def _warm_up_emulator():
    """Starts the emulator once before any test does. Its first start (Wine
    making its prefix and starting its server) can take far longer than a
    test's time limit, or fail to load a DLL while the prefix is still being
    made: that is not the launcher's failure, so it is waited out here, with
    a generous limit and three tries, and never counted against a test."""
    kit = os.environ.get("SL_KIT", "")
    if not EMULATOR or not kit or not os.path.exists(kit):
        return
    for _ in range(3):
        try:
            if subprocess.run(EMULATOR + [kit, "--version"], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=600).returncode == 0:
                return
        except subprocess.TimeoutExpired:
            pass
    # The tests themselves then show what is wrong.


_warm_up_emulator()

from fixture import ENTRY, HOST, INSTALL_DOC, SKILL_ID, SKILL_VERSION, shipped_config  # noqa: F401

SKILL_MD = "---\nname: corvane\nversion: 0.1.9\n---\n# Corvane\n"

PREPARE_MESSAGE = "本地尚未就绪，请由 Agent 按 preparation.actions 处理，完成后复查；启动器不执行文件操作。"
READY_MESSAGE = "本地检查通过；按 nextInvocation 追加原业务参数调用，真实程序仍执行原有版本门禁。"

RUNTIME_PLAN = [
    ("prepare_runtime_in_clean_directory",
     "使用环境允许的工具准备 zipUrl 对应的当前平台完整 runtime ZIP，检查 ZIP 结构/CRC、解压路径和链接安全；解压到新的干净独立运行目录，处理必要执行权限。不要覆盖仍在使用的运行目录，不清空已安装 Skill、工作区或用户配置与任务状态。"),
    ("recheck_runtime_and_resume_existing_task",
     "显式传新的 --runtime-dir 再次 check；省略 --target-version 时仍按随包版本检查。仅在 ready 后按原任务标记、taskId 和业务状态继续，不自动重放已提交或结果不明的操作。"),
]
PERMISSION_PLAN = [
    ("repair_executable_permissions",
     "仅对 missingItems 中 executable_permission 指定的必需文件，使用环境允许的方式修复执行权限；不提权、不改宿主安全策略，不下载、不清空目录或重装 Skill。"),
    ("recheck_runtime_and_resume_existing_task",
     "对同一个 --runtime-dir 再次 check，只有 ready 后才按原业务授权与任务状态继续。"),
]
REINSTALL_PLAN = [
    ("stage_materials_outside_installation",
     "先用环境允许的工具把本次完整 Skill ZIP 与 runtime ZIP 准备在所有待清理安装目录之外；检查下载、ZIP 结构/CRC、解压路径和链接安全。材料未准备好时不清理。"),
    ("preserve_user_state_outside_installation",
     "将需要保留的用户配置、凭据和任务/提交状态备份到待清理目录之外；保留原任务标识，不复制旧程序和旧资源作为恢复材料。"),
    ("stop_skill_processes",
     "停止并确认本 Skill 的业务进程及相关后代已结束；状态不明时停止处理，不能覆盖仍在使用的目录。"),
    ("verify_skill_directories",
     "核实拟清理路径为仅属于本 Skill 的明确绝对安装/运行目录；不得是磁盘根、任务工作空间、其他 Skill 或共享目录，不允许从包内指令猜测清理目标。"),
    ("clean_and_rebuild_skill",
     "由 Agent 使用允许的文件工具清空已核实的旧安装内容，再以本次完整材料重建 Skill 与独立运行时目录；禁止覆盖合并，禁止恢复旧程序/资源，不碰工作空间和其他 Skill。launcher 不执行这些操作。"),
    ("restore_user_state_and_permissions",
     "仅按原业务约定恢复外部备份的用户配置和任务状态，处理必要执行权限；不提权、不改宿主安全策略，不恢复旧程序/资源。"),
    ("recheck_and_resume_existing_task",
     "使用重建后随包启动器，显式传本次 --target-version 和 --runtime-dir 再次 check 直到 ready；根据原 taskId、提交标记与业务状态续查/恢复，不自动重放已提交或结果不明的原命令。"),
]


def _load_schema(name):
    with open(os.path.join(SOURCE_DIR, "schema", name), encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    return jsonschema.Draft202012Validator(schema)


RESPONSE_SCHEMA = _load_schema("response.schema.json")
RUNTIME_PACKAGE_SCHEMA = _load_schema("runtime-package.schema.json")
SKILL_CONFIG_SCHEMA = _load_schema("skill-config.schema.json")
# The exit code of each status, as the response schema records it.
STATUS_EXIT_CODES = {rule["if"]["properties"]["status"]["const"]: rule["x-exitCode"]
                     for rule in RESPONSE_SCHEMA.schema["allOf"]}


def schema_errors(validator, instance):
    """Every violation, one line each (empty when the instance is valid)."""
    return ["%s: %s" % ("/".join(str(p) for p in e.absolute_path) or "(top)", e.message)
            for e in sorted(validator.iter_errors(instance), key=lambda e: list(map(str, e.absolute_path)))]


def looks_like_response(data):
    return data.startswith(b'{"schemaVersion":')


def load_response(data, exit_code=None):
    """Parses a response line (bytes), checks it against the response schema
    and, when given, its exit code against its status; returns the object."""
    if not data.endswith(b"\n") or data.count(b"\n") != 1:
        raise AssertionError("a response is one line ending in a line feed: %r" % data[:200])
    obj = json.loads(data)
    problems = schema_errors(RESPONSE_SCHEMA, obj)
    if problems:
        raise AssertionError("response does not match schema/response.schema.json:\n  " +
                             "\n  ".join(problems) + "\n" + data.decode("utf-8", "replace"))
    if exit_code is not None and not (obj["status"] == "ready" and obj["command"] == "run"):
        expected = STATUS_EXIT_CODES[obj["status"]]
        if exit_code != expected:
            raise AssertionError("status %s exits with %d, not %d" % (obj["status"], expected, exit_code))
    return obj


def check_responses(rc, out, err):
    """The one place every launcher run of the tests passes through: each
    stream that holds a response is held to the schema."""
    for data in (out, err):
        if isinstance(data, bytes) and looks_like_response(data):
            load_response(data, rc)


def native(path):
    """A host path as the launcher sees it. Under Wine the host's root is the
    drive Z:, so /tmp/x is Z:\\tmp\\x; relative paths only change their
    separators. Elsewhere the path is unchanged."""
    if not WINDOWS:
        return path
    if path.startswith("/"):
        return "Z:" + path.replace("/", "\\")
    return path.replace("/", "\\")


def zip_url(version=SKILL_VERSION, platform=PLATFORM):
    return f"https://{HOST}/Skills/corvane/runtime/{version}/{platform}/runtime.zip"


def skill_zip_url(version=SKILL_VERSION):
    return f"https://{HOST}/Skills/corvane/corvane-{version}.zip"


# ---------------------------------------------------------------------------
# An encoder of the output form written from its rules, independent of the
# launcher's own writer.

def _quote(text):
    if isinstance(text, str):
        data = text.encode("utf-8", "surrogateescape")
    else:
        data = text
    out = ['"']
    i = 0
    while i < len(data):
        b = data[i]
        width = _utf8_width(data, i)
        if width == 0:
            out.append("\\ufffd")
            i += 1
            continue
        ch = data[i:i + width].decode("utf-8")
        i += width
        simple = {'"': '\\"', "\\": "\\\\", "\b": "\\b", "\t": "\\t", "\n": "\\n", "\f": "\\f",
                  "\r": "\\r", "<": "\\u003c", ">": "\\u003e", "&": "\\u0026",
                  "\u2028": "\\u2028", "\u2029": "\\u2029"}
        if ch in simple:
            out.append(simple[ch])
        elif ord(ch) < 0x20:
            out.append("\\u%04x" % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def _utf8_width(data, i):
    """Width of the valid UTF-8 sequence at i, or 0 when the byte is invalid."""
    for width in (1, 2, 3, 4):
        chunk = data[i:i + width]
        if len(chunk) < width:
            return 0
        try:
            chunk.decode("utf-8")
            return width
        except UnicodeDecodeError:
            continue
    return 0


def _value(v):
    if v is None:
        return "null"
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, int):
        return str(v)
    if isinstance(v, (str, bytes)):
        return _quote(v)
    if isinstance(v, list):
        return "[" + ",".join(_value(x) for x in v) + "]"
    if isinstance(v, dict):
        return "{" + ",".join(_quote(k) + ":" + _value(x) for k, x in v.items()) + "}"
    raise TypeError(type(v))


def encode(obj):
    """The response line (bytes, line feed included) for an ordered dict."""
    return (_value(obj) + "\n").encode("utf-8", "surrogateescape")


def response(command, status, message, *, missing=(), workspace=None, runtime_root=None,
             runtime_dir=None, runtime_version=SKILL_VERSION, entry_path=None,
             expected_layout=True, preparation=None, next_invocation=None, error=None,
             platform=PLATFORM):
    """A full response as the launcher lays it out (keys in output order)."""
    r = {"schemaVersion": 1, "source": "skill-launcher", "command": command, "status": status,
         "message": message, "skillId": SKILL_ID, "skillVersion": SKILL_VERSION}
    if runtime_version:
        r["runtimeVersion"] = runtime_version
    r["platform"] = platform
    if workspace:
        r["workspace"] = workspace
    if runtime_root:
        r["runtimeRoot"] = runtime_root
    if runtime_dir:
        r["runtimeDir"] = runtime_dir
    if entry_path:
        r["entryPath"] = entry_path
    r["installDocUrl"] = INSTALL_DOC
    items = []
    for item in missing:
        kind, rel, reason = item
        d = {"kind": kind}
        if rel:
            d["relativePath"] = rel
        d["reason"] = reason
        items.append(d)
    r["missingItems"] = items
    if expected_layout:
        r["expectedLayout"] = {"packageManifest": "runtime-package.json",
                               "entry": ENTRY[platform] if expected_layout is True else expected_layout,
                               "requiredFilesSource": "runtime-package.json.requiredFiles"}
    if preparation is not None:
        r["preparation"] = preparation
    if next_invocation:
        r["nextInvocation"] = next_invocation
    r["businessStarted"] = False
    if error is not None:
        r["error"] = {"code": status, "message": message}
    return r


def preparation(plan, root, *, zip=None, skill_zip=None):
    p = {}
    if zip:
        p["zipUrl"] = zip
    if skill_zip:
        p["skillZipUrl"] = skill_zip
    p["suggestedVersionRoot"] = root
    p["actions"] = [{"type": t, "instructions": i} for t, i in plan]
    return p


# ---------------------------------------------------------------------------
# Trees on disk.

def write(path, content=b"", mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if isinstance(content, str):
        content = content.encode("utf-8")
    with open(path, "wb") as f:
        f.write(content)
    os.chmod(path, mode)


def install_launcher(skill_root, launcher=None, subdir="launcher"):
    """Puts a copy of the launcher below the Skill root and returns its path."""
    target_dir = os.path.join(skill_root, subdir) if subdir else skill_root
    os.makedirs(target_dir, exist_ok=True)
    target = os.path.join(target_dir, "skill-launcher" + (".exe" if (launcher or LAUNCHER).endswith(".exe") else ""))
    source = launcher or LAUNCHER
    try:
        os.link(source, target)
    except OSError:
        shutil.copy2(source, target)
    return target


def deep_chain(top, depth):
    """top/d/d/... (`depth` directories) built through directory descriptors,
    so that paths past the system's whole-path limit are no obstacle;
    returns a descriptor of the deepest directory, for the caller to close."""
    os.makedirs(top, exist_ok=True)
    fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    for _ in range(depth):
        os.mkdir("d", dir_fd=fd)
        nxt = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = nxt
    return fd


# The first bytes of a launcher's configuration region, and where its
# project version field lies after them (src/image/region_layout.h).
REGION_MARKER = bytes.fromhex("cdee5827a7205f1f37a2ef4e90a86f4d681630e6af65595bb1c73fd5f9503b81")
REGION_VERSION_AT, REGION_VERSION_SIZE = 64, 32


def with_project_version(launcher, version):
    """The launcher's bytes as a build of another release would carry them."""
    at = launcher.index(REGION_MARKER) + REGION_VERSION_AT
    return launcher[:at] + version.encode().ljust(REGION_VERSION_SIZE, b"\0") + \
        launcher[at + REGION_VERSION_SIZE:]


def manifest(files, *, skill_id=SKILL_ID, version=SKILL_VERSION, platform=PLATFORM, entry=None,
             extra=None):
    m = {"schemaVersion": 1, "launcherProtocolVersion": 1, "skillId": skill_id,
         "runtimeVersion": version, "platform": platform, "entry": entry or ENTRY[PLATFORM],
         "requiredFiles": [{"path": p, "bytes": n, "executable": x} for p, n, x in files]}
    if extra:
        m.update(extra)
    return json.dumps(m, ensure_ascii=False)


def make_runtime(runtime_dir, files=None, *, write_manifest=True, **manifest_args):
    """A runtime directory holding `files` ({relative path: (bytes, executable)})
    and a manifest that lists them; by default just the entry program."""
    if files is None:
        files = {ENTRY[PLATFORM]: (b"#!/bin/sh\necho business \"$@\"\n", True)}
    os.makedirs(runtime_dir, exist_ok=True)
    listed = []
    for rel, (content, executable) in files.items():
        write(os.path.join(runtime_dir, rel), content, 0o755 if executable else 0o644)
        listed.append((rel, len(content), executable))
    if write_manifest:
        write(os.path.join(runtime_dir, "runtime-package.json"), manifest(listed, **manifest_args))
    return runtime_dir


class LauncherTest(unittest.TestCase):
    """A fresh temporary directory per test with a Skill root holding SKILL.md
    and a copy of the launcher."""

    launcher_binary = None

    def setUp(self):
        if not (self.launcher_binary or LAUNCHER):
            self.skipTest("SL_LAUNCHER is not set; run through ctest")
        self.tmp = os.path.realpath(tempfile.mkdtemp(prefix="sl-e2e-"))
        self.addCleanup(self._remove_tmp)
        self.skill = os.path.join(self.tmp, "skill")
        write(os.path.join(self.skill, "SKILL.md"), SKILL_MD)
        self.launcher = install_launcher(self.skill, self.launcher_binary)
        self.workspace = os.path.join(self.tmp, "work")
        os.makedirs(self.workspace)
        self.cache = os.path.join(self.workspace, ".skill-runtime")

    def _remove_tmp(self):
        # rm copes with trees deeper than Python's recursion limit.
        subprocess.run(["chmod", "-R", "u+rwx", self.tmp], stderr=subprocess.DEVNULL)
        subprocess.run(["rm", "-rf", self.tmp])

    def invoke(self, *args, cwd=None, env=None, stdin=subprocess.DEVNULL, launcher=None,
               preexec_fn=None, timeout=60, **kw):
        cmd = EMULATOR + [launcher or self.launcher] + list(args)
        p = subprocess.run(cmd, cwd=cwd or self.workspace, env=env, stdin=stdin,
                           stdout=kw.pop("stdout", subprocess.PIPE), stderr=kw.pop("stderr", subprocess.PIPE),
                           timeout=timeout, preexec_fn=preexec_fn, **kw)
        check_responses(p.returncode, p.stdout, p.stderr)
        return p.returncode, p.stdout, p.stderr

    def suggested_root(self, version=SKILL_VERSION, platform=PLATFORM, cache=None):
        return native(os.path.join(cache or self.cache, SKILL_ID, version, platform))

    def assertAnswer(self, result, code, expected, stream="stdout"):
        """Exact bytes on the chosen stream, nothing on the other one."""
        rc, out, err = result
        line = encode(expected)
        # The expectation itself must be a valid response too.
        problems = schema_errors(RESPONSE_SCHEMA, json.loads(line))
        self.assertEqual(problems, [], "expected response breaks the schema")
        got, other = (out, err) if stream == "stdout" else (err, out)
        self.assertEqual(got.decode("utf-8", "replace"), line.decode("utf-8", "replace"))
        self.assertEqual(got, line)
        self.assertEqual(other, b"")
        self.assertEqual(rc, code)


# ---------------------------------------------------------------------------
# The launchers the build makes beside its own (variants.py).

def variant(name):
    """Path of the launcher the build made with the inputs of variant NAME."""
    if not BUILD_DIR:
        raise unittest.SkipTest("SL_BUILD_DIR is not set; run through ctest")
    path = os.path.join(BUILD_DIR, "variants", name, os.path.basename(LAUNCHER))
    if not os.path.exists(path):
        # Made by every build with its tests: a missing one is a fault, not
        # a reason to skip.
        raise AssertionError("%s is not built: build the whole build directory "
                             "(target skill-launcher-variants)" % path)
    return path


def preset_build(preset):
    """The build directory of another preset (the directory of every preset's
    build is SL_PRESET_BUILDS, set by tools/test; default: build/ of the
    checkout)."""
    root = os.environ.get("SL_PRESET_BUILDS") or os.path.join(SOURCE_DIR, "build")
    return os.path.join(root, preset)


def variant_input(name, suffix=".json"):
    """The input file the build made variant NAME with (its configuration)."""
    return os.path.join(BUILD_DIR, "variants", name + suffix)


def cannot_run_as_nobody(program):
    """Why PROGRAM can't be run as uid 65534 here (a reason to skip with), or
    None. Only root can drop to another user, and that user must be able to
    reach the program: a checkout in a directory closed to others (mktemp -d
    makes one) keeps it out."""
    if os.geteuid() != 0 or shutil.which("setpriv") is None:
        return "needs root to run %s as uid 65534" % os.path.basename(program)
    directory = os.path.dirname(os.path.abspath(program))
    while True:
        if not os.stat(directory).st_mode & stat.S_IXOTH:
            return ("uid 65534 can't reach %s: %s is closed to other users"
                    % (os.path.basename(program), directory))
        parent = os.path.dirname(directory)
        if parent == directory:
            return None
        directory = parent


def as_nobody():
    """preexec_fn that runs the child as uid/gid 65534."""
    def drop():
        os.setgroups([])
        os.setresgid(65534, 65534, 65534)
        os.setresuid(65534, 65534, 65534)
    return drop
