#!/usr/bin/env python3
"""What `skill-launcher run` costs over the plainest way to start a program.

Sets up a ready Skill whose business program is a tiny static C program that
exits at once, then times, with a C loop that starts and waits for each
command in turn:

  baseline  a minimal static C parent: fork, exec of the business program,
            wait, exit with its code (what any starter must pay)
  run       `skill-launcher run` of the same business program (the whole
            check, the guardian, the child, the wait)

Each is run --count times per round, rounds alternate between the two so that
both see the same machine load, and the median round's time per start is
printed with the ratio run / baseline.

Usage: bench/run_bench.py --launcher build/release/skill-launcher
       [--count 300] [--rounds 7]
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

# Starts argv[2...] argv[1] times, one after the other, and prints the mean
# wall time of one start and wait in microseconds.
LOOP_C = r"""
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
extern char** environ;
int main(int argc, char** argv) {
  int n = atoi(argv[1]);
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  for (int i = 0; i < n; ++i) {
    pid_t pid;
    if (posix_spawn(&pid, argv[2], NULL, NULL, argv + 2, environ) != 0) return 1;
    int status;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "run %d failed: status %d\n", i, status);
      return 1;
    }
  }
  clock_gettime(CLOCK_MONOTONIC, &b);
  printf("%.1f\n", ((b.tv_sec - a.tv_sec) * 1e9 + (b.tv_nsec - a.tv_nsec)) / 1e3 / n);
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
    parser.add_argument("--count", type=int, default=300, help="starts per round")
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="sl-run-bench-")
    try:
        skill = os.path.join(work, "skill")
        os.makedirs(skill)
        with open(os.path.join(skill, "SKILL.md"), "w") as f:
            f.write(SKILL_MD)
        launcher = os.path.join(skill, "skill-launcher")
        shutil.copy2(args.launcher, launcher)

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
            "run": [launcher, "run", "--workspace", work, "--runtime-dir", rt, "--"],
        }
        for argv in commands.values():  # both must work, and warm the caches
            subprocess.run([loop, "20"] + argv, check=True, stdout=subprocess.DEVNULL)
        times = {name: [] for name in commands}
        for _ in range(args.rounds):
            for name, argv in commands.items():
                out = subprocess.run([loop, str(args.count)] + argv, check=True,
                                     stdout=subprocess.PIPE).stdout
                times[name].append(float(out))
        base = statistics.median(times["baseline"])
        for name in commands:
            med = statistics.median(times[name])
            print("%-9s %8.1f us per start   %.2fx" % (name, med, med / base))
        print("\nmedian of %d rounds of %d starts each" % (args.rounds, args.count))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
