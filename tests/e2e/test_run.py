"""`run` end to end: real business programs (small shell scripts)."""

import json
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

import harness as h

ENTRY = h.ENTRY[h.PLATFORM]


@unittest.skipIf(h.PLATFORM.startswith("windows-"), "the business programs here are POSIX shell scripts")
class RunTest(h.LauncherTest):
    def setUp(self):
        super().setUp()
        self.rt = os.path.join(self.tmp, "rt")

    def business(self, script):
        h.make_runtime(self.rt, {ENTRY: (("#!/bin/sh\n" + script).encode(), True)})

    def run_args(self, *business):
        return ["run", "--workspace", self.workspace, "--runtime-dir", self.rt, "--"] + list(business)

    def test_exit_code_and_output_are_the_childs(self):
        for code in (0, 3, 255):
            with self.subTest(code=code):
                self.business(f"echo out; echo err >&2; exit {code}\n")
                self.assertEqual(self.invoke(*self.run_args()), (code, b"out\n", b"err\n"))

    def test_killed_child_gives_1(self):
        self.business("kill -9 $$\n")
        self.assertEqual(self.invoke(*self.run_args())[0], 1)

    def test_arguments_working_directory_and_environment(self):
        # The shell may reorder its own variables: read the block it was given.
        self.business('printf "%s\\n" "$0" "$#" "$@"; pwd; tr "\\\\0" "\\\\n" < /proc/$$/environ\n')
        env = dict(os.environ, skill_runtime_root="caller", SKILL_PACKAGE_ROOTS="kept",
                   Skill_Workspace_Root="caller")
        rc, out, err = self.invoke(*self.run_args("--workspace", "", "a b", "--", "业务"), env=env)
        self.assertEqual((rc, err), (0, b""))
        lines = out.decode().split("\n")
        entry = os.path.join(self.rt, ENTRY)
        self.assertEqual(lines[:8], [entry, "5", "--workspace", "", "a b", "--", "业务", self.workspace])
        variables = [line for line in lines[8:] if line]
        self.assertIn("SKILL_PACKAGE_ROOTS=kept", variables)
        self.assertNotIn("skill_runtime_root=caller", variables)
        self.assertNotIn("Skill_Workspace_Root=caller", variables)
        skill_vars = [v for v in variables if v.upper().startswith(("SKILL_PACKAGE_ROOT=", "SKILL_RUNTIME_ROOT=", "SKILL_WORKSPACE_ROOT="))]
        self.assertEqual(skill_vars, ["SKILL_PACKAGE_ROOT=" + self.skill, "SKILL_RUNTIME_ROOT=" + self.rt,
                                      "SKILL_WORKSPACE_ROOT=" + self.workspace])

    def test_no_business_arguments(self):
        self.business('echo "$#"\n')
        self.assertEqual(self.invoke(*self.run_args()), (0, b"0\n", b""))

    def ready_for_run(self):
        rc, out, _ = self.invoke("check", "--workspace", self.workspace, "--runtime-dir", self.rt)
        self.assertEqual(rc, 0, out)
        return json.loads(out)

    def test_start_failures(self):
        self.business("exit 0\n")
        # An interpreter that does not exist: the system refuses to start it.
        h.write(os.path.join(self.rt, ENTRY), b"#!/nonexistent/sh\n", 0o755)
        h.make_runtime(self.rt, {ENTRY: (b"#!/nonexistent/x\n", True)})
        ready = self.ready_for_run()
        entry = ready["entryPath"]
        expected = dict(ready, status="spawn_failed")
        expected.pop("nextInvocation")
        expected["command"] = "run"
        message = ("业务程序未启动：exec " + entry + ": no such file or directory "
                   "(the program, or the interpreter its first line names)")
        expected.update(message=message, error={"code": "spawn_failed", "message": message})
        self.assertEqual(self.invoke(*self.run_args("x")), (27, b"", h.encode(expected)))

        # A workspace that does not exist.
        h.make_runtime(self.rt, {ENTRY: (b"#!/bin/sh\nexit 0\n", True)})
        missing = os.path.join(self.tmp, "no-workspace")
        rc, out, err = self.invoke("run", "--workspace", missing, "--runtime-dir", self.rt, "--")
        self.assertEqual((rc, out), (27, b""))
        answer = json.loads(err)
        self.assertEqual(answer["message"], "业务程序未启动：chdir " + missing + ": no such file or directory")
        self.assertEqual(answer["workspace"], missing)
        self.assertNotIn("nextInvocation", answer)

    def test_signals_are_forwarded_while_the_child_runs(self):
        ready_file = os.path.join(self.tmp, "started")
        for sig, code in ((signal.SIGTERM, 7), (signal.SIGINT, 8)):
            with self.subTest(signal=sig.name):
                if os.path.exists(ready_file):
                    os.remove(ready_file)
                self.business(f'trap "exit 7" TERM\ntrap "exit 8" INT\ntouch {ready_file}\n'
                              'while :; do sleep 0.05; done\n')
                p = subprocess.Popen(h.EMULATOR + [self.launcher] + self.run_args(), cwd=self.workspace,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                deadline = time.monotonic() + 30
                while not os.path.exists(ready_file) and time.monotonic() < deadline:
                    time.sleep(0.02)
                p.send_signal(sig)
                out, err = p.communicate(timeout=60)
                self.assertEqual((p.returncode, out, err), (code, b"", b""))

    def test_child_gets_the_signal_state_the_launcher_was_given(self):
        if not os.path.exists("/proc/self/status"):
            self.skipTest("needs /proc")
        if h.EMULATOR:
            self.skipTest("qemu-user keeps the emulated program's ignored signals to itself, so "
                          "they do not reach a native child")
        # The business program is grep itself: a shell would change its own mask.
        with open(shutil.which("grep"), "rb") as f:
            h.make_runtime(self.rt, {ENTRY: (f.read(), True)})
        entry = os.path.join(self.rt, ENTRY)
        args = ["-E", "^Sig(Blk|Ign)", "/proc/self/status"]

        def given_state():
            # Some blocked and ignored signals of the caller's own.
            signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGUSR1})
            signal.signal(signal.SIGUSR2, signal.SIG_IGN)
            signal.signal(signal.SIGPIPE, signal.SIG_DFL)

        direct = subprocess.run([entry] + args, stdout=subprocess.PIPE, preexec_fn=given_state).stdout
        rc, through, err = self.invoke(*self.run_args(*args), preexec_fn=given_state)
        self.assertEqual((rc, err), (0, b""))
        self.assertEqual(through, direct)
        self.assertIn(b"SigBlk", direct)



# A business program that counts the SIGINT and SIGTERM deliveries it gets.
# It keeps both blocked and waits for them to be pending. It writes its pid
# to PIDFILE once ready and creates PIDFILE.got at its first delivery; one
# second after that it prints the counts and exits with 0. Without any
# delivery it prints them after 30 seconds and ends with 9.
COUNTING_CHILD = """#!{python}
import os, signal, sys, time
watched = {{signal.SIGINT, signal.SIGTERM}}
signal.pthread_sigmask(signal.SIG_BLOCK, watched)
with open({pidfile!r} + ".tmp", "w") as f:
    f.write(str(os.getpid()))
os.rename({pidfile!r} + ".tmp", {pidfile!r})
got = []
end = time.monotonic() + 30
while time.monotonic() < end:
    info = signal.sigtimedwait(watched, max(0, end - time.monotonic()))
    if info is not None:
        got.append(info.si_signo)
        if len(got) == 1:
            end = time.monotonic() + 1
            open({pidfile!r} + ".got", "w").close()
print("INT=%d TERM=%d" % (got.count(signal.SIGINT), got.count(signal.SIGTERM)), flush=True)
sys.exit(0 if got else 9)
"""


def _state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def _pid_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie is gone for every purpose here.
    try:
        return _state(pid) != "Z"
    except OSError:
        return True


@unittest.skipIf(h.PLATFORM.startswith("windows-"), "POSIX signals")
@unittest.skipIf(h.EMULATOR, "qemu-user forwards the signals of the emulated program itself")
class SignalDeliveryTest(h.LauncherTest):
    """Each interrupt or terminate reaches the business program once, however
    it was sent, and the business program never outlives the launcher."""

    def setUp(self):
        super().setUp()
        self.rt = os.path.join(self.tmp, "rt")
        self.pidfile = os.path.join(self.tmp, "child.pid")
        script = COUNTING_CHILD.format(python=sys.executable, pidfile=self.pidfile)
        h.make_runtime(self.rt, {ENTRY: (script.encode(), True)})
        self.args = [self.launcher, "run", "--workspace", self.workspace, "--runtime-dir", self.rt, "--"]

    def reset(self):
        for name in (self.pidfile, self.pidfile + ".got"):
            if os.path.exists(name):
                os.remove(name)

    def sent_to_the_group(self, launcher_pid, send, waitpid=True):
        """Sends to the launcher's group with the launcher stopped, and lets
        it go on only once the business program has taken its own copy: a
        copy passed on after that counts again instead of merging with the
        pending one, whatever the machine's load."""
        os.kill(launcher_pid, signal.SIGSTOP)
        if waitpid:
            os.waitpid(launcher_pid, os.WUNTRACED)
        else:
            while _state(launcher_pid) != "T":
                time.sleep(0.01)
        send()
        deadline = time.monotonic() + 30
        while not os.path.exists(self.pidfile + ".got") and time.monotonic() < deadline:
            time.sleep(0.01)
        os.kill(launcher_pid, signal.SIGCONT)

    def wait_for_child(self, p=None):
        deadline = time.monotonic() + 30
        while not os.path.exists(self.pidfile):
            if p is not None and p.poll() is not None:
                self.fail("the launcher ended early: %r" % (p.communicate(),))
            self.assertLess(time.monotonic(), deadline, "the business program did not start")
            time.sleep(0.02)
        with open(self.pidfile) as f:
            return int(f.read())

    def start(self, new_group, preexec_fn=None):
        p = subprocess.Popen(self.args, cwd=self.workspace, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             start_new_session=new_group, preexec_fn=preexec_fn)
        def stop():
            if p.poll() is None:
                p.kill()
            p.communicate()
        self.addCleanup(stop)
        return p

    def test_kill_of_the_launcher_and_of_its_group_deliver_once(self):
        cases = [
            # (how, signal, launcher in a group of its own)
            ("pid", signal.SIGTERM, False),
            ("pid", signal.SIGINT, False),
            ("pid", signal.SIGTERM, True),
            ("pid", signal.SIGINT, True),
            ("group", signal.SIGTERM, True),
            ("group", signal.SIGINT, True),
        ]
        for how, sig, new_group in cases:
            with self.subTest(how=how, signal=sig.name, new_group=new_group):
                self.reset()
                p = self.start(new_group)
                self.wait_for_child(p)
                if how == "pid":
                    p.send_signal(sig)
                else:
                    self.sent_to_the_group(p.pid, lambda: os.killpg(p.pid, sig))
                out, err = p.communicate(timeout=60)
                expected = "INT=%d TERM=%d\n" % (sig == signal.SIGINT, sig == signal.SIGTERM)
                self.assertEqual((p.returncode, out.decode(), err), (0, expected, b""))

    def test_terminal_interrupt_delivers_once(self):
        import pty
        pid, master = pty.fork()
        if pid == 0:
            # The launcher leads the terminal's foreground group; the business
            # program stays in it and may read the terminal.
            try:
                os.chdir(self.workspace)
                os.execv(self.launcher, self.args)
            finally:
                os._exit(127)
        self.addCleanup(os.close, master)
        output = b""
        try:
            self.wait_for_child()
            # Waiting for the stop would reap the launcher's stop report,
            # which the launcher's own waitpid below must not miss: look at
            # its state instead.
            self.sent_to_the_group(pid, lambda: os.write(master, b"\x03"), waitpid=False)
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline:
                try:
                    chunk = os.read(master, 1024)
                except OSError:  # EIO: every holder of the terminal is gone
                    break
                if not chunk:
                    break
                output += chunk
        finally:
            _, status = os.waitpid(pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, output)
        self.assertIn(b"INT=1 TERM=0", output)

    def test_interrupt_given_as_ignored_is_not_passed_on(self):
        p = self.start(False, preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_IGN))
        self.wait_for_child(p)
        p.send_signal(signal.SIGINT)
        time.sleep(0.5)
        p.send_signal(signal.SIGTERM)
        out, err = p.communicate(timeout=60)
        self.assertEqual((p.returncode, out, err), (0, b"INT=0 TERM=1\n", b""))

    def test_the_business_program_ends_with_the_launcher(self):
        for sig in (signal.SIGKILL, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=sig.name):
                self.reset()
                p = self.start(True)
                child = self.wait_for_child(p)
                p.send_signal(sig)
                # The caller's read of the launcher's output ends once the
                # launcher is gone: nothing else holds it. A business program
                # that outlived the launcher would hold it until it prints its
                # counts and ends on its own.
                out = p.stdout.read()
                p.wait(timeout=60)
                self.assertEqual(p.returncode, -sig)
                self.assertEqual(out, b"")
                deadline = time.monotonic() + 10
                while _pid_alive(child) and time.monotonic() < deadline:
                    time.sleep(0.02)
                self.assertFalse(_pid_alive(child))



# What Wine adds to every Windows process's environment at its start, after
# the entries it was given.
def _added_by_wine(entry):
    return entry.startswith(("WINE", "SystemDrive=", "SystemRoot="))


@unittest.skipUnless(h.PLATFORM.startswith("windows-"), "a Windows launcher's run")
class WindowsRunTest(h.LauncherTest):
    """`run` of a Windows launcher under Wine. The business program is the
    tests' reporting child (tests/support/test_child_win32.cpp); its first
    business argument says what it reports."""

    def setUp(self):
        super().setUp()
        if not h.TEST_CHILD:
            self.skipTest("SL_TEST_CHILD is not set; run through ctest")
        self.rt = os.path.join(self.tmp, "rt")
        with open(h.TEST_CHILD, "rb") as f:
            h.make_runtime(self.rt, {ENTRY: (f.read(), True)})
        self.entry = h.native(os.path.join(self.rt, ENTRY))

    def run_args(self, *business, workspace=None):
        return ["run", "--workspace", h.native(workspace or self.workspace),
                "--runtime-dir", h.native(self.rt), "--"] + list(business)

    def test_exit_code_and_output_are_the_childs(self):
        self.assertEqual(self.invoke(*self.run_args("echo", "out\n", "err\n")), (0, b"out\n", b"err\n"))
        for code in (3, 255):
            with self.subTest(code=code):
                self.assertEqual(self.invoke(*self.run_args("exit", str(code))), (code, b"", b""))

    def test_exit_codes_above_255_pass_unchanged(self):
        # A Linux parent sees only the low byte of Wine's exit status, so a
        # Windows parent (the child in its spawn mode) takes the launcher's
        # exit code whole.
        for code in (256, 1000, 3221225477):
            with self.subTest(code=code):
                rc, out, err = self.invoke("spawn", h.native(self.launcher),
                                           *self.run_args("exit", str(code)), launcher=h.TEST_CHILD)
                self.assertEqual((rc, out, err), (0, b"exit=%d\n" % code, b""))

    def test_arguments_working_directory_and_environment(self):
        business = ["--workspace", "", "a b", "--", "业务", 'say "hi"', "C:\\dir\\", "x\\\"y"]
        rc, out, err = self.invoke(*self.run_args("args", *business))
        self.assertEqual((rc, err), (0, b""))
        self.assertEqual(out.decode().split("\0"), [self.entry, "args"] + business + [""])

        self.assertEqual(self.invoke(*self.run_args("cwd")), (0, h.native(self.workspace).encode(), b""))

        env = dict(os.environ, skill_runtime_root="caller", SKILL_PACKAGE_ROOTS="kept",
                   Skill_Workspace_Root="caller")
        rc, out, err = self.invoke(*self.run_args("env"), env=env)
        self.assertEqual((rc, err), (0, b""))
        variables = [v for v in out.decode().split("\0") if v]
        while variables and _added_by_wine(variables[-1]):
            variables.pop()
        self.assertIn("SKILL_PACKAGE_ROOTS=kept", variables)
        self.assertNotIn("skill_runtime_root=caller", variables)
        self.assertNotIn("Skill_Workspace_Root=caller", variables)
        # The block is sorted by name as Windows requires, one entry each.
        names = [v.split("=", 1)[0] for v in variables if not v.startswith("=")]
        self.assertEqual(names, sorted(names, key=str.upper))
        skill_vars = [v for v in variables if v.split("=")[0].upper() in
                      ("SKILL_PACKAGE_ROOT", "SKILL_RUNTIME_ROOT", "SKILL_WORKSPACE_ROOT")]
        self.assertEqual(skill_vars, ["SKILL_PACKAGE_ROOT=" + h.native(self.skill),
                                      "SKILL_RUNTIME_ROOT=" + h.native(self.rt),
                                      "SKILL_WORKSPACE_ROOT=" + h.native(self.workspace)])

    def test_no_business_arguments(self):
        # The child without arguments reports its program name alone.
        self.assertEqual(self.invoke(*self.run_args()), (0, self.entry.encode() + b"\0", b""))

    def test_standard_input_is_handed_over(self):
        rc, out, err = self.invoke(*self.run_args("cat"), input=b"from the caller\n", stdin=None)
        self.assertEqual((rc, out, err), (0, b"from the caller\n", b""))

    def test_start_failures(self):
        # A workspace that does not exist.
        missing = os.path.join(self.tmp, "no-workspace")
        rc, out, err = self.invoke(*self.run_args("exit", "0", workspace=missing))
        self.assertEqual((rc, out), (27, b""))
        answer = json.loads(err)
        prefix = "业务程序未启动：chdir " + h.native(missing) + ": "
        self.assertTrue(answer["message"].startswith(prefix), answer["message"])
        self.assertEqual(answer["error"], {"code": "spawn_failed", "message": answer["message"]})
        self.assertEqual(answer["workspace"], h.native(missing))
        self.assertNotIn("nextInvocation", answer)

        # An entry that is no program: the answer is the ready one, failed.
        h.make_runtime(self.rt, {ENTRY: (b"not a program", True)})
        rc, out, _ = self.invoke("check", "--workspace", h.native(self.workspace),
                                 "--runtime-dir", h.native(self.rt))
        self.assertEqual(rc, 0, out)
        ready = json.loads(out)
        rc, out, err = self.invoke(*self.run_args("x"))
        self.assertEqual((rc, out), (27, b""))
        answer = json.loads(err)
        self.assertTrue(answer["message"].startswith("业务程序未启动：exec " + self.entry + ": "),
                        answer["message"])
        expected = dict(ready, command="run", status="spawn_failed", message=answer["message"],
                        error={"code": "spawn_failed", "message": answer["message"]})
        expected.pop("nextInvocation")
        self.assertEqual(err, h.encode(expected))

    def test_terminating_the_launcher_ends_the_business_program(self):
        # The tests' child starts the launcher, waits for the business program
        # (the child again, lingering) to start and ends the launcher with
        # TerminateProcess; a business program that outlived it would leave
        # a file behind three seconds after its start.
        rc, out, err = self.invoke("terminate", h.native(os.path.join(self.tmp, "started")),
                                   h.native(self.launcher), *self.run_args("linger", h.native(self.tmp)),
                                   launcher=h.TEST_CHILD)
        self.assertEqual((rc, out, err), (0, b"terminated\n", b""))
        time.sleep(5)
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "survived")))

    def test_batch_entry_runs_no_argument_as_a_command(self):
        # A .cmd entry that hands its arguments to the reporting child.
        entry = "bin/run.cmd"
        with open(h.TEST_CHILD, "rb") as f:
            child = f.read()
        script = b'@"%~dp0child.exe" args %*\r\n'
        self.rt = os.path.join(self.tmp, "rt-cmd")
        h.make_runtime(self.rt, {entry: (script, True), "bin/child.exe": (child, True)}, entry=entry)
        # A launcher built with that entry (variants.py).
        variant = h.variant("run-cmd-entry")
        launcher = h.install_launcher(self.skill, variant, subdir="cmd-launcher")
        business = ['"&echo INJECTED>pwned.txt&rem ', "&echo INJECTED>pwned2.txt",
                    'a"&echo INJECTED>pwned3.txt&"b', "|", "^", "say \"hi\"", "", "a b"]
        rc, out, err = self.invoke(*self.run_args(*business), launcher=launcher)
        self.assertEqual((rc, err), (0, b""), err.decode())
        self.assertEqual(out.decode().split("\0")[1:], ["args"] + business + [""])
        for name in ("pwned.txt", "pwned2.txt", "pwned3.txt"):
            self.assertFalse(os.path.exists(os.path.join(self.workspace, name)), name)

        # An argument that can't be passed refuses the start.
        rc, out, err = self.invoke(*self.run_args("ok", "two\nlines"), launcher=launcher)
        self.assertEqual((rc, out), (27, b""))
        self.assertTrue(json.loads(err)["message"].endswith(
            ": argument 2 can't be given to a batch file through cmd.exe: it holds a line break"), err)

    @unittest.skip("Windows can't deliver interrupt or terminate to another process; Ctrl+C "
                   "reaches the whole console and the launcher only keeps it from ending itself")
    def test_signals_are_forwarded_while_the_child_runs(self):
        pass


if __name__ == "__main__":
    unittest.main()
