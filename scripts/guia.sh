#!/usr/bin/env bash
# Rewrites the pictures of the teachers' guide (docs/guia) from its scenes, then the guide
# as one web page, docs/guia/guia.html, that opens from the folder in any browser.
#
#   scripts/guia.sh                      build lousaviva-sim if needed, rewrite everything
#   scripts/guia.sh --render SIM DIR     only run every scene with SIM, pictures into DIR
#
# Each scene docs/guia/cenas/NAME.txt is a lousaviva-sim script that writes exactly one
# picture, NAME.png, into the folder it runs in. Every scene starts afresh: its own empty
# data folder (no templates, no account) and no account service.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scenes=$root/docs/guia/cenas

# Runs one scene with the simulator $1 into the folder $3; its output goes to $3/NAME.log.
render_one() {
  local sim=$1 scene=$2 out=$3 name home status=0
  name=$(basename "$scene" .txt)
  home=$(mktemp -d)
  (cd "$out" && env -u LOUSAVIVA_CONTA_URL HOME="$home" XDG_DATA_HOME="$home/data" TMPDIR="$home" \
     "$sim" "$scene" >"$out/$name.log" 2>&1) || status=$?
  if [ $status -ne 0 ]; then echo "guia: exit status $status" >>"$out/$name.log"; fi
  rm -rf "$home"
}

# Runs every scene with the simulator $1, as many at once as there are processors, writing
# the pictures into the folder $2.
render() {
  local sim out=$2 failed=0 scene name jobs
  sim=$(realpath "$1")
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
  jobs=$(nproc 2>/dev/null || echo 2)
  for scene in "$scenes"/*.txt; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    render_one "$sim" "$scene" "$out" &
  done
  wait
  for scene in "$scenes"/*.txt; do
    name=$(basename "$scene" .txt)
    if grep -q '^guia: exit status' "$out/$name.log" || [ ! -f "$out/$name.png" ]; then
      echo "guia: the scene $name failed (it must write $name.png):" >&2
      cat "$out/$name.log" >&2
      failed=1
    fi
    rm -f "$out/$name.log"
  done
  return $failed
}

if [ "${1:-}" = "--render" ]; then
  [ $# -eq 3 ] || { echo "usage: scripts/guia.sh --render SIM DIR" >&2; exit 2; }
  render "$2" "$3"
  exit
fi

start=$(date +%s)
cd "$root"
if [ ! -f build/linux/build.ninja ]; then scripts/configure.sh linux; fi
cmake --build --preset linux --target lousaviva-sim -j"$(nproc 2>/dev/null || echo 2)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
render build/linux/tools/sim/lousaviva-sim "$work"
rm -f docs/guia/imagens/*.png
mkdir -p docs/guia/imagens
mv "$work"/*.png docs/guia/imagens/

# The web page: the guide's Markdown with its tables, pictures beside it in imagens/, by the
# system's Python, which has the distribution's Markdown renderer.
python=python3
if [ -x /usr/bin/python3 ]; then python=/usr/bin/python3; fi
"$python" - docs/guia/README.md docs/guia/guia.html <<'EOF'
import os
import re
import struct
import sys

import markdown

source, target = sys.argv[1], sys.argv[2]
with open(source, encoding="utf-8") as f:
    body = markdown.markdown(f.read(), extensions=["tables"])

# The pictures are drawn at 1.5 times the screen's scale: shown at two thirds of their pixels
# they have the size the program has on screen, and stay sharp on fine screens.
folder = os.path.dirname(source)
def sized(match):
    with open(os.path.join(folder, match.group(1)), "rb") as f:
        width = struct.unpack(">I", f.read(24)[16:20])[0]
    return match.group(0)[:-2].rstrip() + f' width="{round(width / 1.5)}" />'
body = re.sub(r'<img [^>]*src="([^"]+\.png)"[^>]*/>', sized, body)

page = """<!DOCTYPE html>
<html lang="pt-BR">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Lousaviva — guia do professor</title>
<style>
body { font-family: system-ui, "Segoe UI", Arial, sans-serif; max-width: 52em; margin: 2em auto;
       padding: 0 1em; line-height: 1.55; color: #1f2328; }
img { max-width: 100%; height: auto; }
table { border-collapse: collapse; }
th, td { border: 1px solid #d0d7de; padding: 0.3em 0.7em; text-align: left; }
code, kbd { background: #f0f2f5; padding: 0.1em 0.35em; border-radius: 4px; }
h2 { border-bottom: 1px solid #d0d7de; padding-bottom: 0.2em; margin-top: 2em; }
</style>
</head>
<body>
""" + body + "\n</body>\n</html>\n"
with open(target, "w", encoding="utf-8") as f:
    f.write(page)
EOF

echo "guia: $(ls docs/guia/imagens/*.png | wc -l) pictures and docs/guia/guia.html in $(( $(date +%s) - start )) s"
