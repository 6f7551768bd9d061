"""The launchers the end-to-end tests use beside the build's own: the same
launcher built with other build inputs (a bad embedded configuration, another
platform key, the configuration a stamp is compared with).

The build makes every one of them, from the objects of its own launcher, so
that no test builds anything: tests/variants/CMakeLists.txt runs

    python3 variants.py PLATFORM DIR

when it is configured, which writes each variant's input file into DIR and
prints one line per variant that the build makes for PLATFORM:
NAME|VARIABLE=VALUE|... A test finds variant NAME with harness.variant(NAME).
"""

import base64
import json
import os
import sys

from fixture import ENTRY, HOST, shipped_config


def stamp_config(platform):
    """The configuration of the launcher a stamp is compared with: another
    version, fewer platforms and a text of another length than the shipped
    one."""
    return shipped_config(skillVersion="2.0.0",
                          platforms={platform: {"entry": ENTRY[platform]},
                                     "linux-arm64": {"entry": "bin/other"}})


def _json(config):
    return {"SKILL_LAUNCHER_CONFIG_JSON": config}


def _embedded(data):
    return {"SKILL_LAUNCHER_EMBEDDED_CONFIG_FILE": data}


# name: (the build inputs for a platform key, the platform keys it is built
# for or None for every one). A JSON value is written to a file the build
# encodes itself; bytes are the exact embedded text.
VARIANTS = {
    # The build inputs of the tests' own Skill, whatever the build was
    # configured with: the placeholder the stamp and launchers tests start from.
    "shipped": (lambda p: {}, None),
    "stamp-config": (lambda p: _json(stamp_config(p)), None),
    "key-windows": (lambda p: {"SKILL_LAUNCHER_PLATFORM": "windows-amd64"}, None),
    "mirror-host": (lambda p: {"SKILL_LAUNCHER_DOWNLOAD_HOST": "mirror.example.org"}, None),
    "version-2.0.0": (lambda p: _json(shipped_config(skillVersion="2.0.0")), None),
    # Configurations the launcher refuses at its start.
    "bad-base64": (lambda p: _embedded(b"not base64!"), None),
    "two-json-values": (lambda p: _embedded(base64.b64encode(b'{"schemaVersion":1} {}')), None),
    "schema-version-2": (lambda p: _json(shipped_config(schemaVersion=2)), None),
    "skill-id-not-lowercase": (lambda p: _json(shipped_config(skillId="Corvane")), None),
    "install-doc-not-https": (lambda p: _json(shipped_config(installDocUrl="http://x/doc")), None),
    "archive-url-unknown-field": (
        lambda p: _json(shipped_config(runtimeArchiveUrlTemplate="https://h/{version}/{arch}.zip")),
        None),
    "no-platforms": (lambda p: _json(shipped_config(platforms={})), None),
    "entry-climbs-out": (
        lambda p: _json(shipped_config(platforms={"linux-amd64": {"entry": "bin/../x"}})), None),
    # A batch file as the entry: Windows starts it through cmd.exe.
    "run-cmd-entry": (lambda p: _json(shipped_config(platforms={p: {"entry": "bin/run.cmd"}})),
                      {"windows-amd64"}),
}


def _write_if_changed(path, data):
    # An unchanged file keeps its time: the build reads it when configured
    # and would otherwise configure itself again at every build.
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except FileNotFoundError:
        pass
    with open(path, "wb") as f:
        f.write(data)


def write(platform, directory):
    """Writes the input files of the variants built for `platform` and
    returns their lines."""
    os.makedirs(directory, exist_ok=True)
    lines = []
    for name, (inputs_of, platforms) in VARIANTS.items():
        if platforms is not None and platform not in platforms:
            continue
        fields = [name, "SKILL_LAUNCHER_DOWNLOAD_HOST=" + HOST]
        for variable, value in inputs_of(platform).items():
            if isinstance(value, dict):
                path = os.path.join(directory, name + ".json")
                _write_if_changed(path, (json.dumps(value, indent=1) + "\n").encode())
                value = path
            elif isinstance(value, bytes):
                path = os.path.join(directory, name + ".txt")
                _write_if_changed(path, value)
                value = path
            fields.append("%s=%s" % (variable, value))
        lines.append("|".join(fields))
    return lines


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: variants.py PLATFORM DIR")
    print("\n".join(write(sys.argv[1], sys.argv[2])))
