"""The business program of the signal tests: it reports every signal it gets.

Arguments: REPORTS COMMANDS, two FIFOs the test holds open. The counted
signals are blocked and taken one delivery at a time with sigwaitinfo, so
each delivery is one line; SIGTSTP, SIGTTIN and SIGTTOU keep their default,
so that the program can be stopped. Lines written to REPORTS:

  ready PID PGID       once the counted signals are blocked
  got NAME             each delivery of a counted signal (NAME without SIG)
  grandchild PID       after "spawn": a process it started that holds its
                       standard output and lives until it is killed
  orphans-done         after "orphans N": N processes it left to the
                       reaper (started by a shell that then exited) have
                       ended
  zombies N            after "zombies": how many processes of its pid
                       namespace are zombies
  end                  last, before it exits with 0

Commands read from COMMANDS, one a line: "finish" (exit with 0), "signal
the parent and finish" (SIGTERM to its parent first), "spawn", "orphans N",
"zombies".
"""

import os
import signal
import subprocess
import sys
import threading

COUNTED = {signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2,
           signal.SIGALRM, signal.SIGTERM, signal.SIGCONT, signal.SIGWINCH}
# Before the second thread starts, which inherits the mask: only the main
# thread's sigwaitinfo takes them.
signal.pthread_sigmask(signal.SIG_BLOCK, COUNTED)

reports = open(sys.argv[1], "w")
lock = threading.Lock()


def report(line):
    with lock:
        reports.write(line + "\n")
        reports.flush()


def finish():
    report("end")
    os._exit(0)


def orphans(n):
    """N processes whose parent, a shell, exits at once: the reaper gets
    them. Each waits for the end of `release`, then ends, and holds `done`
    until then."""
    release_r, release_w = os.pipe()
    done_r, done_w = os.pipe()
    script = 'i=0; while [ $i -lt %d ]; do (read x <&%d) & i=$((i+1)); done' % (n, release_r)
    subprocess.run(["sh", "-c", script], pass_fds=(release_r, done_w), check=True,
                   stdin=subprocess.DEVNULL)
    os.close(release_r)
    os.close(done_w)
    os.close(release_w)
    while os.read(done_r, 1):
        pass
    os.close(done_r)
    report("orphans-done")


def zombies():
    count = 0
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open("/proc/%s/stat" % name) as f:
                    count += f.read().rsplit(")", 1)[1].split()[0] == "Z"
            except OSError:
                pass
    report("zombies %d" % count)


def serve():
    with open(sys.argv[2]) as commands:
        for line in commands:
            words = line.split()
            if words == ["finish"]:
                finish()
            elif words == ["signal", "the", "parent", "and", "finish"]:
                os.kill(os.getppid(), signal.SIGTERM)
                finish()
            elif words == ["spawn"]:
                grandchild = subprocess.Popen(["sleep", "1000"], stdin=subprocess.DEVNULL)
                report("grandchild %d" % grandchild.pid)
            elif words[:1] == ["orphans"]:
                orphans(int(words[1]))
            elif words == ["zombies"]:
                zombies()
    finish()


threading.Thread(target=serve, daemon=True).start()
report("ready %d %d" % (os.getpid(), os.getpgrp()))
while True:
    info = signal.sigwaitinfo(COUNTED)
    report("got " + signal.Signals(info.si_signo).name[3:])
