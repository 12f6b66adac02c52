#!/usr/bin/env bash
# Builds the program's logic and its tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (gcc) in their own build directory and runs every test there. Any sanitizer report fails.
# The window and browser tests are left out (ZW_BUILD_UI=OFF): Chromium under ASan is too heavy
# for the CI machine, and Qt WebEngine's own libraries are not instrumented anyway.
#   SANITIZE_BUILD_DIR   build directory (default: build-sanitize)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${SANITIZE_BUILD_DIR:-build-sanitize}"
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZW_BUILD_UI=OFF -DZW_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "$build_dir" -j2

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
ctest --test-dir "$build_dir" --output-on-failure -j2 || status=$?
# CTest keeps every test's whole output here: a report in a child process that the test tolerated
# still counts.
log="$build_dir/Testing/Temporary/LastTest.log"
if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$log"; then
  echo "Sanitizer report found in $log:"
  grep -nE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$log" | head -20
  status=1
fi
exit "$status"
