#!/usr/bin/env python3
"""scripts/check_engine_layers.py on small engine trees written here, then on the real engine/."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check_engine_layers.py")


def run(engine_dir=None):
    args = [sys.executable, SCRIPT] + ([engine_dir] if engine_dir else [])
    p = subprocess.run(args, capture_output=True, text=True)
    return p.returncode, p.stdout.splitlines()


class EngineLayers(unittest.TestCase):
    def tree(self, files):
        d = tempfile.TemporaryDirectory()
        self.addCleanup(d.cleanup)
        for rel, text in files.items():
            path = os.path.join(d.name, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        return d.name

    def test_includes_of_the_own_layer_and_below_pass(self):
        d = self.tree({
            "render/mesh.cpp": '#include "engine/render/mesh.h"\n#include "engine/animation/clip.h"\n'
                               '#include "engine/content/x.h"\n#include "engine/math/v.h"\n#include <vector>\n',
            "gui/text.h": '#include "engine/render/mesh.h"\n#include "engine/core/object.h"\n',
            "engine_registration.cpp": '#include "engine/gui/gui_types.h"\n#include "engine/physics/p.h"\n',
        })
        status, lines = run(d)
        self.assertEqual(status, 0, lines)

    def test_each_include_against_the_order_is_named(self):
        cases = [
            ("content/fields.h", '#include "engine/animation/curve.h"\n', "a layer above"),
            ("core/physics.h", '\n#include "engine/physics/hit.h"\n', "a layer above"),
            ("gui/x.cpp", '#include "engine/physics/collider.h"\n', "a peer"),
            ("content/y.cpp", '#include "engine/lua/lua_state.h"\n', "a peer"),
            ("render/z.cpp", '#include "engine/engine_registration.h"\n', "a layer above"),
            ("core/w.cpp", '#include "host/game_entry.h"\n', "outside the engine"),
            ("newthing/a.h", '#include "engine/core/object.h"\n', "no place in the layer order"),
        ]
        for rel, text, why in cases:
            with self.subTest(rel):
                status, lines = run(self.tree({rel: text}))
                self.assertEqual(status, 1, lines)
                self.assertEqual(len(lines), 2, lines)
                self.assertIn(why, lines[0])
                self.assertTrue(lines[0].startswith("engine/" + rel), lines)
        status, lines = run(self.tree({"core/physics.h": '\n#include "engine/physics/hit.h"\n'}))
        self.assertEqual(lines[0], "engine/core/physics.h:2: core includes engine/physics/hit.h (physics, a layer above)")

    def test_the_engine_follows_the_order(self):
        status, lines = run()
        self.assertEqual(status, 0, lines)


if __name__ == "__main__":
    unittest.main()
