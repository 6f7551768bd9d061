#!/usr/bin/env python3
"""What `skill-launcher run` costs over the plainest way to start a program.

Sets up a ready Skill whose business program is a tiny static C program that
exits at once, then times, with a C loop that starts and waits for each
command in turn:

  baseline  a minimal static C parent: fork, exec of the business program,
            wait, exit with its code (what any starter must pay)
  run       `skill-launcher run` of the same business program (the whole
            check, the watcher, the child, the wait)
  check     `skill-launcher check` of the same runtime directory: what run
            costs before it starts anything
  compared  with --compare: `run` of another build of the launcher
  business  the business program alone, started by the timing loop itself
            (with posix_spawn): what every start costs at least

Each is run --count times per round, rounds alternate between the two so that
both see the same machine load, and the median round's wall time and
processor time per start are printed with their ratio to the baseline's. On
a busy machine the processor time is the steadier figure.

Usage: bench/run_bench.py --launcher build/release/skill-launcher
       [--compare OTHER_LAUNCHER] [--count 100] [--rounds 15]
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

SKILL_MD = "---\nname: corvane\nversion: 0.1.9\n---\n"
ENTRY = "bin/corvane_linux_amd64"

BUSINESS_C = r"""
int main(void) { return 0; }
"""

BASELINE_C = r"""
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  pid_t pid = fork();
  if (pid == 0) { execve(argv[1], argv + 1, environ); _exit(127); }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
"""

# Starts argv[2...] argv[1] times, one after the other, with its standard
# output going to /dev/null, and prints the mean wall time of one start and
# wait and the mean processor time (user and system) of the started processes
# and of theirs, in microseconds.
LOOP_C = r"""
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
extern char** environ;
int main(int argc, char** argv) {
  int n = atoi(argv[1]);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  for (int i = 0; i < n; ++i) {
    pid_t pid;
    if (posix_spawn(&pid, argv[2], &quiet, NULL, argv + 2, environ) != 0) return 1;
    int status;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "run %d failed: status %d\n", i, status);
      return 1;
    }
  }
  clock_gettime(CLOCK_MONOTONIC, &b);
  struct rusage u;
  getrusage(RUSAGE_CHILDREN, &u);
  double cpu = (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
  printf("%.1f %.1f\n", ((b.tv_sec - a.tv_sec) * 1e9 + (b.tv_nsec - a.tv_nsec)) / 1e3 / n, cpu / n);
  return 0;
}
"""


def build_c(work, name, source, static):
    cc = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
    if cc is None:
        sys.exit("no C compiler")
    src = os.path.join(work, name + ".c")
    exe = os.path.join(work, name)
    with open(src, "w") as f:
        f.write(source)
    flags = ["-O2"] + (["-static"] if static else [])
    subprocess.run([cc] + flags + ["-o", exe, src], check=True)
    return exe


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--launcher", required=True, help="the built skill-launcher binary")
    parser.add_argument("--compare", metavar="LAUNCHER",
                        help="another build of skill-launcher (say, before a change) whose run "
                             "is timed in the same rounds")
    parser.add_argument("--count", type=int, default=100, help="starts per round")
    parser.add_argument("--rounds", type=int, default=15)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="sl-run-bench-")
    try:
        skill = os.path.join(work, "skill")
        os.makedirs(skill)
        with open(os.path.join(skill, "SKILL.md"), "w") as f:
            f.write(SKILL_MD)
        launcher = os.path.join(skill, "skill-launcher")
        shutil.copy2(args.launcher, launcher)
        other = os.path.join(skill, "skill-launcher-compared")
        if args.compare:
            shutil.copy2(args.compare, other)

        rt = os.path.join(work, "rt")
        os.makedirs(os.path.join(rt, "bin"))
        entry = os.path.join(rt, ENTRY)
        shutil.move(build_c(work, "business", BUSINESS_C, True), entry)
        with open(os.path.join(rt, "runtime-package.json"), "w") as f:
            json.dump({"schemaVersion": 1, "launcherProtocolVersion": 1, "skillId": "corvane",
                       "runtimeVersion": "0.1.9", "platform": "linux-amd64", "entry": ENTRY,
                       "requiredFiles": [{"path": ENTRY, "bytes": os.path.getsize(entry),
                                          "executable": True}]}, f)
        baseline = build_c(work, "baseline", BASELINE_C, True)
        loop = build_c(work, "loop", LOOP_C, False)

        commands = {
            "baseline": [baseline, entry],
            "business": [entry],
            "run": [launcher, "run", "--workspace", work, "--runtime-dir", rt, "--"],
            "check": [launcher, "check", "--workspace", work, "--runtime-dir", rt],
        }
        if args.compare:
            commands["compared"] = [other] + commands["run"][1:]
        for argv in commands.values():  # both must work, and warm the caches
            subprocess.run([loop, "20"] + argv, check=True, stdout=subprocess.DEVNULL)
        times = {name: [] for name in commands}
        for _ in range(args.rounds):
            for name, argv in commands.items():
                out = subprocess.run([loop, str(args.count)] + argv, check=True,
                                     stdout=subprocess.PIPE).stdout
                times[name].append([float(x) for x in out.split()])
        wall = {name: statistics.median(t[0] for t in times[name]) for name in commands}
        cpu = {name: statistics.median(t[1] for t in times[name]) for name in commands}
        print("%-9s %12s %7s %12s %7s" % ("", "wall us", "", "cpu us", ""))
        for name in commands:
            print("%-9s %12.1f %6.2fx %12.1f %6.2fx" % (
                name, wall[name], wall[name] / wall["baseline"], cpu[name],
                cpu[name] / cpu["baseline"]))
        print("\nmedian of %d rounds of %d starts each" % (args.rounds, args.count))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
