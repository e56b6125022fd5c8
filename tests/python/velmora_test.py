"""The velmora module from Python: words() over the capture's memory,
channel() against a per-sample reference, decode() against nxcli's CSV, and
errors with nxcli's messages. Needs NXCLI (the nxcli program) and the module
on PYTHONPATH."""
import csv
import gc
import io
import json
import os
import subprocess
import tempfile
import unittest

import numpy as np

import velmora

NXCLI = os.environ["NXCLI"]
HERE = os.path.dirname(os.path.abspath(__file__))
WORDS = os.path.join(HERE, "scripts", "words.py")


def nxcli(*args):
    env = dict(os.environ, NXCLI_VIRTUAL_CLOCK="1")
    r = subprocess.run([NXCLI, *args], capture_output=True, env=env)
    # Bytes as written: a quoted field may hold a carriage return.
    r.stdout, r.stderr = r.stdout.decode(), r.stderr.decode()
    return r


class VelmoraTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.path = os.path.join(cls.dir.name, "bench.nxc")
        r = nxcli("--demo", "capture", "--depth", "100K", "--name", "B3=Strobe", "--out", cls.path)
        assert r.returncode == 0, r.stderr
        cls.external = os.path.join(cls.dir.name, "external.nxc")
        r = nxcli("--demo", "capture", "--depth", "10K", "--rate", "CLKA Rise", "--out", cls.external)
        assert r.returncode == 0, r.stderr

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_the_capture_describes_itself(self):
        cap = velmora.open(self.path)
        self.assertEqual(cap.depth, 102400)
        self.assertEqual(len(cap), cap.depth)
        self.assertEqual(cap.rate, 2000000)
        self.assertEqual(cap.trigger, 51200)
        self.assertEqual(len(cap.names), 32)
        self.assertEqual(cap.names[:3], ["A0", "B0", "A1"])
        self.assertEqual(cap.names[7], "Strobe")  # B3 is channel 7
        self.assertIsNone(velmora.open(self.external).rate)

    def test_words_are_the_captures_own_memory(self):
        cap = velmora.open(self.path)
        a, b = cap.words(), cap.words()
        self.assertEqual(a.dtype, np.uint32)
        self.assertEqual(a.shape, (cap.depth,))
        self.assertEqual(a.ctypes.data, b.ctypes.data)
        self.assertTrue(np.shares_memory(a, b))
        self.assertFalse(a.flags.writeable)
        with self.assertRaises(ValueError):
            a[0] = 1
        total = int(a.sum(dtype=np.uint64))
        del cap, b
        gc.collect()
        self.assertEqual(int(a.sum(dtype=np.uint64)), total)  # the array keeps the capture

    def test_channel_against_a_per_sample_reference(self):
        cap = velmora.open(self.path)
        words = cap.words()
        head = words[:5000].tolist()
        for which, ch in [(0, 0), (4, 4), (31, 31), ("A2", 4), ("B15", 31), ("Strobe", 7)]:
            got = cap.channel(which)
            self.assertEqual(got.dtype, np.uint8)
            self.assertEqual(got.shape, (cap.depth,))
            self.assertEqual(got[:5000].tolist(), [(w >> ch) & 1 for w in head], which)
            self.assertTrue(np.array_equal(got, ((words >> ch) & 1).astype(np.uint8)), which)
            self.assertFalse(np.shares_memory(got, words))
        self.assertGreater(int(cap.channel("A2").sum()), 0)
        for bad, error in [(32, IndexError), (-1, IndexError), ("C1", KeyError), (True, TypeError), (1.5, TypeError)]:
            with self.assertRaises(error, msg=repr(bad)):
                cap.channel(bad)

    def test_channel_of_deep_and_odd_captures(self):
        # A deep capture (its array on large pages) and one whose depth is no
        # multiple of the sixteen samples a step: every sample against the words.
        deep = os.path.join(self.dir.name, "deep.nxc")
        r = nxcli("--demo", "capture", "--depth", "2M", "--out", deep)
        self.assertEqual(r.returncode, 0, r.stderr)
        export = os.path.join(self.dir.name, "export.csv")
        r = nxcli("--demo", "capture", "--depth", "2K", "--out", export)
        self.assertEqual(r.returncode, 0, r.stderr)
        odd = os.path.join(self.dir.name, "odd.csv")
        with open(export) as f, open(odd, "w") as out:
            out.writelines(f.readlines()[:3 + 1003])
        for path, depth in [(deep, 2 * 1024 * 1024), (odd, 1003)]:
            cap = velmora.open(path)
            self.assertEqual(cap.depth, depth)
            words = cap.words()
            for ch in (0, 4, 9, 31):
                self.assertTrue(np.array_equal(cap.channel(ch), ((words >> ch) & 1).astype(np.uint8)), (path, ch))
            tail = words[-40:].tolist()
            self.assertEqual(cap.channel(4)[-40:].tolist(), [(w >> 4) & 1 for w in tail])

    def rows_of_cli(self, *specs):
        args = ["decode", "--in", self.path]
        for s in specs:
            args += ["--decoder", s]
        r = nxcli(*args)
        self.assertEqual(r.returncode, 0, r.stderr)
        rows = []
        for row in csv.DictReader(io.StringIO(r.stdout, newline="")):
            value = row["Value"]
            if value.startswith("0x"):
                value = int(value, 16)
            elif value == "":
                value = None
            rows.append((int(row["Start"]), int(row["End"]), row["Decoder"], row["Kind"], value,
                         row["Flags"].split()))
        return rows

    def test_decode_equals_the_cli_csv(self):
        cap = velmora.open(self.path)
        specs = ["i2c:scl=A0,sda=A1", "uart:rx=A2,baud=115200", "spi:clk=A3,data=A4,cs=A6",
                 "script:file=%s,on=UART,case=upper" % WORDS]
        got = [(r["start"], r["end"], r["decoder"], r["kind"], r["value"], r["flags"])
               for r in velmora.decode(cap, *specs)]
        want = self.rows_of_cli(*specs)
        self.assertGreater(len(want), 500)
        self.assertEqual(got, want)
        words = [r[4] for r in got if r[2] == "Words" and r[3] == "word"]
        self.assertIn("QUICK", words)
        self.assertIn(("bytes", "Words"), {(r[3], r[2]) for r in got})

    def test_errors_carry_nxclis_messages(self):
        cap = velmora.open(self.path)
        missing = os.path.join(self.dir.name, "missing.nxc")
        cases = [
            (lambda: velmora.open(missing), ["decode", "--in", missing, "--decoder", "i2c:scl=A0,sda=A1"]),
            (lambda: velmora.decode(cap, "can:rx=A0"), ["decode", "--in", self.path, "--decoder", "can:rx=A0"]),
            (lambda: velmora.decode(cap, "uart:rx=A2,baud=115200", "script:file=%s,on=UART,bogus=1" % WORDS),
             ["decode", "--in", self.path, "--decoder", "uart:rx=A2,baud=115200", "--decoder",
              "script:file=%s,on=UART,bogus=1" % WORDS]),
        ]
        for call, args in cases:
            with self.assertRaises(velmora.Error) as caught:
                call()
            r = nxcli(*args)
            self.assertNotEqual(r.returncode, 0)
            self.assertEqual("nxcli: %s\n" % caught.exception, r.stderr)

    def test_stats_are_the_dict_nxcli_stats_prints(self):
        cap = velmora.open(self.path)
        for args, call in [(["--channel", "A2"], lambda: velmora.stats(cap, "A2")),
                           (["--channel", "B1", "--from", "100", "--to", "60000"],
                            lambda: velmora.stats(cap, 3, start=100, end=60000))]:
            r = nxcli("stats", "--in", self.path, *args)
            self.assertEqual(r.returncode, 0, r.stderr)
            got = call()
            self.assertEqual(got, json.loads(r.stdout))
            self.assertGreater(got["edges"], 0)
        with self.assertRaises(velmora.Error) as caught:
            velmora.stats(cap, "A2", start=cap.depth)
        r = nxcli("stats", "--in", self.path, "--channel", "A2", "--from", str(cap.depth))
        self.assertEqual("nxcli: %s\n" % caught.exception, r.stderr)

    def test_a_failing_script_raises_with_its_line(self):
        cap = velmora.open(self.path)
        with tempfile.NamedTemporaryFile("w", suffix=".py", dir=self.dir.name, delete=False) as f:
            f.write("class Decoder:\n    def __init__(self, s):\n        pass\n"
                    "    def decode(self, frame):\n        raise RuntimeError('bad frame %d' % frame.start)\n")
        with self.assertRaises(velmora.Error) as caught:
            velmora.decode(cap, "uart:rx=A2,baud=115200", "script:file=%s,on=UART" % f.name)
        self.assertIn("%s:5: RuntimeError: bad frame 150" % f.name, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
