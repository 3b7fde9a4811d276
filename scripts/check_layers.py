#!/usr/bin/env python3
"""Checks that every #include "…" under src/ goes to the file's own layer or one it may use.

The layers and what each may use are read from the block "```layers" in docs/architecture.md:
one line a layer, `name: lower lower …`; a layer may use what those layers may use. A file's
layer is its first folder under src/. Fails, naming the file and the include, on an include of a
layer above or of a sibling not linked, and on a folder under src/ that is not a layer.
"""
import pathlib
import re
import sys

top = pathlib.Path(__file__).resolve().parent.parent
doc = (top / "docs" / "architecture.md").read_text(encoding="utf-8")
block = re.search(r"^```layers\n(.*?)^```", doc, re.S | re.M)
if not block:
    sys.exit("docs/architecture.md has no ```layers block")
allowed = {}
for line in block.group(1).splitlines():
    line = line.split("#", 1)[0].strip()
    if not line:
        continue
    name, _, uses = line.partition(":")
    allowed[name.strip()] = set(uses.split())


def reach(layer, seen=None):
    seen = set() if seen is None else seen
    for lower in allowed.get(layer, ()):
        if lower not in seen:
            seen.add(lower)
            reach(lower, seen)
    return seen


for layer in allowed:
    if layer in reach(layer):
        sys.exit(f"docs/architecture.md: the layer {layer} uses itself through its lower layers")

include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
src = top / "src"
folders = {p.name for p in src.iterdir() if p.is_dir()}
faults = []
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp") or not path.is_file():
        continue
    rel = path.relative_to(src)
    layer = rel.parts[0] if len(rel.parts) > 1 else None
    if layer not in allowed:
        faults.append(f"src/{rel}: the folder {layer or 'src'} is not a layer in docs/architecture.md")
    may = reach(layer) | {layer} if layer in allowed else {layer}
    for number, text in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
        m = include.match(text)
        if not m or "/" not in m.group(1):
            continue
        target = m.group(1).split("/", 1)[0]
        if target in may:
            continue
        if layer not in allowed:
            faults.append(f"src/{rel}:{number}: includes \"{m.group(1)}\" ({layer} is not a layer)")
        elif target in allowed:
            faults.append(f"src/{rel}:{number}: includes \"{m.group(1)}\" ({layer} may not use {target})")
        elif target in folders:
            faults.append(f"src/{rel}:{number}: includes \"{m.group(1)}\" ({target} is not a layer)")
for fault in faults:
    print(fault)
if faults:
    print(f"{len(faults)} include(s) against the layers")
    sys.exit(1)
print("layers: every include goes downward")
