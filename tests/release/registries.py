"""The registries of the release tests, on 127.0.0.1: an npm registry
(verdaccio, from tools/setup-release-tools) and a Python package index
(package_index.py), each started once per test run, with the release set
published to both by tools/publish as a maintainer publishes it. Installs
then come from these alone: npm, pnpm and yarn are pointed at the npm
registry, pip and pipx at the index and never at PyPI.

    registries = Registries(release_dir, tools_dir, work_dir)
    registries.start()        # starts both and publishes
    registries.npm_env()      # environment for npm, pnpm and yarn
    registries.stop()
"""

import ctypes
import json
import os
import signal
import socket
import subprocess
import sys
import threading
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
from package_index import PackageIndex  # noqa: E402


def end_with_parent():
    """In the child before exec: a registry left by a test run that was
    killed ends with it (PR_SET_PDEATHSIG)."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Registries:
    def __init__(self, release, tools, work):
        self.release, self.tools, self.work = release, tools, work
        self.verdaccio = self.drain = None
        self.index = PackageIndex(os.path.join(work, "index"))
        self.npm_url = None
        self.log = []

    def tool(self, *path):
        return os.path.join(self.tools, "node_modules", *path)

    def start(self):
        self.start_verdaccio()
        self.index.start()
        p = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "publish"),
                            "--npm-registry", self.npm_url, "--pypi-upload-url", self.index.upload_url,
                            self.release], env=self.npm_env(), capture_output=True, text=True)
        if p.returncode != 0:
            raise RuntimeError("tools/publish failed:\n" + p.stdout + p.stderr)
        self.publish_output = p.stdout

    def start_verdaccio(self):
        port = free_port()
        self.npm_url = "http://127.0.0.1:%d/" % port
        config = os.path.join(self.work, "verdaccio.yaml")
        # No uplink: the registry serves what was published to it and
        # nothing else. JWT tokens: a publish is not slowed by a password
        # hash per request.
        with open(config, "w") as f:
            f.write("storage: %s\n"
                    "auth:\n  htpasswd:\n    file: %s\n    max_users: 10\n"
                    "uplinks: {}\n"
                    "packages:\n  '**':\n    access: $all\n    publish: $authenticated\n"
                    "security:\n  api:\n    jwt:\n      sign:\n        expiresIn: 1d\n"
                    "log: {type: stdout, format: pretty, level: warn}\n"
                    % (os.path.join(self.work, "storage"), os.path.join(self.work, "htpasswd")))
        self.verdaccio = subprocess.Popen(
            ["node", self.tool("verdaccio", "bin", "verdaccio"), "--config", config,
             "--listen", "127.0.0.1:%d" % port],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, preexec_fn=end_with_parent)
        # It says where it listens once it does.
        for line in self.verdaccio.stdout:
            self.log.append(line)
            if "http address" in line:
                break
        else:
            raise RuntimeError("verdaccio ended before it listened:\n" + "".join(self.log))
        self.drain = threading.Thread(target=lambda: self.log.extend(self.verdaccio.stdout))
        self.drain.start()
        request = urllib.request.Request(
            self.npm_url + "-/user/org.couchdb.user:release", method="PUT",
            data=json.dumps({"name": "release", "password": "release-tests"}).encode(),
            headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request) as response:
            token = json.load(response)["token"]
        with open(os.path.join(self.work, "npmrc"), "w") as f:
            f.write("registry=%s\n//127.0.0.1:%d/:_authToken=%s\n" % (self.npm_url, port, token))

    def npm_env(self, **extra):
        env = dict(os.environ, npm_config_userconfig=os.path.join(self.work, "npmrc"),
                   npm_config_cache=os.path.join(self.work, "npm-cache"),
                   npm_config_update_notifier="false", npm_config_audit="false",
                   npm_config_fund="false")
        env.update(extra)
        return env

    def pip_env(self):
        """No configuration of this machine's pip, and no index but ours."""
        env = {k: v for k, v in os.environ.items() if not k.startswith(("PIP_", "PIPX_"))}
        env.update(PIP_INDEX_URL=self.index.simple_url, PIP_DISABLE_PIP_VERSION_CHECK="1",
                   PIP_NO_CACHE_DIR="1", PIP_CONFIG_FILE=os.devnull)
        return env

    def stop(self):
        if self.verdaccio:
            self.verdaccio.terminate()
            self.verdaccio.wait()
            if self.drain:
                self.drain.join()
            self.verdaccio.stdout.close()
        self.index.stop()
