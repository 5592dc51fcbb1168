#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The layers, lowest first: base <- render <- model <- ui <- app <- platform. Each folder
below may include the folders listed for it; src/README.md draws the same picture.
Usage: check_layers.py <src folder> [<server folder>]. The account service lives beside
src/ and its files are checked as "server/...". Prints one line per upward include and
exits 1.
"""

import pathlib
import re
import sys

RENDER = {"render/raster", "render/text", "render/png"}
PLATFORM_HEADERS = {"platform/shell.h", "platform/http.h"}

# folder (or header) -> what its files may include, besides themselves
ALLOWED = {
    "base": {"base"},
    "render/raster": {"base"},
    "render/text": {"base", "render/raster"},
    "render/png": {"base", "render/raster"},
    "model": {"base"},
    "ui": {"base", "model"} | RENDER,
    "app": {"base", "model", "ui"} | RENDER | PLATFORM_HEADERS,
    "platform/shell.h": {"base", "render/raster", "platform/http.h"},
    "platform/http.h": {"base"},
    "platform/http_curl": {"base", "platform/http.h"},
    "platform/headless": {"base", "model", "ui", "app", "platform/headless"} | RENDER | PLATFORM_HEADERS,
    "platform/win32": {"base", "model", "ui", "app", "platform/win32", "platform/http_curl"} | RENDER | PLATFORM_HEADERS,
    "server": {"base", "model"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def home_of(path: str):
    """The most specific key of ALLOWED that holds path (a file or an include)."""
    best = None
    for key in ALLOWED:
        if path == key or path.startswith(key + "/"):
            if best is None or len(key) > len(best):
                best = key
    return best


def main() -> int:
    if len(sys.argv) not in (2, 3):
        print("usage: check_layers.py <src folder> [<server folder>]", file=sys.stderr)
        return 2
    roots = [(pathlib.Path(sys.argv[1]), "")]
    if len(sys.argv) == 3:
        roots.append((pathlib.Path(sys.argv[2]), "server/"))
    problems = []
    files = []
    for root, prefix in roots:
        found = sorted(p for p in root.rglob("*") if p.suffix in {".h", ".cpp", ".S"})
        if not found:
            print(f"no sources under {root}", file=sys.stderr)
            return 2
        files += [(file, prefix + file.relative_to(root).as_posix()) for file in found]
    for file, rel in files:
        home = home_of(rel)
        if home is None:
            problems.append(f"{rel}: not in any layer")
            continue
        for number, line in enumerate(file.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            target_home = home_of(target)
            if target_home is None:
                continue  # a third-party or resource header, not one of ours
            if target_home == home or target_home in ALLOWED[home]:
                continue
            problems.append(f"{rel}:{number}: includes {target} ({home} may not include {target_home})")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
