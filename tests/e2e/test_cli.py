"""Start-up, command line and output streams of the built launcher."""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import unittest

import harness as h


def arg_error(message, *, command="", workspace=None, runtime_root=None, runtime_dir=None,
              runtime_version=None):
    return h.response(command, "invalid_arguments", message, workspace=workspace,
                      runtime_root=runtime_root, runtime_dir=runtime_dir,
                      runtime_version=runtime_version, expected_layout=False, error=True)


class CommandLineTest(h.LauncherTest):
    def test_rejected_command_lines(self):
        ws, cache = h.native(self.workspace), h.native(self.cache)
        bad = "启动器参数无效："
        cases = [
            # (arguments, stream, expected response)
            ([], "stderr", arg_error("仅支持 check 和 run 命令")),
            (["Check"], "stderr", arg_error("仅支持 check 和 run 命令")),
            (["CHECK", "--workspace", "/x"], "stderr", arg_error("仅支持 check 和 run 命令")),
            (["check", "--workspace", "C:\\w\\sub\\..", "--bogus"], "stdout",
             arg_error(bad + "flag provided but not defined: -bogus", command="check",
                       workspace="C:\\w\\sub\\..")),
            (["check", "--help"], "stdout", arg_error(bad + "flag: help requested", command="check")),
            (["check", "-h"], "stdout", arg_error(bad + "flag: help requested", command="check")),
            (["check", "--reinstall=maybe"], "stdout",
             arg_error(bad + 'invalid boolean value "maybe" for -reinstall: parse error',
                       command="check")),
            (["check", "---x"], "stdout", arg_error(bad + "bad flag syntax: ---x", command="check")),
            (["run", "--reinstall", "--runtime-dir", "/rt", "--", "a"], "stderr",
             arg_error(bad + "flag provided but not defined: -reinstall", command="run")),
            (["run", "--runtime-dir", "--", "a"], "stderr",
             arg_error(bad + "flag needs an argument: -runtime-dir", command="run")),
            (["check", "--"], "stdout",
             arg_error("check 不接受业务参数，run 的业务参数必须放在 -- 后", command="check")),
            (["run", "--runtime-dir", "/rt", "a", "--", "b"], "stderr",
             arg_error("check 不接受业务参数，run 的业务参数必须放在 -- 后", command="run",
                       runtime_dir="/rt")),
            (["run", "--runtime-dir=", "--", "a"], "stderr",
             arg_error("run 必须提供 runtime-dir 和 -- 分隔符", command="run")),
            (["run", "--", "a"], "stderr",
             arg_error("run 必须提供 runtime-dir 和 -- 分隔符", command="run")),
            (["check", "--workspace", "rel"], "stdout",
             arg_error("workspace、cache-dir 和 runtime-dir 必须使用绝对路径", command="check",
                       workspace="rel", runtime_root=h.native("rel/.skill-runtime"))),
            (["check", "--runtime-dir", "rt/"], "stdout",
             arg_error("workspace、cache-dir 和 runtime-dir 必须使用绝对路径", command="check",
                       workspace=ws, runtime_root=cache, runtime_dir="rt/")),
            (["check", "--workspace", ws + "/x/../y/", "--target-version", "1.0"], "stdout",
             arg_error("target-version 必须是有效 SemVer", command="check",
                       workspace=h.native(self.workspace + "/y"),
                       runtime_root=h.native(self.workspace + "/y/.skill-runtime"),
                       runtime_version="1.0")),
        ]
        for args, stream, expected in cases:
            with self.subTest(args=args):
                self.assertAnswer(self.invoke(*args), 28, expected, stream)

    def test_valid_command_line_is_not_ready_without_runtime(self):
        # check alone: workspace from the current directory, the cache below it.
        expected = h.response(
            "check", "prepare_required", h.PREPARE_MESSAGE, workspace=h.native(self.workspace),
            runtime_root=h.native(self.cache),
            missing=[("runtime_directory", "", "未指定已准备的独立解压目录")],
            preparation=h.preparation(h.RUNTIME_PLAN, self.suggested_root(), zip=h.zip_url()))
        self.assertAnswer(self.invoke("check"), 20, expected)
        self.assertAnswer(self.invoke("check", "--target-version=0.1.9", "--target-version="), 20,
                          expected)

    def test_run_answer_goes_to_stderr(self):
        rt = h.native(os.path.join(self.tmp, "missing-runtime"))
        expected = h.response(
            "run", "prepare_required", h.PREPARE_MESSAGE, workspace=h.native(self.workspace),
            runtime_root=h.native(self.cache), runtime_dir=rt,
            missing=[("runtime_directory", "", "所给运行时目录不存在")],
            preparation=h.preparation(h.RUNTIME_PLAN, self.suggested_root(), zip=h.zip_url()))
        self.assertAnswer(self.invoke("run", "--runtime-dir", rt, "--", "x"), 20, expected, "stderr")


class OutputStreamTest(h.LauncherTest):
    def test_closed_or_broken_stdout_keeps_the_exit_code(self):
        # Standard output closed outright.
        rc, _, err = self.invoke("check", pass_fds=(), stdout=subprocess.DEVNULL,
                                 preexec_fn=lambda: os.close(1))
        self.assertEqual((rc, err), (20, b""))
        # A pipe whose reader is gone: no death by SIGPIPE.
        r, w = os.pipe()
        os.close(r)
        try:
            p = subprocess.run(h.EMULATOR + [self.launcher, "check"], cwd=self.workspace,
                               stdin=subprocess.DEVNULL, stdout=w, stderr=subprocess.PIPE, timeout=60)
        finally:
            os.close(w)
        self.assertEqual((p.returncode, p.stderr), (20, b""))

    def test_output_is_one_line_in_the_exact_form(self):
        rc, out, _ = self.invoke("check", "--workspace", h.native(self.workspace + "/a&b<c>"))
        self.assertEqual(rc, 20)
        self.assertEqual(out.count(b"\n"), 1)
        self.assertTrue(out.endswith(b"}\n"))
        self.assertIn(b"a\\u0026b\\u003cc\\u003e", out)
        self.assertEqual(h.encode(json.loads(out)), out)


class StartupTest(unittest.TestCase):
    """Launchers built with unusable embedded configurations (variants.py)."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="sl-startup-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def run_launcher(self, launcher, *args):
        skill = tempfile.mkdtemp(dir=self.tmp)
        h.write(os.path.join(skill, "SKILL.md"), h.SKILL_MD)
        exe = h.install_launcher(skill, launcher)
        p = subprocess.run(h.EMULATOR + [exe] + list(args), stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        h.check_responses(p.returncode, p.stdout, p.stderr)
        return p.returncode, p.stdout, p.stderr

    def startup_answer(self, command, message):
        return {"schemaVersion": 1, "source": "skill-launcher", "command": command,
                "status": "manifest_invalid", "message": message, "missingItems": None,
                "businessStarted": False, "error": {"code": "manifest_invalid", "message": message}}

    def test_stream_and_command_follow_the_first_argument(self):
        bad_base64 = h.variant("bad-base64")
        rc, out, err = self.run_launcher(bad_base64, "check", "--bogus")
        self.assertEqual((rc, err), (22, b""))
        message = json.loads(out)["message"]
        self.assertTrue(message.startswith("内置配置不是有效的 base64："), message)
        self.assertGreater(len(message), len("内置配置不是有效的 base64："))
        self.assertEqual(out, h.encode(self.startup_answer("check", message)))
        for args, command in ((["run", "--bogus"], "run"), (["Check"], ""), ([], ""),
                              (["other", "check"], "")):
            with self.subTest(args=args):
                rc, out, err = self.run_launcher(bad_base64, *args)
                self.assertEqual((rc, out), (22, b""))
                self.assertEqual(err, h.encode(self.startup_answer(command, message)))

    def test_second_json_value_is_refused(self):
        rc, out, _ = self.run_launcher(h.variant("two-json-values"), "check")
        self.assertEqual(rc, 22)
        self.assertEqual(out, h.encode(self.startup_answer("check", "内置配置无效：JSON 必须只包含一个对象")))

    def test_validation_failures_at_start(self):
        cases = [
            ("schema-version-2", "内置配置协议版本不受支持"),
            ("skill-id-not-lowercase", "内置 Skill 身份或版本无效"),
            ("install-doc-not-https", "安装文档地址无效：地址必须是不含凭据、查询或片段的 HTTPS URL"),
            ("archive-url-unknown-field", "归档地址无效：地址包含未解析模板或非法字符"),
            ("no-platforms", "内置配置没有平台入口"),
            ("entry-climbs-out", "平台入口无效：linux-amd64"),
        ]
        for name, message in cases:
            with self.subTest(variant=name):
                rc, out, err = self.run_launcher(h.variant(name), "run")
                self.assertEqual((rc, out), (22, b""))
                self.assertEqual(err, h.encode(self.startup_answer("run", message)))


class LauncherErrorTest(h.LauncherTest):
    def test_no_executable_path(self):
        # Without /proc the launcher cannot find itself.
        if h.WINDOWS:
            self.skipTest("a Windows process always has its module's path; nothing outside "
                          "can take it away")
        if h.EMULATOR:
            self.skipTest("an emulator answers /proc/self/exe itself")
        if h.SANITIZED:
            self.skipTest("without /proc the sanitizer runtime can read neither its options nor "
                          "the threads to scan: LeakSanitizer fails at exit with code 1")
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("needs root and unshare to hide /proc")
        probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if probe.returncode != 0:
            self.skipTest("mount namespaces are not available here")
        script = 'umount -l /proc && exec "$0" check --workspace /w'
        p = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", script,
                            self.launcher], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=60)
        h.check_responses(p.returncode, p.stdout, p.stderr)
        expected = ('{"schemaVersion":1,"source":"skill-launcher","command":"","status":"launcher_error",'
                    '"message":"无法定位启动器","missingItems":null,"businessStarted":false,'
                    '"error":{"code":"launcher_error","message":"无法定位启动器"}}\n').encode()
        self.assertEqual((p.returncode, p.stdout, p.stderr), (29, b"", expected))


if __name__ == "__main__":
    unittest.main()
