#!/usr/bin/env python3
"""The layer checker on small trees: what it lets through, and that each backward include or
library link fails the check with its file, line and include named."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../tools/check_layers.py")

LAYERS = "# lowest first\nlow\nmid\nhigh\n\nseam low -> mid  # the one exception\n"
CLEAN = {
    "low/a.h": '#include <cstdint>\n#include "low/b.h"\n#include "b.h"\n#include "mid/seam.h"\n',
    "mid/m.cpp": '#include "low/a.h"\n#include "mid/m.h"\n',
    "high/h.cpp": '  #  include "mid/m.h"\n#include "low/a.h"\n',
    "low/CMakeLists.txt": "kolvanta_library(low SOURCES a.cpp)\n",
    "mid/CMakeLists.txt": "kolvanta_library(mid SOURCES m.cpp DEPENDS kolvanta_low z)\n",
    "high/CMakeLists.txt": "kolvanta_library(high SOURCES h.cpp\n  DEPENDS kolvanta_mid kolvanta_low)\n"
                           "add_executable(tool main.cpp)\ntarget_link_libraries(tool PRIVATE kolvanta_high)\n",
    "tests/t.cpp": '#include "high/h.h"\n',
    # Other spellings of the same includes: relative to the file, and angled.
    "high/h.h": "",
    "mid/sub/s.cpp": '#include "../m.h"\n#include "../../low/a.h"\n#include <low/a.h>\n',
    # An angled name the tree does not hold is a system header, whatever its first folder.
    "low/system.cpp": '#include <high/absent.h>\n#include <zlib.h>\n',
    # The top-level file may link the layers' libraries into its own targets.
    "CMakeLists.txt": "add_executable(all main.cpp)\ntarget_link_libraries(all PRIVATE kolvanta_high kolvanta_low)\n",
    "high/sub/CMakeLists.txt": "add_executable(helper x.cpp)\ntarget_link_libraries(helper PRIVATE kolvanta_mid)\n",
}


def run_checker(files, layers=LAYERS):
    with tempfile.TemporaryDirectory() as root:
        for name, text in {**CLEAN, **files, "tools/layers.txt": layers}.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


class LayerChecker(unittest.TestCase):
    def test_includes_and_links_downwards_and_the_seam_pass(self):
        code, output = run_checker({})
        self.assertEqual(code, 0, output)
        self.assertIn("seams: low -> mid", output)

    def test_each_backward_dependency_is_named(self):
        cases = [
            ("include of a higher layer", {"mid/x.cpp": '#include "low/a.h"\n#include "high/h.h"\n'},
             'mid/x.cpp:2: #include "high/h.h": mid may not include high'),
            ("the seam allows its one pair only", {"low/y.cpp": '#include "mid/m.h"\n#include "high/h.h"\n'},
             'low/y.cpp:2: #include "high/h.h": low may not include high'),
            ("include of a folder that is no layer", {"high/x.cpp": '#include "tests/t.h"\n'},
             'high/x.cpp:1: #include "tests/t.h": tests is no layer'),
            ("library link to a higher layer", {"low/CMakeLists.txt": "kolvanta_library(low SOURCES a.cpp DEPENDS kolvanta_high)\n"},
             "low/CMakeLists.txt: low links kolvanta_high: low may not depend on high"),
            ("the seam allows no link", {"low/CMakeLists.txt": "kolvanta_library(low SOURCES a.cpp)\n"
                                                               "target_link_libraries(kolvanta_low PUBLIC kolvanta_mid)\n"},
             "low/CMakeLists.txt: kolvanta_low links kolvanta_mid: low may not depend on mid"),
            ("angled include of a higher layer", {"mid/x.cpp": "#include <high/h.h>\n"},
             "mid/x.cpp:1: #include <high/h.h>: mid may not include high"),
            ("include of a higher layer relative to the file", {"mid/sub/x.cpp": '#include "../../high/h.h"\n'},
             'mid/sub/x.cpp:1: #include "../../high/h.h": mid may not include high'),
            ("relative include of a folder that is no layer", {"high/x.cpp": '#include "../tests/t.cpp"\n'},
             'high/x.cpp:1: #include "../tests/t.cpp": tests is no layer'),
            ("a link belongs to the target's folder, not the file's",
             {"mid/CMakeLists.txt": "kolvanta_library(mid SOURCES m.cpp DEPENDS kolvanta_low)\n"
                                    "target_link_libraries(kolvanta_low PUBLIC kolvanta_high)\n"},
             "mid/CMakeLists.txt: kolvanta_low links kolvanta_high: low may not depend on high"),
            ("a backward link written in a higher folder's file",
             {"high/CMakeLists.txt": CLEAN["high/CMakeLists.txt"] + "target_link_libraries(kolvanta_low PUBLIC kolvanta_mid)\n"},
             "high/CMakeLists.txt: kolvanta_low links kolvanta_mid: low may not depend on mid"),
            ("a backward link written in the top-level file",
             {"CMakeLists.txt": "target_link_libraries(kolvanta_mid INTERFACE kolvanta_high)\n"},
             "CMakeLists.txt: kolvanta_mid links kolvanta_high: mid may not depend on high"),
            ("an executable's backward link", {"low/CMakeLists.txt": "kolvanta_library(low SOURCES a.cpp)\n"
                                                                     "add_executable(lowtool t.cpp)\n"
                                                                     "target_link_libraries(lowtool PRIVATE kolvanta_high)\n"},
             "low/CMakeLists.txt: lowtool links kolvanta_high: low may not depend on high"),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                code, output = run_checker(files)
                self.assertEqual(code, 1, output)
                self.assertIn(expected, output)

    def test_a_damaged_layers_file_fails(self):
        for layers in ("low\nmid high\n", "low\nseam low -> nowhere\n"):
            with self.subTest(layers):
                code, output = run_checker({}, layers)
                self.assertNotEqual(code, 0, output)
                self.assertIn("layers.txt", output)


if __name__ == "__main__":
    unittest.main()
