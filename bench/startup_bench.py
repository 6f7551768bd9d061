#!/usr/bin/env python3
"""Start-up cost of `skill-launcher` against a static no-op program.

A small C runner starts each program many times in turn (posix_spawn, then
wait), so that the programs share the machine's ups and downs, and prints
the median and the lower quartile of the wall time of one start-to-exit, and
the user and system CPU of all runs. Rows:

  noop        a statically linked C program whose main returns 0: the floor
              (process creation, exec, the C library's own start-up, exit)
  floor       a static C program that makes the system calls `check` makes
              in that Skill root (the executable's path, SKILL.md stat, lstat
              and read, the eleven legacy names, the answer's write): what
              any program answering `check` must pay
  ... (musl)  the same two built with Zig for musl (static), when Zig is
              found (--zig, SKILL_LAUNCHER_ZIG or tools/setup-zig's cache):
              the C library the Linux launchers are built with
  no-args     the launcher with no arguments: the embedded configuration is
              decoded and checked, the executable's path found, and the
              invalid_arguments answer written (no file-system query)
  check       `check --workspace W` in a Skill root without a runtime
              directory: the same plus the Skill package check and the
              prepare_required answer

Each row is also shown as a ratio to the noop row (and to the musl noop's,
when there is one). Output goes to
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

# argv[1]: the Skill root. The system calls of `check` there, in order.
FLOOR_C = r"""
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
static char answer[1601];
int main(int argc, char **argv) {
  static const char *legacy[] = {"bin", "assets", "scripts", "config", "internal", "runtime",
                                 "node_modules", "licenses", "runtime-config.json",
                                 "runtime-package.json", "runtime-manifest.json"};
  char path[4096], buf[256];
  struct stat st;
  if (argc < 2 || readlink("/proc/self/exe", buf, sizeof buf) < 0) return 2;
  snprintf(path, sizeof path, "%s/SKILL.md", argv[1]);
  stat(path, &st);
  lstat(path, &st);
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  fstat(fd, &st);
  read(fd, buf, sizeof buf);
  close(fd);
  for (int i = 0; i < 11; ++i) {
    snprintf(path, sizeof path, "%s/%s", argv[1], legacy[i]);
    lstat(path, &st);
  }
  signal(SIGPIPE, SIG_IGN);
  memset(answer, 'x', sizeof answer - 1);
  answer[sizeof answer - 1] = '\n';
  write(1, answer, sizeof answer);
  signal(SIGPIPE, SIG_DFL);
  return 20;
}
"""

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


def build_c(work, name, source, static=False, cc=None):
    if cc is None:
        cc = [shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")]
    if cc[0] is None:
        sys.exit("a C compiler is needed")
    src = os.path.join(work, name + ".c")
    exe = os.path.join(work, name)
    with open(src, "w") as f:
        f.write(source)
    args = cc + ["-O2", "-o", exe, src] + (["-static"] if static else [])
    subprocess.run(args, check=True)
    return exe


def find_zig(given):
    if given:
        return given
    if os.environ.get("SKILL_LAUNCHER_ZIG"):
        return os.environ["SKILL_LAUNCHER_ZIG"]
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache")
    cached = os.path.join(cache, "skill-launcher", "zig-0.11.0", "zig")
    return cached if os.access(cached, os.X_OK) else None


def musl_cc(zig):
    arch = {"x86_64": "x86_64", "aarch64": "aarch64", "arm64": "aarch64"}.get(os.uname().machine)
    return [zig, "cc", "-target", arch + "-linux-musl"] if arch else None


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--launcher", required=True, action="append",
                        help="a built skill-launcher binary (may be given more than once)")
    parser.add_argument("--runs", type=int, default=2000, help="runs of each program per round")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--zig", help="the zig executable, for the musl rows")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="sl-startup-")
    try:
        noop = build_c(work, "noop", NOOP_C, static=True)
        runner = build_c(work, "runner", RUNNER_C)
        skill = os.path.join(work, "skill")
        os.makedirs(skill)
        with open(os.path.join(skill, "SKILL.md"), "w") as f:
            f.write("---\nname: corvane\nversion: 0.1.9\n---\n")
        rows = [("noop", [noop]),
                ("floor", [build_c(work, "floor", FLOOR_C, static=True), skill])]
        zig = find_zig(args.zig)
        cc = musl_cc(zig) if zig else None
        if cc:
            rows += [("noop (musl)", [build_c(work, "noop-musl", NOOP_C, True, cc)]),
                     ("floor (musl)", [build_c(work, "floor-musl", FLOOR_C, True, cc), skill])]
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
        musl = "noop (musl)" in results
        print("%-14s %10s %10s %8s%s %12s %12s" % (
            "program", "median us", "q1 us", "ratio", "   musl" if musl else "",
            "user us/run", "sys us/run"))
        medians = {name: min(r[0] for r in results[name]) * 1e6 for name, _ in rows}
        for name, _ in rows:
            # The round with the lowest median: the quietest stretch of time.
            best = min(results[name], key=lambda r: r[0])
            med, q1 = best[0] * 1e6, best[1] * 1e6
            user = sum(r[2] for r in results[name]) / (args.runs * args.rounds) * 1e6
            sys_ = sum(r[3] for r in results[name]) / (args.runs * args.rounds) * 1e6
            to_musl = " %6.3fx" % (med / medians["noop (musl)"]) if musl else ""
            print("%-14s %10.1f %10.1f %7.3fx%s %12.1f %12.1f" % (
                name, med, q1, med / medians["noop"], to_musl, user, sys_))
        print("\n%d rounds of %d runs each, the programs in turn; median and lower quartile "
              "of one run in the round with the lowest median" % (args.rounds, args.runs))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
