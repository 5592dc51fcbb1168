#!/usr/bin/env bash
# Builds the template reader's libFuzzer target with AddressSanitizer and UBSan and runs it
# for the given number of seconds (60 by default) from the seed files in
# tests/fuzz/template_reader. A crash, a sanitizer report or a time-out fails the run and
# leaves the input that caused it in build/fuzz/.
#   scripts/fuzz.sh            # about a minute, as the test command runs it
#   scripts/fuzz.sh 1800       # half an hour by hand
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build/fuzz
mkdir -p "$out/corpus"

# libstdc++ 12 offers std::expected only when the compiler reports the C++20 concepts
# feature macro at 202002; clang 16 implements what <expected> needs but still reports
# 201907, so the fuzz build states the value itself.
CXX=${FUZZ_CXX:-clang++-16}
flags=(-std=c++2b -O1 -g -fno-omit-frame-pointer
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
       -Wall -Wextra -Werror -Wno-builtin-macro-redefined -Wno-macro-redefined -D__cpp_concepts=202002L
       -Isrc -isystem build/fuzz/include)
mkdir -p "$out/include"
ln -sfn /usr/include/nlohmann "$out/include/nlohmann"

sources=(tests/fuzz/template_reader_fuzz.cpp src/model/template_json.cpp src/model/json_tape.cpp src/base/float_text.cpp src/base/utf8.cpp)
bin="$out/template_reader_fuzz"
if [ ! -x "$bin" ] || [ -n "$(find "${sources[@]}" src/model/template_json.h src/model/json_tape.h src/model/annotation.h \
        src/base/float_text.h src/base/utf8.h scripts/fuzz.sh -newer "$bin" 2>/dev/null)" ]; then
  echo "fuzz: building $bin"
  "$CXX" "${flags[@]}" "${sources[@]}" -o "$bin"
fi

echo "fuzz: running the template reader for ${seconds} s"
# The working corpus grows in build/; the committed seeds are only read.
"$bin" "$out/corpus" tests/fuzz/template_reader \
  -dict=tests/fuzz/template_reader.dict -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$out/" -print_final_stats=1 2>"$out/last_run.log" || {
  tail -n 60 "$out/last_run.log"
  echo "fuzz: the template reader failed; the input is in $out/"
  exit 1
}
tail -n 12 "$out/last_run.log"
