"""skill-launcher-kit stamp on the macOS launchers built on this host with
Zig (the presets darwin-amd64-zig and darwin-arm64-zig): a stamped placeholder
launcher is byte for byte the launcher a build with that configuration makes,
and the arm64 one keeps a valid ad-hoc code signature, checked by an
independent verifier (macho_signature.py). The launchers cannot run here;
their behaviour is tested on a Mac.

The launchers are those of the presets' builds, made before this test runs
(tools/test does): the placeholder each build makes and the launcher it makes
with the stamp configuration of variants.py (its target
skill-launcher-variant-stamp-config). This test builds nothing."""

import hashlib
import json
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

import harness as h
import macho_signature
import variants

KIT = os.environ.get("SL_KIT", "")
KEYS = ("darwin-arm64", "darwin-amd64")


def kit(*args):
    p = subprocess.run([KIT, *args], capture_output=True)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def darwin_builds():
    """{key: build directory} of the presets' darwin builds, or the reason
    they can't be tested."""
    builds = {key: h.preset_build(key + "-zig") for key in KEYS}
    for key, build_dir in builds.items():
        for path in (os.path.join(build_dir, "skill-launcher"),
                     os.path.join(build_dir, "variants", "stamp-config", "skill-launcher")):
            if not os.path.exists(path):
                return None, ("%s is not built: build the preset %s-zig first (tools/test does)"
                              % (path, key))
    return builds, None


@unittest.skipUnless(KIT, "SL_KIT is not set; run through ctest")
class StampDarwinTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if h.EMULATOR or h.SANITIZED:
            raise unittest.SkipTest("the darwin launchers are stamped in the run of the plain "
                                    "native build")
        builds, reason = darwin_builds()
        if builds is None:
            raise unittest.SkipTest(reason)
        cls.placeholder, cls.built, cls.config = {}, {}, {}
        for key, build_dir in builds.items():
            cls.placeholder[key] = os.path.join(build_dir, "skill-launcher")
            cls.built[key] = os.path.join(build_dir, "variants", "stamp-config", "skill-launcher")
            cls.config[key] = os.path.join(build_dir, "variants", "stamp-config.json")
        cls.tmp = tempfile.mkdtemp(prefix="sl-stamp-darwin-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def stamp(self, key, launcher=None):
        out = os.path.join(self.tmp, key + "-stamped")
        code, stdout, err = kit("stamp", "--config", self.config[key],
                                launcher or self.placeholder[key], out)
        return code, stdout, err, out

    def test_stamped_placeholder_is_the_built_launcher(self):
        for key in KEYS:
            with self.subTest(key=key):
                self.assertNotEqual(read(self.placeholder[key]), read(self.built[key]))
                code, _, err, out = self.stamp(key)
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(hashlib.sha256(read(out)).hexdigest(),
                                 hashlib.sha256(read(self.built[key])).hexdigest())
                code, stdout, _ = kit("inspect", "--json", out)
                self.assertEqual(code, 0)
                report = json.loads(stdout)
                self.assertEqual((report["platform"], report["configuration"], report["valid"]),
                                 (key, variants.stamp_config(key), True))

    def test_uuid_not_derived_by_the_linker_is_kept(self):
        # A UUID set another way (another linker, a hand-made one): stamp
        # keeps it, and everything else is what the build makes.
        for key in KEYS:
            with self.subTest(key=key):
                data = bytearray(read(self.placeholder[key]))
                uuid, _ = uuid_and_linkedit(bytes(data))
                data[uuid:uuid + 16] = bytes(range(16))
                launcher = os.path.join(self.tmp, key + "-own-uuid")
                with open(launcher, "wb") as f:
                    f.write(data)
                code, _, err, out = self.stamp(key, launcher)
                self.assertEqual((code, err), (0, ""))
                stamped, built = read(out), read(self.built[key])
                self.assertEqual(stamped[uuid:uuid + 16], bytes(range(16)))
                if key == "darwin-arm64":
                    self.assertEqual(macho_signature.verify(stamped)[0], [])
                    sig_offset, _ = signature_span(stamped)
                else:
                    sig_offset = len(built)
                self.assertEqual(stamped[:uuid] + stamped[uuid + 16:sig_offset],
                                 built[:uuid] + built[uuid + 16:sig_offset])

    def test_arm64_signature_stays_valid(self):
        placeholder = read(self.placeholder["darwin-arm64"])
        problems, facts = macho_signature.verify(placeholder)
        self.assertEqual(problems, [])
        self.assertTrue(facts["adhoc"])
        self.assertEqual(facts["directories"][0]["identifier"], "skill-launcher")
        # A changed byte in a code page breaks the signature.
        changed = bytearray(placeholder)
        changed[len(changed) // 3] ^= 0x01
        problems, _ = macho_signature.verify(bytes(changed))
        self.assertEqual(len(problems), 1)
        self.assertIn("page", problems[0])
        # The stamped launcher is valid; its bytes with the placeholder's
        # signature (the region replaced, nothing renewed) are not.
        code, _, err, out = self.stamp("darwin-arm64")
        self.assertEqual((code, err), (0, ""))
        stamped = read(out)
        self.assertEqual(macho_signature.verify(stamped)[0], [])
        sig_offset, sig_size = signature_span(stamped)
        unrenewed = (stamped[:sig_offset] + placeholder[sig_offset:sig_offset + sig_size] +
                     stamped[sig_offset + sig_size:])
        self.assertNotEqual(macho_signature.verify(unrenewed)[0], [])

    def test_amd64_has_no_signature(self):
        self.assertEqual(macho_signature.verify(read(self.placeholder["darwin-amd64"]))[0],
                         ["no LC_CODE_SIGNATURE"])

    def test_signature_that_cannot_be_renewed_is_said(self):
        # The code directory's flags without the ad-hoc bit: a signature meant
        # for an identity. OUT is written and the author is told to sign it.
        data = bytearray(read(self.placeholder["darwin-arm64"]))
        sig_offset, _ = signature_span(bytes(data))
        cd = sig_offset + struct.unpack_from(">I", data, sig_offset + 16)[0]
        flags = struct.unpack_from(">I", data, cd + 12)[0]
        struct.pack_into(">I", data, cd + 12, flags & ~0x2)
        launcher = os.path.join(self.tmp, "identity-signed")
        with open(launcher, "wb") as f:
            f.write(data)
        os.chmod(launcher, 0o755)
        code, _, err, out = self.stamp("darwin-arm64", launcher)
        self.assertEqual(code, 1)
        self.assertEqual(err, "skill-launcher-kit stamp: %s: the code signature is not ad hoc: it "
                              "was made with a signing identity, which only its owner can renew; "
                              "macOS will refuse to start it until it is signed again on a Mac, "
                              "with that identity or ad hoc: codesign --force --sign - %s\n"
                         % (out, out))
        self.assertTrue(os.path.exists(out))


def uuid_and_linkedit(data):
    """Offset of the LC_UUID bytes and file offset of __LINKEDIT."""
    ncmds = struct.unpack_from("<I", data, 16)[0]
    pos, uuid, linkedit = 32, None, None
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", data, pos)
        if cmd == 0x1B:
            uuid = pos + 8
        elif cmd == 0x19 and data[pos + 8:pos + 24].rstrip(b"\0") == b"__LINKEDIT":
            linkedit = struct.unpack_from("<Q", data, pos + 40)[0]
        pos += size
    return uuid, linkedit


def signature_span(data):
    """(dataoff, datasize) of LC_CODE_SIGNATURE."""
    ncmds = struct.unpack_from("<I", data, 16)[0]
    pos = 32
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", data, pos)
        if cmd == 0x1D:
            return struct.unpack_from("<II", data, pos + 8)
        pos += size
    raise AssertionError("no LC_CODE_SIGNATURE")


if __name__ == "__main__":
    unittest.main()
