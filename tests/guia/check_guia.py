#!/usr/bin/env python3
"""Keeps the teachers' guide (docs/guia) true to the program.

  check_guia.py pictures RENDERED COMMITTED   every picture of RENDERED equals, byte for byte,
                                              the one of the same name in COMMITTED, and
                                              neither folder has a picture the other lacks
  check_guia.py links GUIDE PICTURES          every picture GUIDE shows is in PICTURES, and every
                                              picture of PICTURES is shown
  check_guia.py messages GUIDE SRC            every message quoted in the chapter "Quando algo
                                              dá errado" of GUIDE is in the sources under SRC
  check_guia.py all SIM ROOT                  runs every scene of ROOT/docs/guia with SIM into a
                                              temporary folder, then both checks above, and
                                              that the guide shows every picture, and only those

The scenes draw with the program's own software rasteriser and font, from a fixed script and a
simulated clock, so the same build draws the same pixels: pictures are compared exactly.
A quoted message is written **"text"** in that chapter; a part in _italics_ inside it stands for
what the program fills in, and each fixed part around it must occur in a source file.
"""

import pathlib
import re
import subprocess
import sys
import tempfile

MAX_PICTURE_BYTES = 200 * 1024
REGENERATE = "run scripts/guia.sh and commit the new pictures in docs/guia/imagens"
CHAPTER = "## Quando algo dá errado"


def check_pictures(rendered, committed):
    rendered, committed = pathlib.Path(rendered), pathlib.Path(committed)
    new = {p.name: p for p in rendered.glob("*.png")}
    old = {p.name: p for p in committed.glob("*.png")}
    faults = []
    for name in sorted(new.keys() - old.keys()):
        faults.append(f"{name}: a scene draws it but it is not committed; {REGENERATE}")
    for name in sorted(old.keys() - new.keys()):
        faults.append(f"{name}: committed but no scene draws it; {REGENERATE}")
    for name in sorted(new.keys() & old.keys()):
        if new[name].read_bytes() != old[name].read_bytes():
            faults.append(f"{name}: the program no longer draws this picture as committed; {REGENERATE}")
        if old[name].stat().st_size >= MAX_PICTURE_BYTES:
            faults.append(f"{name}: {old[name].stat().st_size} bytes, the limit is {MAX_PICTURE_BYTES}")
    return faults


def quoted_messages(guide_text):
    start = guide_text.find("\n" + CHAPTER + "\n")
    if start < 0:
        return None
    chapter = guide_text[start + len(CHAPTER) + 2:]
    end = chapter.find("\n## ")
    if end >= 0:
        chapter = chapter[:end]
    # A quote may run over a line break of the paragraph.
    return [re.sub(r"\s*\n\s*", " ", m) for m in re.findall(r'\*\*"(.+?)"\*\*', chapter, re.S)]


def check_messages(guide, *folders):
    text = pathlib.Path(guide).read_text(encoding="utf-8")
    messages = quoted_messages(text)
    if messages is None:
        return [f"{guide}: no chapter '{CHAPTER[3:]}'"]
    if not messages:
        return [f"{guide}: the chapter '{CHAPTER[3:]}' quotes no message"]
    sources = "\n".join(
        p.read_text(encoding="utf-8", errors="replace")
        for src in folders for p in sorted(pathlib.Path(src).rglob("*")) if p.suffix in (".cpp", ".h"))
    faults = []
    for message in messages:
        for part in re.split(r"_[^_]+_", message):
            if len(part.strip()) < 3:
                continue
            # As a C++ literal a backslash is written twice.
            if part not in sources and part.replace("\\", "\\\\") not in sources:
                faults.append(f'"{message}": "{part}" is not in the program any more; '
                              f"write the guide's chapter '{CHAPTER[3:]}' with the program's words")
    return faults


def check_picture_links(guide, pictures):
    """Every picture the guide shows exists, and every picture drawn is shown."""
    text = pathlib.Path(guide).read_text(encoding="utf-8")
    shown = set(re.findall(r"!\[[^\]]*\]\(imagens/([^)]+)\)", text))
    drawn = {p.name for p in pathlib.Path(pictures).glob("*.png")}
    return ([f"{guide}: shows imagens/{name}, which no scene draws" for name in sorted(shown - drawn)]
            + [f"imagens/{name}: drawn by a scene but not shown in {guide}" for name in sorted(drawn - shown)])


def check_all(sim, root):
    root = pathlib.Path(root)
    with tempfile.TemporaryDirectory() as out:
        run = subprocess.run(["bash", str(root / "scripts/guia.sh"), "--render", sim, out],
                             capture_output=True, text=True)
        if run.returncode != 0:
            return [f"the guide's scenes did not run:\n{run.stderr}"]
        return (check_pictures(out, root / "docs/guia/imagens")
                + check_picture_links(root / "docs/guia/README.md", out)
                # The program also shows the account service's own texts (the AI relay's errors).
                + check_messages(root / "docs/guia/README.md", root / "src", root / "server"))


def main(argv):
    checks = {"pictures": check_pictures, "links": check_picture_links, "messages": check_messages,
              "all": check_all}
    if len(argv) != 4 or argv[1] not in checks:
        print(__doc__, file=sys.stderr)
        return 2
    faults = checks[argv[1]](argv[2], argv[3])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
