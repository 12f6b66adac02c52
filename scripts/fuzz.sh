#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build directory and runs each for a bounded
# time from the seed corpus in fuzz/corpus. Fails on a crash, a hang or a sanitizer report.
#   FUZZ_BUILD_DIR   build directory (default: build-fuzz)
#   FUZZ_SECONDS     time per target (default: 60)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${FUZZ_BUILD_DIR:-build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DZW_BUILD_FUZZ=ON -DZW_BUILD_UI=OFF -DZW_BUILD_BENCH=OFF -DBUILD_TESTING=OFF
cmake --build "$build_dir" -j2 --target fuzz_route_page fuzz_batch_links fuzz_stamp fuzz_paradox_table fuzz_logbook_settings fuzz_paradox_index fuzz_save_journal fuzz_pgpass fuzz_history_file

# Qt's own libraries are not instrumented; a leak report names only what our code lost.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

status=0
for target in fuzz_route_page fuzz_batch_links fuzz_stamp fuzz_paradox_table fuzz_logbook_settings fuzz_paradox_index fuzz_save_journal fuzz_pgpass fuzz_history_file; do
  corpus_name="${target#fuzz_}"
  # New inputs go to a scratch corpus; the seeds in the repository stay as they are.
  work="$build_dir/corpus-work/$corpus_name"
  artifacts="$build_dir/artifacts/$corpus_name/"
  mkdir -p "$work" "$artifacts"
  echo "== $target: ${seconds}s"
  if ! "$build_dir/fuzz/$target" "$work" "fuzz/corpus/$corpus_name" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$artifacts" -print_final_stats=1 2>"$build_dir/$target.log"; then
    status=1
    tail -n 60 "$build_dir/$target.log"
    echo "== $target FAILED; reproducer in $artifacts"
  else
    grep -E 'DONE|^stat::number_of_executed_runs' "$build_dir/$target.log" || true
    echo "== $target passed"
  fi
done
exit "$status"
