#!/usr/bin/env python3
"""Start-up cost of `skill-launcher` against a static no-op program.

A small C runner starts each program many times in turn (posix_spawn, then
wait), so that the programs share the machine's ups and downs, and prints
the median and the lower quartile of the wall time of one start-to-exit, and
the user and system CPU of all runs. Rows:

  noop        a statically linked C program whose main returns 0: the floor
              (process creation, exec, the C library's own start-up, exit)
  no-args     the launcher with no arguments: the embedded configuration is
              decoded and checked, the executable's path found, and the
              invalid_arguments answer written (no file-system query)
  check       `check --workspace W` in a Skill root without a runtime
              directory: the same plus the Skill package check and the
              prepare_required answer

Each launcher row is also shown as a ratio to the noop row. Output goes to
/dev/null, so the write is a write to a character device. Several
--launcher options (say, a build before a change and one after it) are
timed in the same run, in turn with the others.

Usage: bench/startup_bench.py --launcher build/release/skill-launcher
       [--launcher OTHER ...] [--runs 2000] [--rounds 5]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

NOOP_C = "int main(void) { return 0; }\n"

# argv: runs, then the programs, each as "N ARG..." where N is its word
# count; prints one line per program: median and quartile wall seconds of
# one run, total user and system seconds.
RUNNER_C = r"""
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
extern char **environ;
static int cmp(const void *a, const void *b) {
  double x = *(const double *)a, y = *(const double *)b;
  return x < y ? -1 : x > y;
}
static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}
int main(int argc, char **argv) {
  int runs = atoi(argv[1]);
  char **progs[16];
  int n = 0;
  for (int i = 2; i < argc && n < 16;) {
    int words = atoi(argv[i]);
    char **p = calloc(words + 1, sizeof *p);
    for (int w = 0; w < words; ++w) p[w] = argv[i + 1 + w];
    progs[n++] = p;
    i += 1 + words;
  }
  double *times = calloc((size_t)runs * n, sizeof *times);
  double user[16] = {0}, sys[16] = {0};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  for (int r = 0; r < runs; ++r) {
    for (int k = 0; k < n; ++k) {
      double a = now();
      pid_t pid;
      if (posix_spawn(&pid, progs[k][0], &fa, NULL, progs[k], environ) != 0) return 2;
      int status;
      struct rusage u;
      if (wait4(pid, &status, 0, &u) < 0) return 2;
      times[k * runs + r] = now() - a;
      user[k] += u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6;
      sys[k] += u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
    }
  }
  for (int k = 0; k < n; ++k) {
    qsort(times + k * runs, runs, sizeof *times, cmp);
    printf("%.9f %.9f %.6f %.6f\n", times[k * runs + runs / 2], times[k * runs + runs / 4],
           user[k], sys[k]);
  }
  return 0;
}
"""


def build_c(work, name, source, static=False):
    cc = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
    if cc is None:
        sys.exit("a C compiler is needed")
    src = os.path.join(work, name + ".c")
    exe = os.path.join(work, name)
    with open(src, "w") as f:
        f.write(source)
    args = [cc, "-O2", "-o", exe, src] + (["-static"] if static else [])
    subprocess.run(args, check=True)
    return exe


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--launcher", required=True, action="append",
                        help="a built skill-launcher binary (may be given more than once)")
    parser.add_argument("--runs", type=int, default=2000, help="runs of each program per round")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="sl-startup-")
    try:
        noop = build_c(work, "noop", NOOP_C, static=True)
        runner = build_c(work, "runner", RUNNER_C)
        skill = os.path.join(work, "skill")
        os.makedirs(skill)
        with open(os.path.join(skill, "SKILL.md"), "w") as f:
            f.write("---\nname: corvane\nversion: 0.1.9\n---\n")
        rows = [("noop", [noop])]
        for i, built in enumerate(args.launcher):
            launcher = os.path.join(skill, "skill-launcher-%d" % i)
            shutil.copy2(built, launcher)
            label = "" if len(args.launcher) == 1 else " [%d]" % i
            rows += [("no-args" + label, [launcher]),
                     ("check" + label, [launcher, "check", "--workspace", work])]
        if len(args.launcher) > 1:
            for i, built in enumerate(args.launcher):
                print("[%d] %s" % (i, built))
            print()
        argv = [runner, str(args.runs)]
        for _, words in rows:
            argv += [str(len(words))] + words
        results = {name: [] for name, _ in rows}
        for _ in range(args.rounds):
            out = subprocess.run(argv, stdout=subprocess.PIPE, check=True, text=True).stdout
            for (name, _), line in zip(rows, out.splitlines()):
                results[name].append([float(x) for x in line.split()])
        print("%-12s %10s %10s %8s %12s %12s" % (
            "program", "median us", "q1 us", "ratio", "user us/run", "sys us/run"))
        base = None
        for name, _ in rows:
            # The round with the lowest median: the quietest stretch of time.
            best = min(results[name], key=lambda r: r[0])
            med, q1 = best[0] * 1e6, best[1] * 1e6
            user = sum(r[2] for r in results[name]) / (args.runs * args.rounds) * 1e6
            sys_ = sum(r[3] for r in results[name]) / (args.runs * args.rounds) * 1e6
            if base is None:
                base = med
            print("%-12s %10.1f %10.1f %7.3fx %12.1f %12.1f" % (
                name, med, q1, med / base, user, sys_))
        print("\n%d rounds of %d runs each, the programs in turn; median and lower quartile "
              "of one run in the round with the lowest median" % (args.rounds, args.runs))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
