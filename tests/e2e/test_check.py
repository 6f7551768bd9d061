"""`check` end to end on real Skill packages and runtime directories."""

import json
import os
import socket
import subprocess
import unittest

import harness as h

KIT = os.environ.get("SL_KIT", "")

ENTRY = h.ENTRY[h.PLATFORM]
SCRIPT = b"#!/bin/sh\necho hi\n"
MISMATCH = "运行时包与本次目标不匹配，需要正确的完整包"
UNEXPECTED = "受管运行资源目录中发现未声明的旧文件，请将正确完整运行包准备到新的干净运行目录，不清空已安装 Skill"
IDENTITY = "SKILL.md 必须包含唯一且匹配当前 Skill 和目标版本的 name/version；请完整重装，不得伪改版本或仅替换启动器"
LEGACY = "轻量 Skill 根存在旧运行内容，请按完整清理重建步骤处理，不能覆盖合并或保留旧运行资源"


class CheckAnswers(h.LauncherTest):
    """A runtime directory beside the Skill root, `check` of both, and the
    answers expected."""

    def setUp(self):
        super().setUp()
        self.rt = os.path.join(self.tmp, "rt")

    def runtime(self, files=None, **kw):
        if files is None:
            files = {ENTRY: (SCRIPT, True), "assets/a.txt": (b"abc", False)}
        return h.make_runtime(self.rt, files, **kw)

    def check(self, *extra, runtime=True):
        args = ["check", "--workspace", h.native(self.workspace)]
        if runtime:
            args += ["--runtime-dir", h.native(self.rt)]
        result = self.invoke(*(args + list(extra)))
        self.lint_agrees(result, extra, runtime)
        return result

    def lint_agrees(self, result, extra, runtime):
        """The kit's lint, on the same Skill root and runtime directory,
        reports whatever the check reported: every missing item (kind and
        path) and the status a failure ended with."""
        if not KIT or h.WINDOWS or h.EMULATOR or self.launcher_binary:
            return
        config = os.path.join(self.tmp, "lint-config.json")
        if not os.path.exists(config):
            with open(config, "w") as f:
                json.dump(h.shipped_config(), f)
        args = [KIT, "lint", self.skill, "--config", config, "--platform", h.PLATFORM, "--json"]
        if runtime:
            args += ["--runtime-dir", self.rt]
        p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertIn(p.returncode, (0, 1), p.stderr)
        lint = json.loads(p.stdout)
        answer = json.loads(result[1])
        if answer["status"] == "ready":
            self.assertEqual(p.returncode, 0, lint)
            self.assertTrue(lint["ready"])
            return
        # Asked for by the command line, not found in the trees.
        not_findings = {"skill_reinstall_requested", "skill_package_version"}
        items = [i for i in answer["missingItems"] or [] if i["kind"] not in not_findings]
        if answer["status"] == "prepare_required" and not items:
            return
        self.assertEqual(p.returncode, 1)
        found = [(f["missingItemKind"], f["path"]) for f in lint["findings"]]
        for item in items:
            path = item.get("relativePath", "")
            self.assertTrue(any(kind == item["kind"] and (not path or p == path)
                                for kind, p in found), (item, lint["findings"]))
        if answer["status"] != "prepare_required":
            self.assertIn(answer["status"], [f["status"] for f in lint["findings"]])

    def answer(self, status, message=None, *, plan=None, missing=(), zip=True, skill_zip=False,
               version=h.SKILL_VERSION, error=False, runtime=True, **kw):
        prep = None
        if plan is not None:
            prep = h.preparation(plan, self.suggested_root(version),
                                 zip=h.zip_url(version) if zip else None,
                                 skill_zip=h.skill_zip_url(version) if skill_zip else None)
        return h.response("check", status, message or h.PREPARE_MESSAGE,
                          workspace=h.native(self.workspace), runtime_root=h.native(self.cache),
                          runtime_dir=h.native(self.rt) if runtime else None,
                          runtime_version=version, missing=missing, preparation=prep,
                          error=True if error else None, **kw)

    def failed(self, status, message, missing=(), **kw):
        return self.answer(status, message, missing=missing, error=True, **kw)


class CheckTest(CheckAnswers):
    # -- the main road -----------------------------------------------------

    def test_ready_and_its_next_invocation(self):
        self.runtime()
        # On Windows the entry's slashes become backslashes.
        expected = self.answer(
            "ready", h.READY_MESSAGE, entry_path=h.native(os.path.join(self.rt, ENTRY)),
            next_invocation=[h.native(self.launcher), "run", "--workspace", h.native(self.workspace),
                             "--cache-dir", h.native(self.cache), "--target-version",
                             h.SKILL_VERSION, "--runtime-dir", h.native(self.rt), "--"])
        self.assertAnswer(self.check(), 0, expected)
        self.assertAnswer(self.check("--target-version", h.SKILL_VERSION), 0, expected)
        # The runtime directory given in an uncleaned form is cleaned (on
        # Windows its separators are made native too).
        self.assertAnswer(self.invoke("check", "--workspace", h.native(self.workspace) + "/.",
                                      "--runtime-dir", h.native(self.rt) + "//x/.."), 0, expected)

    def test_reinstall_on_a_ready_installation(self):
        self.runtime()
        expected = self.answer(
            "prepare_required", plan=h.REINSTALL_PLAN, skill_zip=True,
            entry_path=h.native(os.path.join(self.rt, ENTRY)),
            missing=[("skill_reinstall_requested", "",
                      "用户明确要求完整重装本 Skill；先在清理范围外准备完整材料，再按重装步骤处理")])
        self.assertAnswer(self.check("--reinstall"), 20, expected)

    def test_version_gate_looks_at_nothing_else(self):
        os.remove(os.path.join(self.skill, "SKILL.md"))  # not looked at
        item = ("skill_package_version", "",
                "随包启动器版本与当次目标不一致，需要完整重建本 Skill 后使用新版启动器复查")
        expected = self.answer("prepare_required", plan=h.REINSTALL_PLAN, skill_zip=True,
                               version="1.2.3-rc.1", missing=[item])
        self.assertAnswer(self.check("--target-version", "1.2.3-rc.1"), 20, expected)

    # -- Skill package -------------------------------------------------------

    def test_skill_package_findings_in_order(self):
        h.write(os.path.join(self.skill, "SKILL.md"), "---\nname: corvane\nversion: 0.2.0\n---\n")
        os.makedirs(os.path.join(self.skill, "bin"))
        h.write(os.path.join(self.skill, "runtime-package.json"), "{}")
        os.symlink("/nonexistent", os.path.join(self.skill, "licenses"))
        missing = [("skill_package_metadata", "SKILL.md", IDENTITY),
                   ("legacy_skill_content", "bin", LEGACY),
                   ("legacy_skill_content", "licenses", LEGACY),
                   ("legacy_skill_content", "runtime-package.json", LEGACY)]
        if h.WINDOWS:
            # Wine follows the host's links, and a dangling one is not there.
            del missing[2]
        expected = self.answer("prepare_required", plan=h.REINSTALL_PLAN, skill_zip=True,
                               missing=missing)
        self.assertAnswer(self.check(), 20, expected)

    def test_legacy_names_in_another_letter_case(self):
        os.makedirs(os.path.join(self.skill, "Bin"))
        h.write(os.path.join(self.skill, "Runtime-Package.JSON"), "{}")
        if not self.case_insensitive():
            self.skipTest("the launcher's view of this file system tells letter case apart")
        # Found by the table's name and reported by it.
        expected = self.answer("prepare_required", plan=h.REINSTALL_PLAN, skill_zip=True, missing=[
            ("legacy_skill_content", "bin", LEGACY),
            ("legacy_skill_content", "runtime-package.json", LEGACY)])
        self.assertAnswer(self.check(), 20, expected)

    def case_insensitive(self):
        """Whether the launcher finds a name whatever its letter case: a
        Windows launcher under Wine does on any host file system."""
        if h.WINDOWS:
            return True
        probe = os.path.join(self.tmp, "CaseProbe")
        h.write(probe)
        try:
            return os.path.exists(os.path.join(self.tmp, "caseprobe"))
        finally:
            os.remove(probe)

    def test_no_skill_root(self):
        elsewhere = os.path.join(self.tmp, "loose")
        launcher = h.install_launcher(elsewhere, subdir=None)
        expected = self.answer("prepare_required", plan=h.REINSTALL_PLAN, skill_zip=True, missing=[
            ("skill_package_metadata", "SKILL.md",
             "无法从启动器位置定位完整 Skill，请使用本次完整 Skill 包重建")])
        self.assertAnswer(self.invoke("check", "--workspace", h.native(self.workspace),
                                      "--runtime-dir", h.native(self.rt), launcher=launcher),
                          20, expected)

    # -- runtime directory ---------------------------------------------------

    def test_missing_runtime_directory_and_manifest(self):
        self.assertAnswer(self.check(), 20, self.answer(
            "prepare_required", plan=h.RUNTIME_PLAN,
            missing=[("runtime_directory", "", "所给运行时目录不存在")]))
        self.runtime(write_manifest=False)
        self.assertAnswer(self.check(), 20, self.answer(
            "prepare_required", plan=h.RUNTIME_PLAN,
            missing=[("required_file", "runtime-package.json", "缺少运行时包清单")]))

    def test_runtime_directory_must_be_a_real_directory(self):
        message = "runtime-dir 必须是实际目录，不能是文件或链接"
        if not h.WINDOWS:  # Wine shows a host link to a directory as the directory
            self.runtime()
            os.rename(self.rt, self.rt + ".real")
            os.symlink(self.rt + ".real", self.rt)
            self.assertAnswer(self.check(), 22, self.failed("manifest_invalid", message))
            os.remove(self.rt)
        h.write(self.rt, "file")
        self.assertAnswer(self.check(), 22, self.failed("manifest_invalid", message))

    def test_runtime_directory_below_a_file(self):
        h.write(os.path.join(self.tmp, "plain"), "file")
        self.rt = os.path.join(self.tmp, "plain", "rt")
        if h.WINDOWS:
            # "Path not found" is does-not-exist on Windows.
            self.assertAnswer(self.check(), 20, self.answer(
                "prepare_required", plan=h.RUNTIME_PLAN,
                missing=[("runtime_directory", "", "所给运行时目录不存在")]))
        else:
            self.assertAnswer(self.check(), 23, self.failed("runtime_unreadable", "无法读取所给运行时目录"))

    def test_file_findings_in_list_order(self):
        files = {ENTRY: (SCRIPT, True), "assets/a.txt": (b"abc", False), "assets/b.txt": (b"x", False)}
        self.runtime(files)
        os.remove(os.path.join(self.rt, "assets/a.txt"))
        h.write(os.path.join(self.rt, "assets/b.txt"), b"longer")
        os.chmod(os.path.join(self.rt, ENTRY), 0o644)
        missing = [("executable_permission", ENTRY, "缺少执行位，请由 Agent 按环境允许方式处理"),
                   ("required_file", "assets/a.txt", "缺少必需文件，请准备完整包"),
                   ("file_size", "assets/b.txt", "文件大小与本次包清单不符")]
        if h.WINDOWS:
            del missing[0]  # no execute bits on Windows
        self.assertAnswer(self.check(), 20, self.answer("prepare_required", plan=h.RUNTIME_PLAN,
                                                        missing=missing))

    @unittest.skipIf(h.WINDOWS, "Windows files have no execute bits to miss")
    def test_only_permissions_missing(self):
        self.runtime()
        os.chmod(os.path.join(self.rt, ENTRY), 0o644)
        self.assertAnswer(self.check(), 20, self.answer(
            "prepare_required", plan=h.PERMISSION_PLAN, zip=False,
            missing=[("executable_permission", ENTRY, "缺少执行位，请由 Agent 按环境允许方式处理")]))
        os.chmod(os.path.join(self.rt, ENTRY), 0o744)
        self.assertEqual(self.check()[0], 0)

    def test_undeclared_file_in_a_managed_directory(self):
        self.runtime()
        for name in ("bin/.DS_Store", "bin/notes.log", "README.md", "tmp/x.exe", "bin/sub/z.dll",
                     "bin/sub.dll"):
            h.write(os.path.join(self.rt, name), "x")
        self.assertAnswer(self.check(), 20, self.answer(
            "prepare_required", plan=h.RUNTIME_PLAN,
            missing=[("unexpected_file", "bin/sub/z.dll", UNEXPECTED)]))

    def test_listed_path_in_another_letter_case(self):
        # The file is found under its listed name, but the name on disk is
        # not declared: in a managed directory it is an undeclared file.
        self.runtime({ENTRY: (SCRIPT, True), "assets/a.txt": (b"abc", False)})
        h.write(os.path.join(self.rt, "runtime-package.json"), h.manifest(
            [(ENTRY, len(SCRIPT), True), ("assets/A.TXT", 3, False)]))
        if not self.case_insensitive():
            self.skipTest("the launcher's view of this file system tells letter case apart")
        self.assertAnswer(self.check(), 20, self.answer("prepare_required", plan=h.RUNTIME_PLAN, missing=[
            ("unexpected_file", "assets/a.txt", UNEXPECTED)]))

    def test_identity_mismatches_are_listed_and_the_check_goes_on(self):
        self.runtime(skill_id="other", platform="darwin-arm64")
        self.assertAnswer(self.check(), 20, self.answer("prepare_required", plan=h.RUNTIME_PLAN, missing=[
            ("skill_id", "", MISMATCH), ("platform", "", MISMATCH)]))

    def bind_socket(self, path):
        s = socket.socket(socket.AF_UNIX)
        self.addCleanup(s.close)
        s.bind(path)

    def test_links_and_special_files_anywhere_are_refused(self):
        makers = {
            "symlink": lambda p: os.symlink(ENTRY, p),
            "fifo": os.mkfifo,
            "socket": self.bind_socket,
        }
        # Under Wine a host link to a file is that file, and a host socket
        # can't be opened at all; a named pipe is neither a directory nor a
        # file on a disk, as on any system.
        not_under_wine = {"symlink": "Wine shows a host link to a file as the file itself",
                          "socket": "Wine can't open a host socket, so it can't even be looked at"}
        for kind, make in makers.items():
            with self.subTest(kind=kind):
                if h.WINDOWS and kind in not_under_wine:
                    self.skipTest(not_under_wine[kind])
                self.runtime()
                os.makedirs(os.path.join(self.rt, "data"), exist_ok=True)
                path = os.path.join(self.rt, "data", "special")
                if os.path.lexists(path):
                    os.remove(path)
                make(path)
                self.assertAnswer(self.check(), 22, self.failed(
                    "manifest_invalid", "运行目录不能包含链接或特殊文件：data/special"))
                os.remove(path)

    def test_corrupt_manifests(self):
        cases = [
            ("", "运行时包清单格式无效：", False),
            ("null", "运行时包清单缺少有效的协议版本", True),
            ('{"schemaVersion":2,"launcherProtocolVersion":0}', "运行时包清单缺少有效的协议版本", True),
            ("[" * (2 * 1024 * 1024), "运行时包清单格式无效：", False),
            ("x" * (2 * 1024 * 1024 + 1), "运行时包清单过大，请重新准备完整运行包", True),
        ]
        self.runtime()
        for content, reason, exact in cases:
            with self.subTest(reason=reason, size=len(content)):
                h.write(os.path.join(self.rt, "runtime-package.json"), content)
                rc, out, err = self.check()
                self.assertEqual((rc, err), (20, b""))
                got = json.loads(out)
                item = got["missingItems"][-1]
                self.assertEqual((item["kind"], item["relativePath"]), ("runtime_manifest", "runtime-package.json"))
                if exact:
                    self.assertEqual(item["reason"], reason)
                else:
                    self.assertTrue(item["reason"].startswith(reason) and len(item["reason"]) > len(reason))
                self.assertEqual(out, h.encode(self.answer("prepare_required", plan=h.RUNTIME_PLAN,
                                                           missing=[(item["kind"], item["relativePath"], item["reason"])])))

    def test_newer_protocol_asks_for_a_skill_update(self):
        self.runtime(extra={"launcherProtocolVersion": 2})
        self.assertAnswer(self.check(), 31, self.failed(
            "skill_update_required", "运行时要求不受支持的协议，请准备兼容的完整 Skill"))

    def test_unsafe_manifest_paths_keep_earlier_items(self):
        self.runtime(skill_id="other", extra={"requiredFiles": [
            {"path": ENTRY, "bytes": len(SCRIPT), "executable": True},
            {"path": "Assets/A.txt", "bytes": 1, "executable": False},
            {"path": "assets/a.txt", "bytes": 1, "executable": False}]})
        self.assertAnswer(self.check(), 22, self.failed(
            "manifest_invalid", "必需文件路径重复或大小写冲突", missing=[("skill_id", "", MISMATCH)]))

    def test_listed_directory_is_refused(self):
        self.runtime({ENTRY: (SCRIPT, True), "assets/a.txt": (b"abc", False), "gone.txt": (b"", False)})
        os.remove(os.path.join(self.rt, "gone.txt"))
        os.remove(os.path.join(self.rt, "assets/a.txt"))
        os.makedirs(os.path.join(self.rt, "assets/a.txt"))
        self.assertAnswer(self.check(), 22, self.failed(
            "manifest_invalid", "运行时必需文件必须是普通文件"))

class DeepTreeTest(CheckAnswers):
    """A runtime 3,000 directories deep (paths of over 6,000 bytes, past the
    system's whole-path limit) answers as a shallow one does, with at most 64
    descriptors open. (The posix-portable preset runs these on its launcher,
    built with only the POSIX calls every Unix has: what a Mac runs.)"""

    DEPTH = 3000
    DEEP = "bin" + "/d" * DEPTH

    def setUp(self):
        if h.WINDOWS:
            self.skipTest("Windows queries by whole paths, bounded at 32,767 UTF-16 units; Wine "
                          "resolves each of them element by element, so a walk this deep takes "
                          "minutes")
        super().setUp()

    def deep_chain(self):
        """bin/d/d/... built through directory descriptors; returns a
        descriptor of the deepest directory."""
        fd = h.deep_chain(os.path.join(self.rt, "bin"), self.DEPTH)
        self.addCleanup(os.close, fd)
        return fd

    def check_limited(self):
        def limit():
            import resource
            resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))
        return self.invoke("check", "--workspace", self.workspace, "--runtime-dir", self.rt,
                           preexec_fn=limit)

    def test_deep_tree_answers(self):
        """One tree, changed from row to row: each row's answer is exactly a
        shallow tree's with the deep paths in it."""
        deep_file = self.DEEP + "/x.so"
        listed = [(ENTRY, len(SCRIPT), True), (deep_file, 2, False)]
        self.runtime({ENTRY: (SCRIPT, True)}, write_manifest=False)
        bottom = self.deep_chain()

        def write_manifest(files):
            h.write(os.path.join(self.rt, "runtime-package.json"), h.manifest(files))

        def add_file(name):
            out = os.open(name, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=bottom)
            os.write(out, b"xy")
            os.close(out)

        ready = self.answer(
            "ready", h.READY_MESSAGE, entry_path=os.path.join(self.rt, ENTRY),
            next_invocation=[self.launcher, "run", "--workspace", self.workspace,
                             "--cache-dir", self.cache, "--target-version",
                             h.SKILL_VERSION, "--runtime-dir", self.rt, "--"])
        table = [
            ("ready", lambda: (write_manifest(listed), add_file("x.so")), 0, ready),
            ("missing file",
             lambda: write_manifest(listed + [(self.DEEP + "/gone.so", 1, False)]), 20,
             self.answer("prepare_required", plan=h.RUNTIME_PLAN, missing=[
                 ("required_file", self.DEEP + "/gone.so", "缺少必需文件，请准备完整包")])),
            ("undeclared file", lambda: (write_manifest(listed), add_file("old.dll")), 20,
             self.answer("prepare_required", plan=h.RUNTIME_PLAN, missing=[
                 ("unexpected_file", self.DEEP + "/old.dll", UNEXPECTED)])),
            ("link", lambda: os.symlink("x.so", "zz", dir_fd=bottom), 22,
             self.failed("manifest_invalid", "运行目录不能包含链接或特殊文件：" + self.DEEP + "/zz")),
        ]
        for name, change, code, expected in table:
            with self.subTest(name):
                change()
                self.assertAnswer(self.check_limited(), code, expected)


class WindowsKeyTest(h.LauncherTest):
    """A Linux launcher that carries the key windows-amd64 checks no execute bits."""

    @classmethod
    def setUpClass(cls):
        if not h.PLATFORM.startswith("linux-"):
            raise unittest.SkipTest("a Linux launcher that carries another key")
        cls.launcher_binary = h.variant("key-windows")

    def test_no_execute_bits_on_windows(self):
        rt = os.path.join(self.tmp, "rt")
        entry = h.ENTRY["windows-amd64"]
        h.write(os.path.join(rt, entry), b"MZ", 0o644)
        h.write(os.path.join(rt, "runtime-package.json"),
                h.manifest([(entry, 2, True)], platform="windows-amd64", entry=entry))
        rc, out, _ = self.invoke("check", "--workspace", self.workspace, "--runtime-dir", rt)
        self.assertEqual(rc, 0, out)
        self.assertEqual(json.loads(out)["entryPath"], os.path.join(rt, entry))


class RefusedAccessTest(h.LauncherTest):
    """Access refused to an unprivileged caller (the tests run as root)."""

    def setUp(self):
        super().setUp()
        if h.WINDOWS:
            self.skipTest("Wine keeps no access rules of its own and won't run in root's prefix "
                          "as another user")
        os.chmod(self.tmp, 0o755)
        reason = h.cannot_run_as_nobody(self.launcher)
        if reason:
            self.skipTest(reason)
        self.rt = os.path.join(self.tmp, "rt")
        h.make_runtime(self.rt)

    def check_as_nobody(self):
        return self.invoke("check", "--workspace", self.workspace, "--runtime-dir", self.rt,
                           preexec_fn=h.as_nobody())

    def expected(self, message):
        return h.response("check", "runtime_unreadable", message, workspace=self.workspace,
                          runtime_root=self.cache, runtime_dir=self.rt, error=True)

    def test_unreadable_subdirectory(self):
        os.chmod(os.path.join(self.rt, "bin"), 0o000)
        self.assertAnswer(self.check_as_nobody(), 23, self.expected("无法检查运行目录文件类型"))

    def test_unreadable_manifest(self):
        os.chmod(os.path.join(self.rt, "runtime-package.json"), 0o000)
        self.assertAnswer(self.check_as_nobody(), 23, self.expected("无法读取运行时包清单"))

    def test_unsearchable_parent_of_the_runtime_directory(self):
        outer = os.path.join(self.tmp, "outer")
        os.makedirs(outer)
        os.rename(self.rt, os.path.join(outer, "rt"))
        self.rt = os.path.join(outer, "rt")
        os.chmod(outer, 0o600)
        self.assertAnswer(self.check_as_nobody(), 23, self.expected("无法读取所给运行时目录"))


if __name__ == "__main__":
    unittest.main()
