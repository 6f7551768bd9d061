#!/usr/bin/env python3
"""Whole-process benchmark of `skill-launcher check` on large runtime trees.

Builds the trees once (in --work, kept with --keep), then runs `check` on each
several times and prints the median wall time, user and system CPU and peak
resident memory of the launcher process. Beside each tree it prints the same
figures for `find TREE -printf '%s %m\\n'`, one status query per entry, as the
floor of a single walk, and for `floor`: a small static C program that makes
the queries a check must make, each by its whole path, and nothing else (both
walks with a status query per non-directory entry, the manifest read, a
status query per path segment of each listed file and one more per file):
the literal floor of a check that queries by whole paths. The `ratio` column
gives each check's wall time and CPU time (user and system) as a multiple of
the floor's and of find's, measured in the same run. On some virtual
machines a good part of the cost of a system call is counted as user time,
so CPU time compares better than user time alone.

Trees:
  listed      10,000 listed files in three levels of directories
              (assets/aNN/bNN/fNNN.dat) plus the entry; ready.
  undeclared  the same plus 100,000 undeclared files under cache/, a
              directory that is not managed; still ready.
  manifest2m  10,000 listed files with long names, so that the manifest is
              just under 2 MiB (2,097,152 bytes); ready.
  brackets    a manifest of 2 MiB of nested "["; the corrupt-manifest answer.

Usage: bench/check_bench.py --launcher build/release/skill-launcher [--runs 5]
       [--work DIR] [--keep] [--trees listed,undeclared,...]
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SKILL_MD = "---\nname: corvane\nversion: 0.1.9\n---\n"
ENTRY = "bin/corvane_linux_amd64"
ENTRY_CONTENT = b"#!/bin/sh\necho corvane\n"
MANIFEST_LIMIT = 2 * 1024 * 1024


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


def manifest(files):
    return {
        "schemaVersion": 1,
        "launcherProtocolVersion": 1,
        "skillId": "corvane",
        "runtimeVersion": "0.1.9",
        "platform": "linux-amd64",
        "entry": ENTRY,
        "requiredFiles": [
            {"path": p, "bytes": n, "executable": x} for p, n, x in files
        ],
    }


def build_listed(root, name_of):
    """10,000 data files in assets/aNN/bNN/ plus the entry; returns the list."""
    files = [(ENTRY, len(ENTRY_CONTENT), True)]
    write(os.path.join(root, ENTRY), ENTRY_CONTENT, 0o755)
    for a in range(10):
        for b in range(10):
            d = os.path.join(root, "assets", "a%02d" % a, "b%02d" % b)
            os.makedirs(d)
            for f in range(100):
                name = name_of(a, b, f)
                data = b"x" * ((a * 1000 + b * 100 + f) % 97)
                with open(os.path.join(d, name), "wb") as out:
                    out.write(data)
                files.append(("assets/a%02d/b%02d/%s" % (a, b, name), len(data), False))
    return files


def build_trees(work):
    trees = {}

    listed = os.path.join(work, "listed")
    if not os.path.isdir(listed):
        tmp = listed + ".tmp"
        shutil.rmtree(tmp, ignore_errors=True)
        files = build_listed(tmp, lambda a, b, f: "f%03d.dat" % f)
        write(os.path.join(tmp, "runtime-package.json"),
              json.dumps(manifest(files)).encode())
        os.rename(tmp, listed)
    trees["listed"] = (listed, 0)

    undeclared = os.path.join(work, "undeclared")
    if not os.path.isdir(undeclared):
        tmp = undeclared + ".tmp"
        shutil.rmtree(tmp, ignore_errors=True)
        files = build_listed(tmp, lambda a, b, f: "f%03d.dat" % f)
        write(os.path.join(tmp, "runtime-package.json"),
              json.dumps(manifest(files)).encode())
        for c in range(100):
            d = os.path.join(tmp, "cache", "c%03d" % c)
            os.makedirs(d)
            for f in range(1000):
                with open(os.path.join(d, "u%04d.js" % f), "wb") as out:
                    out.write(b"//\n")
        os.rename(tmp, undeclared)
    trees["undeclared"] = (undeclared, 0)

    big = os.path.join(work, "manifest2m")
    if not os.path.isdir(big):
        tmp = big + ".tmp"
        shutil.rmtree(tmp, ignore_errors=True)
        # The names are padded so that the whole text ends just under the
        # limit: each listed file costs its path plus a fixed frame.
        base = len(json.dumps(manifest([(ENTRY, len(ENTRY_CONTENT), True)])))
        frame = len(json.dumps({"path": "", "bytes": 10, "executable": False})) + 2
        budget = (MANIFEST_LIMIT - base - 64) // 10000 - frame - len("assets/a00/b00/")
        files = build_listed(
            tmp, lambda a, b, f: ("f%03d-" % f) + "n" * (budget - 9) + ".dat")
        text = json.dumps(manifest(files)).encode()
        assert len(text) <= MANIFEST_LIMIT, len(text)
        write(os.path.join(tmp, "runtime-package.json"), text)
        os.rename(tmp, big)
    trees["manifest2m"] = (big, 0)

    brackets = os.path.join(work, "brackets")
    if not os.path.isdir(brackets):
        tmp = brackets + ".tmp"
        shutil.rmtree(tmp, ignore_errors=True)
        write(os.path.join(tmp, ENTRY), ENTRY_CONTENT, 0o755)
        write(os.path.join(tmp, "runtime-package.json"), b"[" * MANIFEST_LIMIT)
        os.rename(tmp, brackets)
    trees["brackets"] = (brackets, 20)

    return trees


# A process forked from this interpreter starts with the interpreter's
# resident pages counted in its peak (the kernel keeps the high-water mark
# across exec), so peak memory is measured by a tiny C runner: it forks the
# command from its own small image, waits for it with wait4 and prints the
# child's figures.
RUNNER_C = r"""
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
int main(int argc, char** argv) {
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  pid_t pid = fork();
  if (pid == 0) { execvp(argv[1], argv + 1); _exit(127); }
  int status; struct rusage u;
  if (wait4(pid, &status, 0, &u) < 0) return 126;
  clock_gettime(CLOCK_MONOTONIC, &b);
  fprintf(stderr, "RUSAGE %d %.6f %.6f %.6f %ld\n",
          WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
          (b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9,
          u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6,
          u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6, u.ru_maxrss);
  return 0;
}
"""


# The check's system calls alone: argv[1] is the runtime directory, argv[2]
# a file with one listed relative path per line.
CALLS_C = r"""
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
static char path[8192];
static int walk(size_t len) {
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  DIR *dir = fdopendir(fd);
  if (dir == NULL) { close(fd); return -1; }
  struct dirent *e;
  while ((e = readdir(dir)) != NULL) {
    const char *n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    size_t l = strlen(n);
    if (len + 1 + l >= sizeof path) { closedir(dir); return -1; }
    path[len] = '/';
    memcpy(path + len + 1, n, l + 1);
    if (e->d_type == DT_DIR) {
      if (walk(len + 1 + l) != 0) { closedir(dir); return -1; }
    } else {
      struct stat st;
      lstat(path, &st);
    }
  }
  closedir(dir);
  path[len] = 0;
  return 0;
}
int main(int argc, char **argv) {
  if (argc != 3) return 2;
  size_t root = strlen(argv[1]);
  if (root + 1 >= sizeof path) return 2;
  struct stat st;
  memcpy(path, argv[1], root + 1);
  lstat(path, &st);
  if (walk(root) != 0) return 1;
  /* The manifest: each segment's status, then read through the limit. */
  snprintf(path + root, sizeof path - root, "/runtime-package.json");
  lstat(path, &st);
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd >= 0) {
    static char buf[65536];
    fstat(fd, &st);
    size_t total = 0;
    ssize_t got;
    while (total < 2097153 && (got = read(fd, buf, sizeof buf)) > 0) total += got;
    close(fd);
  }
  FILE *list = fopen(argv[2], "r");
  if (list == NULL) return 1;
  static char line[8192];
  while (fgets(line, sizeof line, list) != NULL) {
    size_t l = strcspn(line, "\n");
    if (root + 1 + l >= sizeof path) continue;
    path[root] = '/';
    for (size_t i = 0; i <= l; ++i) {
      if (i == l || line[i] == '/') {
        path[root + 1 + i] = 0;
        lstat(path, &st);
      }
      path[root + 1 + i] = line[i];
    }
    path[root + 1 + l] = 0;
    lstat(path, &st);
  }
  fclose(list);
  path[root] = 0;
  return walk(root) != 0;
}
"""


def build_c(work, name, source, static=False):
    cc = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
    if cc is None:
        return None
    src = os.path.join(work, name + ".c")
    exe = os.path.join(work, name)
    with open(src, "w") as f:
        f.write(source)
    args = [cc, "-O2", "-o", exe, src] + (["-static"] if static else [])
    if subprocess.run(args).returncode != 0:
        return None
    return exe


def write_listed_paths(tree, out):
    """Writes the listed paths of the tree's manifest, one a line; False when
    the manifest is no manifest (the brackets tree)."""
    try:
        with open(os.path.join(tree, "runtime-package.json"), "rb") as f:
            files = json.load(f)["requiredFiles"]
    except (ValueError, KeyError, TypeError, RecursionError):
        return False
    with open(out, "w") as f:
        for entry in files:
            f.write(entry["path"] + "\n")
    return True


def build_runner(work):
    return build_c(work, "rusage_runner", RUNNER_C)


def measure(argv, cwd, keep_output, runner):
    """Runs argv once; returns (exit code, stdout, wall s, user s, sys s, peak RSS KiB)."""
    if runner is not None:
        proc = subprocess.run([runner] + argv, cwd=cwd,
                              stdout=subprocess.PIPE if keep_output else subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
        line = [l for l in proc.stderr.decode().splitlines() if l.startswith("RUSAGE ")][-1]
        code, wall, user, sys_, rss = line.split()[1:]
        return (int(code), proc.stdout or b"", float(wall), float(user), float(sys_),
                int(rss))
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd,
                            stdout=subprocess.PIPE if keep_output else subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    out = proc.stdout.read() if keep_output else b""
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    return (os.waitstatus_to_exitcode(status), out, wall, usage.ru_utime, usage.ru_stime,
            usage.ru_maxrss)


def run_many(argv, cwd, runs, runner, keep_output=True):
    measure(argv, cwd, keep_output, runner)  # warm the caches
    results = [measure(argv, cwd, keep_output, runner) for _ in range(runs)]
    med = lambda i: statistics.median(r[i] for r in results)
    return results[-1][0], results[-1][1], med(2), med(3), med(4), max(r[5] for r in results)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--launcher", required=True, help="the built skill-launcher binary")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", help="directory for the trees (default: a new temporary one)")
    parser.add_argument("--keep", action="store_true", help="keep the trees for the next run")
    parser.add_argument("--trees", help="comma-separated names of the trees to time (default: all)")
    args = parser.parse_args()

    work = args.work or tempfile.mkdtemp(prefix="sl-bench-")
    os.makedirs(work, exist_ok=True)
    try:
        skill = os.path.join(work, "skill")
        write(os.path.join(skill, "SKILL.md"), SKILL_MD.encode())
        launcher = os.path.join(skill, "skill-launcher")
        shutil.copy2(args.launcher, launcher)

        runner = build_runner(work)
        if runner is None:
            print("no C compiler: peak memory includes this interpreter's own pages, "
                  "and no calls rows")
        calls = build_c(work, "check_floor", CALLS_C, static=True) if runner is not None else None
        t0 = time.perf_counter()
        trees = build_trees(work)
        print("trees ready in %.1f s (%s)\n" % (time.perf_counter() - t0, work))

        header = "%-11s %-6s %9s %9s %9s %7s %9s" % (
            "tree", "what", "wall ms", "user ms", "sys ms", "user%", "maxrss KiB")
        print(header)
        print("-" * len(header))
        failed = False
        wanted = set(args.trees.split(",")) if args.trees else None
        ratios = []
        for name, (tree, want) in trees.items():
            if wanted is not None and name not in wanted:
                continue
            code, out, wall, user, sys_, rss = run_many(
                [launcher, "check", "--runtime-dir", tree], skill, args.runs, runner)
            mine = (wall, user + sys_)
            status = json.loads(out)["status"] if out else "(no output)"
            status += ", manifest %d bytes" % os.path.getsize(
                os.path.join(tree, "runtime-package.json"))
            if code != want:
                failed = True
                print("%s: exit code %d (%s), expected %d" % (name, code, status, want),
                      file=sys.stderr)
            share = 100.0 * user / (user + sys_) if user + sys_ > 0 else 0.0
            print("%-11s %-6s %9.1f %9.1f %9.1f %6.1f%% %9d   %s" % (
                name, "check", wall * 1e3, user * 1e3, sys_ * 1e3, share, rss, status))
            if name == "brackets":
                continue
            _, _, wall, user, sys_, rss = run_many(
                ["find", tree, "-printf", "%s %m\n"], skill, args.runs, runner,
                keep_output=False)
            found = (wall, user + sys_)
            share = 100.0 * user / (user + sys_) if user + sys_ > 0 else 0.0
            print("%-11s %-6s %9.1f %9.1f %9.1f %6.1f%% %9d" % (
                "", "find", wall * 1e3, user * 1e3, sys_ * 1e3, share, rss))
            listed_paths = os.path.join(work, name + ".paths")
            if calls is None or not write_listed_paths(tree, listed_paths):
                continue
            _, _, wall, user, sys_, rss = run_many(
                [calls, tree, listed_paths], skill, args.runs, runner, keep_output=False)
            floor = (wall, user + sys_)
            share = 100.0 * user / (user + sys_) if user + sys_ > 0 else 0.0
            print("%-11s %-6s %9.1f %9.1f %9.1f %6.1f%% %9d" % (
                "", "floor", wall * 1e3, user * 1e3, sys_ * 1e3, share, rss))
            ratios.append((name, mine, floor, found))
        if ratios:
            print("\n%-11s %14s %14s %14s %14s" % (
                "tree", "wall/floor", "cpu/floor", "wall/find", "cpu/find"))
            for name, mine, floor, found in ratios:
                print("%-11s %13.2fx %13.2fx %13.2fx %13.2fx" % (
                    name, mine[0] / floor[0], mine[1] / floor[1], mine[0] / found[0],
                    mine[1] / found[1]))
        print("\nmedians of %d runs after one warm-up run; maxrss is the largest seen" %
              args.runs)
        return 1 if failed else 0
    finally:
        if not args.keep and not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
