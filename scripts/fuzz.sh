#!/usr/bin/env bash
# Builds the libFuzzer targets of the readers of outside data with AddressSanitizer and
# UBSan and runs each for the given number of seconds (60 by default) from its seed files
# in tests/fuzz/<target>: the template reader, and the candle-file readers (whose accepted
# files are then played as a Replay in the headless program). A crash, a sanitizer report
# or a time-out fails the run and leaves the input that caused it in build/fuzz/<target>/.
#   scripts/fuzz.sh                    # both, about a minute each
#   scripts/fuzz.sh 30 candle_reader   # one target
#   scripts/fuzz.sh 1800               # half an hour each by hand
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(template_reader candle_reader)
out=build/fuzz

# libstdc++ 12 offers std::expected only when the compiler reports the C++20 concepts
# feature macro at 202002; clang 16 implements what <expected> needs but still reports
# 201907, so the fuzz build states the value itself.
CXX=${FUZZ_CXX:-clang++-16}
flags=(-std=c++2b -O1 -gline-tables-only -fno-omit-frame-pointer
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
       -Wall -Wextra -Werror -Wno-builtin-macro-redefined -Wno-macro-redefined -D__cpp_concepts=202002L
       -Isrc -isystem build/fuzz/include)
mkdir -p "$out/include"
ln -sfn /usr/include/nlohmann "$out/include/nlohmann"

# The readers, and what they feed with everything it draws through: the core's sources and
# the headless shell (the Windows shell apart) go into one archive, so the link takes only what the
# target reaches. Objects are compiled through ccache when it is there, so an unchanged
# source (headers included) costs nothing the next time.
launcher=()
if command -v ccache >/dev/null; then launcher=(ccache); fi
# Sanitizer builds of others' code keep their warnings as warnings: the native build holds
# them to -Werror already.
core_flags=()
for f in "${flags[@]}"; do [ "$f" = -Werror ] || core_flags+=("$f"); done
core_flags+=(-isystem /usr/include/stb)
objects="$out/obj"
mkdir -p "$objects"
mapfile -t core < <(find src/base src/render src/model src/ui src/app src/platform/headless -name '*.cpp' | sort)
archive="$out/libcore.a"
rebuilt=0
jobs=${FUZZ_JOBS:-2}
running=0
failed_list="$out/failed-objects"
: >"$failed_list"
core_objects=()
for src in "${core[@]}"; do
  obj="$objects/${src//\//_}.o"
  core_objects+=("$obj")
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find src -name '*.h' -newer "$obj" -print -quit)" ]; then
    rm -f "$obj"
    { "${launcher[@]}" "$CXX" "${core_flags[@]}" -c "$src" -o "$obj" 2>>"$out/compile.log" || echo "$src" >>"$failed_list"; } &
    rebuilt=1
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
  fi
done
# The carried candle tape: the Replay's code (which the painter reaches through the chart's
# candles) reads it from the image.
tape_obj="$objects/tape_data.o"
core_objects+=("$tape_obj")
if [ ! -f "$tape_obj" ] || [ src/model/tape_data.S -nt "$tape_obj" ] || [ data/winfut_1m.bin -nt "$tape_obj" ]; then
  "$CXX" -c src/model/tape_data.S -DLV_TAPE_FILE="\"$PWD/data/winfut_1m.bin\"" -o "$tape_obj" 2>>"$out/compile.log" ||
    echo src/model/tape_data.S >>"$failed_list"
  rebuilt=1
fi
wait
if [ -s "$failed_list" ]; then
  tail -n 40 "$out/compile.log"
  echo "fuzz: these do not build: $(tr '\n' ' ' <"$failed_list")"
  exit 1
fi
# Made anew from the present sources only: objects of files removed since stay out.
if [ "$rebuilt" = 1 ] || [ ! -f "$archive" ]; then
  rm -f "$archive"
  ar rcs "$archive" "${core_objects[@]}"
fi

# Texts and stamps are drawn with a real font, as the tests draw them.
fonts="$out/fonts"
mkdir -p "$fonts"
liberation=/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf
if [ -f "$liberation" ] && [ ! -e "$fonts/arial.ttf" ]; then ln -s "$liberation" "$fonts/arial.ttf"; fi
export LV_FONT_DIR="$PWD/$fonts"

for target in "${targets[@]}"; do
  source_file="tests/fuzz/${target}_fuzz.cpp"
  [ -f "$source_file" ] || { echo "fuzz: no target $target"; exit 2; }
  bin="$out/${target}_fuzz"
  if [ ! -x "$bin" ] || [ "$archive" -nt "$bin" ] || [ "$source_file" -nt "$bin" ] || [ scripts/fuzz.sh -nt "$bin" ]; then
    echo "fuzz: building $bin"
    "$CXX" "${flags[@]}" -isystem /usr/include/stb "$source_file" "$archive" -lpthread -lz -o "$bin"
  fi
  work="$out/$target"
  mkdir -p "$work/corpus"
  echo "fuzz: running the ${target//_/ } for ${seconds} s"
  # The working corpus grows in build/; the committed seeds are only read.
  "$bin" "$work/corpus" "tests/fuzz/$target" \
    -dict="tests/fuzz/$target.dict" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/" -print_final_stats=1 2>"$work/last_run.log" || {
    tail -n 60 "$work/last_run.log"
    echo "fuzz: the ${target//_/ } failed; the input is in $work/"
    exit 1
  }
  tail -n 12 "$work/last_run.log"
done
