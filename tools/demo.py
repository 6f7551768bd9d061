"""Makes a sample runtime ZIP with skill-launcher-kit, then plays the agent
against a sample Skill package: check, prepare what the plan asks for, check
again, run. Usage: demo.py LAUNCHER KIT"""

import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import zipfile

PLATFORMS = {("linux", "x86_64"): "linux-amd64", ("linux", "aarch64"): "linux-arm64",
             ("darwin", "x86_64"): "darwin-amd64", ("darwin", "arm64"): "darwin-arm64"}

BUSINESS = """#!/bin/sh
echo "business program: arguments: $*"
echo "business program: working directory: $(pwd)"
echo "business program: SKILL_PACKAGE_ROOT=$SKILL_PACKAGE_ROOT"
echo "business program: SKILL_RUNTIME_ROOT=$SKILL_RUNTIME_ROOT"
echo "business program: SKILL_WORKSPACE_ROOT=$SKILL_WORKSPACE_ROOT"
exit 3
"""


def step(title, says):
    print()
    print("=" * 78)
    print(title)
    print("-> " + says)


def show(cmd, result):
    print("$ " + " ".join(cmd))
    text = (result.stdout or result.stderr).decode("utf-8")
    if text.strip().startswith("{"):
        print(json.dumps(json.loads(text), ensure_ascii=False, indent=2))
    else:
        print(text, end="")
    print(f"(exit code {result.returncode})")


def main():
    launcher_build = os.path.abspath(sys.argv[1])
    kit = os.path.abspath(sys.argv[2])
    uname = os.uname()
    platform = PLATFORMS.get((uname.sysname.lower(), uname.machine))
    if platform is None:
        sys.exit(f"demo: no platform key for {uname.sysname}/{uname.machine}")
    entry = "bin/corvane_" + platform.replace("-", "_")

    area = tempfile.mkdtemp(prefix="skill-launcher-demo-")
    skill = os.path.join(area, "skills", "corvane")
    workspace = os.path.join(area, "workspace")
    os.makedirs(os.path.join(skill, "launcher", platform))
    os.makedirs(workspace)
    with open(os.path.join(skill, "SKILL.md"), "w") as f:
        f.write("---\nname: corvane\nversion: 0.1.9\ndescription: a sample Skill\n---\n# Corvane\n")
    launcher = os.path.join(skill, "launcher", platform, "skill-launcher")
    shutil.copy2(launcher_build, launcher)

    # The runtime ZIP a release would publish at zipUrl, made the way an
    # author makes it: lay out the runtime directory, then let the kit write
    # its manifest and pack it.
    release = os.path.join(area, "release", platform)
    for rel, content, mode in ((entry, BUSINESS, 0o755),
                               ("assets/greeting.txt", "hello from the runtime\n", 0o644)):
        path = os.path.join(release, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(content)
        os.chmod(path, mode)
    archive = os.path.join(area, "runtime.zip")
    # The identity (skill, version, platform, entry) comes from the launcher
    # itself: the kit reads the configuration the build put into it.
    identity = ["--launcher", launcher_build]
    step("0. The Skill author makes the runtime ZIP with skill-launcher-kit.",
         "manifest lists every file with its size and execute flag; pack makes the archive "
         "(sorted, fixed timestamps, execute bits kept) after checking the manifest against the tree.")
    for cmd in ([kit, "manifest", release] + identity,
                [kit, "pack", release, "-o", archive] + identity):
        result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        show(cmd, result)
        if result.returncode != 0:
            sys.exit("demo: the kit refused the sample runtime")
    with open(os.path.join(release, "runtime-package.json")) as f:
        print(f.read(), end="")

    print(f"Sample Skill package: {skill}")
    print(f"Workspace:            {workspace}")
    print(f"Runtime ZIP:          {archive}")

    cmd = [launcher, "check", "--workspace", workspace]
    step("1. The agent asks whether the Skill is ready.",
         "prepare_required (exit 20): no runtime directory yet; the plan says what to prepare and where.")
    first = subprocess.run(cmd, stdout=subprocess.PIPE)
    show(cmd, first)
    plan = json.loads(first.stdout)
    suggested = plan["preparation"]["suggestedVersionRoot"]

    runtime_dir = os.path.join(suggested, "runtime-1")
    step("2. The agent carries out the plan with its own tools.",
         "the launcher changed nothing; the agent unpacks the runtime ZIP (here the local one, "
         "standing in for zipUrl) into a new clean directory under suggestedVersionRoot.")
    os.makedirs(runtime_dir)
    with zipfile.ZipFile(archive) as z:
        for info in z.infolist():
            target = z.extract(info, runtime_dir)
            mode = (info.external_attr >> 16) & 0o777
            if mode:
                os.chmod(target, mode)
    print(f"unpacked into {runtime_dir}:")
    for root, _, names in sorted(os.walk(runtime_dir)):
        for name in sorted(names):
            path = os.path.join(root, name)
            print(f"  {stat.filemode(os.stat(path).st_mode)}  {os.path.relpath(path, runtime_dir)}")

    cmd = [launcher, "check", "--workspace", workspace, "--runtime-dir", runtime_dir]
    step("3. The agent checks again with the prepared runtime directory.",
         "ready (exit 0): every listed file is there; nextInvocation is the exact run command line.")
    second = subprocess.run(cmd, stdout=subprocess.PIPE)
    show(cmd, second)
    ready = json.loads(second.stdout)
    if ready["status"] != "ready":
        sys.exit("demo: expected a ready answer")

    cmd = ready["nextInvocation"] + ["hello", "world"]
    step("4. The agent runs the business program with nextInvocation and its own arguments.",
         "the launcher writes nothing itself; the output and the exit code (3) are the business program's.")
    third = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    show(cmd, third)
    print()
    print(f"(the demo's files stay in {area})")
    return 0 if third.returncode == 3 else 1


if __name__ == "__main__":
    sys.exit(main())
