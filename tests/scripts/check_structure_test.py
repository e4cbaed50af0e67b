"""The structure check passes the checkout and a sound tree, and names every
breach of a broken one: a cycle between two folders (also through a relative
include), a longer cycle, an include that reaches a higher layer, in the
engine, the data-access library and the application alike, and a layer that
has no place in the order."""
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
    "engine/components/session/session.h": ["platform/data/dataset.h"],
    "platform/data/dataset.h": ["engine/foundation/errors/raise.h"],
    "platform/dataqt/grid.h": ["platform/data/dataset.h"],
    "platform/dataqt/grid.cpp": ["grid.h"],
    "app/main/window.h": ["platform/dataqt/grid.h", "engine/components/session/session.h"],
    "app/forms/common/form.h": ["app/main/window.h"],
    "app/forms/projects/projects.cpp": ["../common/form.h"],
}


class StructureCheck(unittest.TestCase):
    def test_checkout_passes(self):
        result = subprocess.run([sys.executable, CHECK], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout)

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
            ("library above the components",
             {"platform/dataqt/dialogs/ask.cpp": ["engine/components/session/session.h"]},
             ["layer platform/dataqt includes the higher layer components: "
              "platform/dataqt/dialogs/ask.cpp:1: engine/components/session/session.h"]),
            ("library above its binding", {"platform/data/show.h": ["platform/dataqt/grid.h"]},
             ["layer platform/data includes the higher layer platform/dataqt: "
              "platform/data/show.h:1",
              "folders that include each other in a cycle: platform/data platform/dataqt"]),
            ("components above the application",
             {"engine/components/session/s.cpp": ["app/main/window.h"]},
             ["layer components includes the higher layer app: engine/components/session/s.cpp:1"]),
            ("two application folders", {"app/main/window.cpp": ["app/forms/common/form.h"]},
             ["folders that include each other in a cycle: app/forms/common app/main",
              "app/main/window.cpp:1: app/forms/common/form.h"]),
            ("two sibling folders through a relative include",
             {"app/forms/common/more.h": ["../projects/projects.h"],
              "app/forms/projects/projects.h": []},
             ["folders that include each other in a cycle: app/forms/common app/forms/projects",
              "app/forms/common/more.h:1: app/forms/projects/projects.h"]),
            ("library folder and its subfolder", {
                "platform/dataqt/extra/e.h": ["platform/dataqt/grid.h"],
                "platform/dataqt/grid2.h": ["platform/dataqt/extra/e.h"]},
             ["folders that include each other in a cycle: platform/dataqt platform/dataqt/extra"]),
            ("a layer out of the order", {"platform/newlib/x.h": []},
             ["layer platform/newlib has no place in the layer order: platform/newlib/x.h"]),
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
