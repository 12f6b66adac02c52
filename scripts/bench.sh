#!/usr/bin/env bash
# Builds and runs the benchmarks and prints their figures (see bench/README.md):
#  1. the import at logbook scale (Google Benchmark, bench/bench_import.cpp) with its targets;
#  2. the logbook operations of the import and of its undo on SQLite against Paradox tables, at
#     25,000 and 50,000 routes (bench/bench_paradox_logbook.cpp);
#  3. the take-over on a logbook on a PostgreSQL server (bench/bench_server.cpp), against a
#     throwaway cluster (scripts/pg-cluster.sh);
#  4. the program's start-up and peak memory against a bare window with two empty web views;
#  5. the batch take-over on 50 local route pages against merely loading them, and the opening of
#     its review dialog for 500 rows (bench/bench_batch.cpp);
#  6. "Neues auf meinen Wegen": the program's own work per visited page at 1,000 remembered pages
#     and the loading of 10,000 remembered pages (bench/bench_seen_routes.cpp).
# Exits non-zero when a target is missed. Arguments go to Google Benchmark (e.g.
# --benchmark_filter=TakeOver).
#   BENCH_BUILD_DIR   build directory (default: build-bench)
#   BENCH_RUNS        start-up runs per program (default: 7)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${BENCH_BUILD_DIR:-build-bench}"
runs="${BENCH_RUNS:-7}"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZW_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" -j2 --target bench_import bench_paradox_logbook bench_server make_synthetic_logbook startup_floor zackenwelt-import bench_batch bench_history bench_seen_routes

echo "Machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
  "$(awk '/^MemTotal/ { printf "%.1f GiB RAM", $2 / 1048576 }' /proc/meminfo)"
echo

status=0
"$build_dir/bench/bench_import" --benchmark_repetitions=5 --benchmark_min_time=0.2 \
  --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true "$@" || status=1

# The same logbook as SQLite file and as Paradox tables (also with a secondary index), in one run,
# at 25,000 and at 50,000 routes; it prints a verdict per Paradox / SQLite ratio and per undo / save.
for routes in 25000 50000; do
  "$build_dir/bench/bench_paradox_logbook" --routes="$routes" --benchmark_repetitions=5 --benchmark_min_time=0.2 \
    --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true "$@" || status=1
done

# The take-over on a server logbook, against a throwaway PostgreSQL cluster.
pg_dir="$(mktemp -u -d "${TMPDIR:-/tmp}/zw-bench-pg-XXXXXX")"
trap 'bash scripts/pg-cluster.sh stop "$pg_dir"' EXIT
bash scripts/pg-cluster.sh start "$pg_dir" >/dev/null
(source "$pg_dir/env.sh" && "$build_dir/bench/bench_server" --benchmark_repetitions=5 --benchmark_min_time=0.2 \
  --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true "$@") || status=1
bash scripts/pg-cluster.sh stop "$pg_dir"

# Start-up: from process start to the main window drawn with wege open, the median of several
# runs, against the floor built the same way; both report through ZACKENWELT_EXIT_AFTER_SHOW.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build_dir/bench/make_synthetic_logbook" "$work"
export LOGBOOK_ENGINE_CONFIG="$work/aliases.ini"
export QT_QPA_PLATFORM=offscreen
# Chromium refuses to run as root with its sandbox on; this measurement turns it off for itself.
export QTWEBENGINE_DISABLE_SANDBOX=1
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# Prints "<milliseconds to the window> <peak resident kB>".
run_once() {
  local start output
  start=$(date +%s%3N)
  output=$(ZACKENWELT_EXIT_AFTER_SHOW=1 timeout 120 "$@" 2>/dev/null) || true
  local shown rss
  shown=$(sed -n 's/^shown //p' <<<"$output")
  rss=$(sed -n 's/^peak-rss-kb //p' <<<"$output")
  if [ -z "$shown" ] || [ -z "$rss" ]; then
    echo "no report from $*" >&2
    return 1
  fi
  echo "$((shown - start)) $rss"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

program="$build_dir/zackenwelt-import"
floor="$build_dir/bench/startup_floor"
page="file://$work/route-page.html"
# One run of each first: the libraries come into the page cache.
run_once "$program" >/dev/null
run_once "$floor" >/dev/null
: >"$work/program" ; : >"$work/floor" ; : >"$work/takeover"
for ((i = 0; i < runs; i++)); do
  run_once "$program" >>"$work/program"
  run_once "$floor" >>"$work/floor"
  ZACKENWELT_TAKE_OVER_PAGE="$page" run_once "$program" >>"$work/takeover"
done

program_ms=$(cut -d' ' -f1 "$work/program" | median)
floor_ms=$(cut -d' ' -f1 "$work/floor" | median)
program_kb=$(cut -d' ' -f2 "$work/program" | median)
takeover_kb=$(cut -d' ' -f2 "$work/takeover" | median)
floor_kb=$(cut -d' ' -f2 "$work/floor" | median)

echo
echo "Start-up ($runs runs each, median)"
printf '  %-55s %6s ms\n' "program, window shown with wege open" "$program_ms"
printf '  %-55s %6s ms\n' "floor, bare window with two empty web views" "$floor_ms"
printf '  %-55s %6s kB\n' "program, peak memory after start-up" "$program_kb"
printf '  %-55s %6s kB\n' "program, peak memory after a take-over (100 comments)" "$takeover_kb"
printf '  %-55s %6s kB\n' "floor, peak memory" "$floor_kb"
verdict() { awk -v a="$1" -v b="$2" -v limit="$3" -v what="$4" \
  'BEGIN { r = a / b; printf "  %-55s %6.2f  (at most %.2f)  %s\n", what, r, limit, (r <= limit ? "met" : "MISSED"); exit !(r <= limit) }'; }
verdict "$program_ms" "$floor_ms" 1.3 "start-up / floor" || status=1
verdict "$takeover_kb" "$floor_kb" 1.2 "peak memory after a take-over / floor" || status=1

# The batch take-over on 50 local route pages, the pause between loads set to zero.
echo
echo "Batch take-over (bench_batch, medians of 5 rounds)"
QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --disable-background-networking --disable-component-update" \
  "$build_dir/bench/bench_batch" 2>/dev/null || status=1

# The window "Verlauf" on a history of 10,000 saves.
echo
echo "Verlauf (bench_history, median of 5 rounds)"
"$build_dir/bench/bench_history" 2>/dev/null || status=1

# "Neues auf meinen Wegen" on the synthetic logbook of 10,000 routes.
echo
"$build_dir/bench/bench_seen_routes" --benchmark_repetitions=5 --benchmark_min_time=0.2 \
  --benchmark_report_aggregates_only=true "$@" || status=1
exit "$status"
