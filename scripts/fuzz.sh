#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer) in
# their own build directory and runs each for a bounded time. Any crash, sanitizer report or
# failed check ends the script with an error; the input that caused it is kept in the build
# directory.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="$(realpath -m "${FUZZ_BUILD_DIR:-build-fuzz}")" # absolute: the store's target works in a temp dir
seconds="${FUZZ_SECONDS:-60}"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B "$build" -DTEXTZINE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" >/dev/null
targets=(fuzz_article_store fuzz_ansi_art)
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target for ${seconds}s"
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/$target-" -print_final_stats=1 "$corpus" "$root/tests/fuzz/seeds/${target#fuzz_}"
done
