"""The example Skill of the end-to-end tests: its identity, the entry of
each platform and its shipped configuration. Imports nothing of the tests, so
that the build can read it too (variants.py)."""

SKILL_ID = "corvane"
SKILL_VERSION = "0.1.9"
HOST = "downloads.example.com"
ENTRY = {
    "windows-amd64": "bin/corvane_windows_amd64.exe",
    "linux-amd64": "bin/corvane_linux_amd64",
    "linux-arm64": "bin/corvane_linux_arm64",
    "darwin-amd64": "bin/corvane_darwin_amd64",
    "darwin-arm64": "bin/corvane_darwin_arm64",
}
INSTALL_DOC = f"https://{HOST}/Skills/corvane/corvane-install.md"


def shipped_config(**changes):
    c = {"schemaVersion": 1, "launcherProtocolVersion": 1, "skillId": SKILL_ID,
         "skillVersion": SKILL_VERSION, "installDocUrl": INSTALL_DOC,
         "runtimeArchiveUrlTemplate": f"https://{HOST}/Skills/corvane/runtime/{{version}}/{{platform}}/runtime.zip",
         "skillArchiveUrlTemplate": f"https://{HOST}/Skills/corvane/corvane-{{version}}.zip",
         "platforms": {k: {"entry": v} for k, v in ENTRY.items()}}
    c.update(changes)
    return c
