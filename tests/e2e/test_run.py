"""`run` end to end: real business programs (small shell scripts)."""

import collections
import fcntl
import json
import os
import resource
import select
import shlex
import shutil
import signal
import subprocess
import sys
import termios
import threading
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

    def test_no_shell_needed(self):
        """In a container without /bin/sh the run goes on as anywhere: the
        launcher starts no program but the business program."""
        if os.geteuid() != 0 or not shutil.which("unshare") or subprocess.run(
                ["unshare", "-m", "true"], stderr=subprocess.DEVNULL).returncode:
            self.skipTest("needs unshare -m as root, to hide /bin/sh")
        if h.EMULATOR:
            self.skipTest("the emulator lives beside /bin/sh, which this test hides")
        h.make_runtime(self.rt, {ENTRY: (("#!%s\nprint('ran')\nraise SystemExit(3)\n" %
                                          sys.executable).encode(), True)})
        # /bin/sh hidden under an empty file system in a mount namespace of
        # the run's own, then the launcher in the shell's place.
        hide = 'mount -t tmpfs none "$1" && shift && exec "$@"'
        shell_dir = os.path.dirname(os.path.realpath("/bin/sh"))
        r = subprocess.run(["unshare", "-m", "/bin/sh", "-c", hide, "sh", shell_dir, self.launcher]
                           + self.run_args(), cwd=self.workspace, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=GUARD)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (3, b"ran\n", b""))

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



# Linux builds rename the watcher, so that a kill by the launcher's name
# misses it; the build limited to what macOS offers can't.
WATCHER_RENAMED = h.PLATFORM.startswith("linux-") and not h.POSIX_PORTABLE
# The signal tests' business program (signal_child.py) and how long a test
# waits for any one event before it counts as hung: a guard, never a figure.
SIGNAL_CHILD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "signal_child.py")
GUARD = 60


class Lines:
    """The lines that arrive on a descriptor, each waited for at most GUARD
    seconds."""

    def __init__(self, fd):
        self.fd = fd
        self.pending = b""
        self.seen = []

    def next(self):
        while b"\n" not in self.pending:
            ready, _, _ = select.select([self.fd], [], [], GUARD)
            if not ready:
                raise AssertionError("nothing more within %d s after %r" % (GUARD, self.seen))
            chunk = os.read(self.fd, 65536)
            if not chunk:
                return None
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        line = line.decode().rstrip("\r")
        self.seen.append(line)
        return line

    def until(self, wanted):
        """Reads up to the first line that `wanted` accepts (a text: the line
        that starts with it); returns that line."""
        accept = wanted if callable(wanted) else (lambda line: line.startswith(wanted))
        while True:
            line = self.next()
            if line is None:
                raise AssertionError("ended without %r after %r" % (wanted, self.seen))
            if accept(line):
                return line


def _pidfd(pid):
    """A descriptor that becomes readable when the process `pid` ends."""
    return os.pidfd_open(pid)


def _wait_ended(test, fd, what):
    ready, _, _ = select.select([fd], [], [], GUARD)
    os.close(fd)
    test.assertTrue(ready, what + " still runs")


@unittest.skipIf(h.PLATFORM.startswith("windows-"), "POSIX signals")
@unittest.skipIf(h.EMULATOR, "qemu-user forwards the signals of the emulated program itself")
class SignalTest(h.LauncherTest):
    """How the business program lives and dies with `run` (README's table):
    each signal a host or a terminal sends reaches it once, job control goes
    through, and neither it nor what it started outlives the launcher.

    Every count is exact: once the expected delivery has arrived, a SIGWINCH
    sent to the launcher serves as a barrier. The system hands out pending
    signals lowest number first, here and in the business program, so a
    copy of any signal passed on (all below SIGWINCH) that the launcher still
    held would arrive before the barrier."""

    def setUp(self):
        super().setUp()
        self.rt = os.path.join(self.tmp, "rt")
        with open(SIGNAL_CHILD) as f:
            script = "#!%s\n%s" % (sys.executable, f.read())
        h.make_runtime(self.rt, {ENTRY: (script.encode(), True)})
        reports = os.path.join(self.tmp, "reports")
        commands = os.path.join(self.tmp, "commands")
        os.mkfifo(reports)
        os.mkfifo(commands)
        # Held open for reading and writing, so that neither FIFO ever lacks
        # a peer: the business program's opens don't wait, and its reports
        # never end before it says "end".
        self.reports = Lines(os.open(reports, os.O_RDWR))
        self.commands = os.open(commands, os.O_RDWR)
        self.addCleanup(os.close, self.reports.fd)
        self.addCleanup(os.close, self.commands)
        self.args = ["run", "--workspace", self.workspace, "--runtime-dir", self.rt, "--",
                     reports, commands]

    def start(self, env=None, preexec_fn=None, **streams):
        """The launcher in a session of its own, as hosts start it."""
        p = subprocess.Popen([self.launcher] + self.args, cwd=self.workspace, env=env,
                             stdin=streams.pop("stdin", subprocess.DEVNULL),
                             stdout=streams.pop("stdout", subprocess.PIPE),
                             stderr=streams.pop("stderr", subprocess.PIPE),
                             start_new_session=True, preexec_fn=preexec_fn)
        self.addCleanup(self.end_session, p)
        return p

    def end_session(self, p):
        # Whatever a failed test left: the session holds the launcher, the
        # business program and the watcher.
        subprocess.run(["pkill", "-KILL", "-s", str(p.pid)])
        p.communicate()

    def ready(self):
        """The business program's pid and process group, once it counts."""
        _, pid, group = self.reports.until("ready ").split()
        return int(pid), int(group)

    def command(self, text):
        os.write(self.commands, text.encode() + b"\n")

    def counts(self, launcher_pid, expected_first=None):
        """Waits for the first delivery expected, sends the barrier, tells
        the business program to finish and returns its deliveries (the
        barrier not counted)."""
        if expected_first:
            self.reports.until("got " + expected_first)
        os.kill(launcher_pid, signal.SIGWINCH)
        barrier = 1 + (expected_first == "WINCH")
        self.reports.until(lambda line: self.reports.seen.count("got WINCH") == barrier)
        self.command("finish")
        self.reports.until("end")
        got = collections.Counter(line[4:] for line in self.reports.seen if line.startswith("got "))
        got["WINCH"] -= 1
        return {name: n for name, n in got.items() if n}

    def test_each_signal_reaches_the_business_program_once(self):
        def pkill(sig):
            return lambda p: subprocess.run(["pkill", "-" + sig, "-s", str(p.pid), "-x", "skill-launcher"],
                                            check=True)

        def burst(p):
            for _ in range(1000):
                os.killpg(p.pid, signal.SIGTERM)

        def two(gap):
            def send(p):
                os.killpg(p.pid, signal.SIGTERM)
                time.sleep(gap)
                os.killpg(p.pid, signal.SIGTERM)
            return send

        def pid(sig):
            return lambda p: os.kill(p.pid, sig)

        ignore_interrupt = lambda: signal.signal(signal.SIGINT, signal.SIG_IGN)
        cases = [
            # (how, send, first delivery, deliveries: exact or a range, launcher's preexec)
            ("TERM to the pid", pid(signal.SIGTERM), "TERM", {"TERM": 1}, None),
            ("INT to the pid", pid(signal.SIGINT), "INT", {"INT": 1}, None),
            ("TERM to the group", lambda p: os.killpg(p.pid, signal.SIGTERM), "TERM", {"TERM": 1}, None),
            ("INT to the group", lambda p: os.killpg(p.pid, signal.SIGINT), "INT", {"INT": 1}, None),
            ("TERM by name", pkill("TERM"), "TERM", {"TERM": 1}, None),
            ("HUP", pid(signal.SIGHUP), "HUP", {"HUP": 1}, None),
            ("QUIT", pid(signal.SIGQUIT), "QUIT", {"QUIT": 1}, None),
            ("USR1", pid(signal.SIGUSR1), "USR1", {"USR1": 1}, None),
            ("USR2", pid(signal.SIGUSR2), "USR2", {"USR2": 1}, None),
            ("ALRM", pid(signal.SIGALRM), "ALRM", {"ALRM": 1}, None),
            ("WINCH", pid(signal.SIGWINCH), "WINCH", {"WINCH": 1}, None),
            ("CONT", pid(signal.SIGCONT), "CONT", {"CONT": 1}, None),
            # Copies that come while one is pending merge, in the launcher
            # as in any process: at least one, never more than sent.
            ("a burst of 1,000 to the group", burst, "TERM", ("TERM", 1, 1000), None),
            ("two to the group at once", two(0), "TERM", ("TERM", 1, 2), None),
            ("two to the group 1 ms apart", two(0.001), "TERM", ("TERM", 1, 2), None),
            ("two to the group 2 ms apart", two(0.002), "TERM", ("TERM", 1, 2), None),
            ("INT given as ignored", pid(signal.SIGINT), None, {}, ignore_interrupt),
        ]
        for how, send, first, expected, preexec in cases:
            with self.subTest(how):
                self.reports.seen.clear()
                p = self.start(preexec_fn=preexec)
                self.ready()
                send(p)
                got = self.counts(p.pid, first)
                out, err = p.communicate(timeout=GUARD)
                self.assertEqual((p.returncode, out, err), (0, b"", b""))
                if isinstance(expected, tuple):
                    name, low, high = expected
                    self.assertEqual(set(got), {name})
                    self.assertTrue(low <= got[name] <= high, got)
                else:
                    self.assertEqual(got, expected)

    def terminal(self, output):
        """A pseudo-terminal that is the controlling terminal of the
        launcher's session, with the launcher leading its foreground group
        and standard error going to the terminal; standard output is the
        terminal too, or a pipe."""
        master, slave = os.openpty()

        def take_terminal():
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        p = self.start(preexec_fn=take_terminal, stdout=slave if output == "terminal" else output,
                       stderr=slave)
        os.close(slave)
        return p, master

    def test_terminal_signals_reach_the_business_program_once(self):
        ctrl_c = lambda master: os.write(master, b"\x03")
        cases = [
            # (what, the launcher's output, key or action, first delivery, deliveries)
            ("Ctrl+C", "terminal", ctrl_c, "INT", {"INT": 1}),
            ("Ctrl+\\", "terminal", lambda master: os.write(master, b"\x1c"), "QUIT", {"QUIT": 1}),
            # The launcher leads the session: the system gives it SIGHUP and
            # SIGCONT when the terminal closes, and it passes both on.
            ("the terminal closed", "terminal", os.close, "HUP", {"HUP": 1, "CONT": 1}),
            # Output to a pipe, as in a pipeline (`run | less`), whose other
            # programs share the launcher's group: the terminal stays with
            # that group, and the launcher passes Ctrl+C on.
            ("Ctrl+C, output to a pipe", subprocess.PIPE, ctrl_c, "INT", {"INT": 1}),
        ]
        for what, output, press, first, expected in cases:
            with self.subTest(what):
                self.reports.seen.clear()
                p, master = self.terminal(output)
                _, group = self.ready()
                # Who holds the terminal gets what it sends.
                holder = p.pid if output == subprocess.PIPE else group
                self.assertEqual(os.tcgetpgrp(master), holder)
                press(master)
                if press is not os.close:
                    self.addCleanup(os.close, master)
                got = self.counts(p.pid, first)
                out, err = p.communicate(timeout=GUARD)
                self.assertEqual((p.returncode, out or b"", err), (0, b"", None))
                self.assertEqual(got, expected)

    def test_stop_and_fg_in_an_interactive_shell(self):
        """Ctrl+Z stops the job (the shell says so and takes the terminal
        back), fg continues it with one SIGCONT, and the terminal goes to the
        business program again: its Ctrl+C reaches it."""
        bash = shutil.which("bash")
        if not bash:
            self.skipTest("needs bash")
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        env = dict(os.environ, PS1="$ ", HISTFILE="/dev/null")
        shell = subprocess.Popen([bash, "--norc", "--noprofile", "-i"], cwd=self.workspace, env=env,
                                 stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
                                 preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.addCleanup(lambda: (shell.poll() is None and shell.kill(), shell.wait()))
        screen = Lines(master)
        line = " ".join(shlex.quote(a) for a in [self.launcher] + self.args)
        os.write(master, line.encode() + b" </dev/null\n")
        _, group = self.ready()
        self.assertEqual(os.tcgetpgrp(master), group)
        os.write(master, b"\x1a")
        screen.until(lambda text: "Stopped" in text)
        os.write(master, b"fg\n")
        self.reports.until("got CONT")
        self.assertEqual(os.tcgetpgrp(master), group)
        os.write(master, b"\x03")
        self.reports.until("got INT")
        self.command("finish")
        self.reports.until("end")
        # Read by the shell once the job is over: fg's status is the job's.
        os.write(master, b'echo "run=$?"\n')
        # (What the shell's line editor writes before it ends in a carriage
        # return.)
        status = screen.until(lambda text: text.split("\r")[-1].startswith("run="))
        self.assertEqual(status.split("\r")[-1], "run=0")
        got = collections.Counter(line[4:] for line in self.reports.seen if line.startswith("got "))
        self.assertEqual(got, {"CONT": 1, "INT": 1})
        os.write(master, b"exit\n")
        shell.wait(timeout=GUARD)

    def test_a_cancel_before_the_business_program_exists_ends_the_launcher(self):
        if os.environ.get("SL_TEST_HOOKS") != "1":
            self.skipTest("the launcher was built without SKILL_LAUNCHER_TEST_HOOKS, which holds "
                          "its start for this test")
        hold = os.path.join(self.tmp, "hold")
        os.mkfifo(hold)
        p = self.start(env=dict(os.environ, SL_TEST_HOLD_START=hold))
        # Opened once the launcher holds the start: the watcher runs, the
        # business program does not exist yet.
        opened = []
        opener = threading.Thread(target=lambda: opened.append(os.open(hold, os.O_WRONLY)))
        opener.start()
        opener.join(GUARD)
        if not opened:
            os.close(os.open(hold, os.O_RDONLY | os.O_NONBLOCK))  # lets the opener go
            opener.join()
            os.close(opened[0])
            self.fail("the launcher never held its start")
        held = opened[0]
        os.killpg(p.pid, signal.SIGTERM)
        os.close(held)
        out, err = p.communicate(timeout=GUARD)
        self.assertEqual((p.returncode, out, err), (-signal.SIGTERM, b"", b""))
        self.assertEqual(self.reports.seen, [])
        ready, _, _ = select.select([self.reports.fd], [], [], 0)
        self.assertEqual(ready, [], "the business program started")

    def test_a_signal_as_the_business_program_exits_leaves_its_exit_code(self):
        p = self.start()
        self.ready()
        self.command("signal the parent and finish")
        self.reports.until("end")
        out, err = p.communicate(timeout=GUARD)
        self.assertEqual((p.returncode, out, err), (0, b"", b""))
        self.assertLessEqual(self.reports.seen.count("got TERM"), 1)

    def test_the_business_program_and_what_it_started_end_with_the_launcher(self):
        cases = [
            ("SIGKILL to the pid", lambda p: os.kill(p.pid, signal.SIGKILL)),
            ("SIGKILL to the group", lambda p: os.killpg(p.pid, signal.SIGKILL)),
            ("SIGKILL by name", lambda p: subprocess.run(
                ["pkill", "-KILL", "-s", str(p.pid), "-x", "skill-launcher"], check=True)),
        ]
        for how, kill in cases:
            with self.subTest(how):
                if how == "SIGKILL by name" and not WATCHER_RENAMED:
                    self.skipTest("a build limited to what macOS offers can't rename the "
                                  "watcher (a copy of the launcher): a SIGKILL by the launcher's "
                                  "name ends the watcher with it, as README says")
                self.reports.seen.clear()
                p = self.start()
                child, _ = self.ready()
                self.command("spawn")
                grandchild = int(self.reports.until("grandchild ").split()[1])
                ends = [_pidfd(child), _pidfd(grandchild)]
                kill(p)
                # The caller's read of the output ends once the launcher is
                # gone: nothing else holds it any more.
                out = Lines(p.stdout.fileno()).next()
                self.assertIsNone(out)
                self.assertEqual(p.wait(timeout=GUARD), -signal.SIGKILL)
                _wait_ended(self, ends[0], "the business program")
                _wait_ended(self, ends[1], "the process it started")

    def test_the_watcher_killed_alone(self):
        """The run goes on without it: signals still arrive once, and the
        launcher reaps it."""
        p = self.start()
        _, group = self.ready()
        watcher = group
        with open("/proc/%d/stat" % watcher) as f:
            self.assertEqual(f.read().split()[3], str(p.pid), "the watcher is the launcher's child")
        # It holds none of the caller's streams or the launcher's other
        # descriptors, only its pipe, and no directory but the root.
        fds = [os.readlink("/proc/%d/fd/%s" % (watcher, fd)) for fd in os.listdir("/proc/%d/fd" % watcher)]
        self.assertEqual(([fd.startswith("pipe:") for fd in fds], os.readlink("/proc/%d/cwd" % watcher)),
                         ([True], "/"))
        # Every standard signal it can block is blocked: one sent to it
        # stays pending, neither ending it nor reaching the business program.
        os.kill(watcher, signal.SIGTERM)
        with open("/proc/%d/status" % watcher) as f:
            status = dict(line.split(":", 1) for line in f.read().splitlines())
        standard = (1 << 31) - 1
        unblockable = (1 << (signal.SIGKILL - 1)) | (1 << (signal.SIGSTOP - 1))
        self.assertEqual((int(status["SigBlk"], 16) & standard, int(status["ShdPnd"], 16)),
                         (standard & ~unblockable, 1 << (signal.SIGTERM - 1)))
        gone = _pidfd(watcher)
        os.kill(watcher, signal.SIGKILL)
        _wait_ended(self, gone, "the watcher")
        os.kill(p.pid, signal.SIGTERM)
        got = self.counts(p.pid, "TERM")
        # The barrier came after the end of the watcher was told (SIGCHLD
        # is below SIGWINCH): it is reaped.
        self.assertFalse(os.path.exists("/proc/%d" % watcher))
        out, err = p.communicate(timeout=GUARD)
        self.assertEqual((p.returncode, out, err, got), (0, b"", b"", {"TERM": 1}))

    def test_a_watcher_that_cant_start_is_a_start_failure(self):
        if h.SANITIZED:
            self.skipTest("LeakSanitizer's check at the launcher's exit needs a thread, which the "
                          "process limit refuses as well")
        # Root is not held to a process limit, so the launcher runs as another user.
        os.chmod(self.tmp, 0o755)
        reason = h.cannot_run_as_nobody(self.launcher)
        if reason:
            self.skipTest(reason)

        def one_process():
            h.as_nobody()()
            resource.setrlimit(resource.RLIMIT_NPROC, (1, 1))

        p = self.start(preexec_fn=one_process)
        out, err = p.communicate(timeout=GUARD)
        self.assertEqual((p.returncode, out), (27, b""))
        answer = json.loads(err)
        message = ("业务程序未启动：the watcher that ends the business program with the launcher: "
                   "fork: resource temporarily unavailable")
        self.assertEqual((answer["status"], answer["message"]), ("spawn_failed", message))
        self.assertEqual(self.reports.seen, [])

    def test_orphans_are_reaped_when_the_launcher_is_pid_1(self):
        if os.geteuid() != 0 or not shutil.which("unshare") or subprocess.run(
                ["unshare", "-fp", "--mount-proc", "true"], stderr=subprocess.DEVNULL).returncode:
            self.skipTest("needs unshare -fp --mount-proc as root")
        p = subprocess.Popen(["unshare", "-fp", "--mount-proc", self.launcher] + self.args,
                             cwd=self.workspace, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, start_new_session=True)
        self.addCleanup(self.end_session, p)
        self.ready()
        with open("/proc/%d/task/%d/children" % (p.pid, p.pid)) as f:
            launcher = int(f.read().split()[0])
        self.command("orphans 200")
        self.reports.until("orphans-done")
        # Their ends were told to the launcher (SIGCHLD) before this barrier.
        os.kill(launcher, signal.SIGWINCH)
        self.reports.until("got WINCH")
        self.command("zombies")
        self.assertEqual(self.reports.until("zombies "), "zombies 0")
        self.command("finish")
        self.reports.until("end")
        out, err = p.communicate(timeout=GUARD)
        self.assertEqual((p.returncode, out, err), (0, b"", b""))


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
