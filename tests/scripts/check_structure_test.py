"""The structure check passes a sound tree and names every breach of a
broken one: a cycle between two folders (also through a relative include),
a longer cycle, and an include that reaches a higher layer."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = sys.argv.pop(1) if len(sys.argv) > 1 else None


def make_tree(root, files):
    for path, includes in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as out:
            for include in includes:
                out.write(f'#include "{include}"\n')


def run_check(files):
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, files)
        result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return result.returncode, result.stdout


SOUND = {
    "engine/foundation/os/file.h": [],
    "engine/foundation/errors/raise.h": ["engine/foundation/os/file.h"],
    "engine/storage/table/table.h": ["engine/foundation/errors/raise.h", "<vector>"],
    "engine/storage/table/table.cpp": ["table.h", "engine/storage/table/missing.h"],
    "engine/cursor/core/cursor.h": ["engine/storage/table/table.h"],
}


class StructureCheck(unittest.TestCase):
    def test_sound_tree_passes(self):
        code, out = run_check(SOUND)
        self.assertEqual(code, 0, out)
        self.assertEqual(out, "")

    def test_breaches_fail_and_are_named(self):
        cases = [
            ("two folders", {"engine/foundation/os/file.cpp": ["engine/foundation/errors/raise.h"]},
             ["engine/foundation/errors engine/foundation/os",
              "engine/foundation/os/file.cpp:1: engine/foundation/errors/raise.h"]),
            ("relative include", {"engine/foundation/os/more.cpp": ["../errors/raise.h"]},
             ["engine/foundation/errors engine/foundation/os"]),
            ("three folders", {
                "engine/storage/journal/j.h": ["engine/storage/table/table.h"],
                "engine/storage/lockfile/l.h": ["engine/storage/journal/j.h"],
                "engine/storage/table/t2.h": ["engine/storage/lockfile/l.h"]},
             ["engine/storage/journal engine/storage/lockfile engine/storage/table"]),
            ("higher layer", {"engine/storage/table/up.h": ["engine/cursor/core/cursor.h"]},
             ["layer storage includes the higher layer cursor: engine/storage/table/up.h:1"]),
        ]
        for name, extra, expected in cases:
            with self.subTest(name):
                code, out = run_check({**SOUND, **extra})
                self.assertEqual(code, 1, out)
                for text in expected:
                    self.assertIn(text, out)
                self.assertIn("structure check failed", out)


if __name__ == "__main__":
    unittest.main()
