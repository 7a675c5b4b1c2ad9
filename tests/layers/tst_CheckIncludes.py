#!/usr/bin/env python3
"""scripts/check-includes on a small tree: every wrong-way form is named, every allowed one passes."""

import os
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]

TREE = {
    "src/core/Ctx.h": "#pragma once\n",
    "src/coreui/Ui.h": "#pragma once\nclass PanelWindow;\n",
    "src/common/Text.h": "#pragma once\n",
    "src/views/Graph.h": "#pragma once\nclass Graph : public QWidget {\n};\n",
    "src/panel/PanelWindow.h": "#pragma once\nclass PanelWindow {\n};\n",
    # Allowed: a window uses the lower layers, coreui, itself and libraries.
    "src/panel/Ok.cpp": '#include "PanelWindow.h"\n#include "common/Text.h"\n#include "coreui/Ui.h"\n'
                        "#include <QString>\n#include <vector>\nclass QWidget;\n",
    "src/app/Joins.cpp": '#include "views/Graph.h"\n#include "panel/PanelWindow.h"\nclass Graph;\n',
    # Each of these crosses once.
    "src/panel/Quoted.cpp": '#include "views/Graph.h"\n',
    "src/panel/Relative.cpp": '#include "../views/Graph.h"\n',
    "src/panel/Angle.cpp": "#include <views/Graph.h>\n",
    "src/panel/Forward.h": "#pragma once\nclass Graph;\n",
    "src/common/Up.cpp": '#include "core/Ctx.h"\n',
    "src/records/data/Widgets.cpp": '#include "coreui/Ui.h"\n',
    "src/somewhere/New.cpp": "int x;\n",
}
BAD = {
    "src/panel/Quoted.cpp:1": "views",
    "src/panel/Relative.cpp:1": "views",
    "src/panel/Angle.cpp:1": "views",
    "src/panel/Forward.h:2": "Graph",
    "src/common/Up.cpp:1": "core",
    "src/records/data/Widgets.cpp:1": "coreui",
    "src/coreui/Ui.h:2": "PanelWindow",
    "src/somewhere/New.cpp": "no layer",
}

with tempfile.TemporaryDirectory() as root:
    for path, text in TREE.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as f:
            f.write(text)
    run = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    lines = run.stderr.splitlines()
    failures = []
    if run.returncode != 1:
        failures.append(f"exit code {run.returncode}, expected 1")
    for where, what in BAD.items():
        if not any(line.startswith(where + ":") and what in line for line in lines):
            failures.append(f"not caught: {where} ({what})")
    for line in lines:
        if not any(line.startswith(where + ":") for where in BAD):
            failures.append(f"wrongly named: {line}")
    for failure in failures:
        print(failure)
    print(run.stderr, end="")
    print(f"{len(BAD) - sum(f.startswith('not caught') for f in failures)} passed, {len(failures)} failed")
    sys.exit(1 if failures else 0)
