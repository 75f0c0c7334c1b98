#!/usr/bin/env python3
"""Checks that every engine file includes only headers of its own layer and the layers below it.

    python3 scripts/check_engine_layers.py [ENGINE_DIR]

The order is the one engine/engine_registration.h describes. Exits 1 and names each offending include
(file:line, its layer and the included one), also for an engine folder that has no place in the order
and for an include of a framework folder (the engine knows nothing of the framework).
"""
import os
import re
import sys

# Bottom up; folders on one line are peers and include none of each other.
LAYERS = [
    ["math", "web"],
    ["core"],
    ["content", "lua", "audio", "sdks", "android"],
    ["animation"],
    ["render", "video"],
    ["physics", "gui", "particles"],
]
TOP = len(LAYERS)  # files directly in engine/ (the registration entry)
RANK = {folder: i for i, peers in enumerate(LAYERS) for folder in peers}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inl")


def layer_of(rel):
    """The folder and rank of a path relative to engine/ ("core/x.h" -> ("core", 1))."""
    parts = rel.split("/")
    if len(parts) == 1:
        return "engine", TOP
    return parts[0], RANK.get(parts[0])


def check(engine_dir):
    problems = []
    for root, _, files in os.walk(engine_dir):
        for name in sorted(files):
            if not name.endswith(SOURCES):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, engine_dir).replace(os.sep, "/")
            folder, rank = layer_of(rel)
            if rank is None:
                problems.append(f"engine/{rel}: folder engine/{folder} has no place in the layer order")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    where = f"engine/{rel}:{number}"
                    if not target.startswith("engine/"):
                        if "/" in target and not target.startswith(("./", "../")) and target.split("/")[0] != "detail":
                            problems.append(f"{where}: includes {target}, outside the engine")
                        continue
                    to_folder, to_rank = layer_of(target[len("engine/"):])
                    if to_folder == folder:
                        continue
                    if to_rank is None or to_rank >= rank:
                        problems.append(f"{where}: {folder} includes {target} ({to_folder}, "
                                        f"{'a peer' if to_rank == rank else 'a layer above'})")
    return problems


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    engine_dir = argv[1] if len(argv) > 1 else os.path.join(here, "..", "engine")
    problems = check(engine_dir)
    for p in problems:
        print(p)
    if problems:
        print(f"engine layers: {len(problems)} include(s) against the layer order")
        return 1
    print("engine layers: every include follows the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
