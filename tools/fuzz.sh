#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ and runs
# each one for a bounded time, starting from its seed corpus in
# fuzz/corpus/<target>/. Not part of CI.
#   bash tools/fuzz.sh [seconds per target, default 600] [target ...]
# Targets: project_file observation_csv minimum_csv text_numbers start_time
# shapefile_dbf (all when none is named). Inputs the fuzzers find go to
# build-fuzz/fuzz-corpus/<target>/, crashes, hangs and leaks to
# build-fuzz/fuzz-crashes/<target>/, logs and a summary of every run to build-fuzz/fuzz-logs/.
# VANTREL_FUZZ_SKIP_BUILD=1 runs what is built (for a second run beside one).
set -euo pipefail

seconds="${1:-600}"
shift || true
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VANTREL_FUZZ_BUILD_DIR:-$root/build-fuzz}"
all_targets=(project_file observation_csv minimum_csv text_numbers start_time shapefile_dbf)
targets=("$@")
if ((${#targets[@]} == 0)); then targets=("${all_targets[@]}"); fi
for t in "${targets[@]}"; do
  if [[ ! " ${all_targets[*]} " == *" $t "* ]]; then
    echo "unknown target: $t (one of: ${all_targets[*]})" >&2
    exit 2
  fi
done

# The project's build packages (as tools/setup.sh) and clang with its
# libFuzzer runtime.
packages=(cmake make pkg-config clang libclang-rt-14-dev
  qtbase5-dev libqt5charts5-dev
  libhdf5-dev libgdal-dev libgeos-dev libproj-dev libsqlite3-dev
  libsuperlu-dev libeigen3-dev libdeflate-dev libgtest-dev libgmock-dev)
# shellcheck source=tools/install_missing.sh
source "$root/tools/install_missing.sh"
install_missing "${packages[@]}"

if [ "${VANTREL_FUZZ_SKIP_BUILD:-0}" != 1 ]; then
  launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DVANTREL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "${launcher[@]}" >/dev/null
  cmake --build "$build" -j"$(nproc)" --target fuzzers
fi

# Leaks of a single input are findings; GDAL's and Qt's process-wide caches
# are filled before the first input and stay.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

mkdir -p "$build/fuzz-logs"
summary="$build/fuzz-logs/summary.txt"
echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $seconds s per target" >>"$summary"
printf '%-16s %8s %12s %8s %7s %7s %12s  %s\n' target seconds executions exec/s cov ft corpus result | tee -a "$summary"
found=0
for t in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$t"
  crashes="$build/fuzz-crashes/$t"
  log="$build/fuzz-logs/$t.log"
  mkdir -p "$corpus" "$crashes"
  dict=()
  case "$t" in
    observation_csv | minimum_csv) dict=(-dict="$root/fuzz/csv.dict") ;;
    text_numbers) dict=(-dict="$root/fuzz/numbers.dict") ;;
    start_time) dict=(-dict="$root/fuzz/start_time.dict") ;;
    project_file) dict=(-dict="$root/fuzz/project_file.dict") ;;
    shapefile_dbf) dict=(-dict="$root/fuzz/dbf.dict") ;;
  esac
  started=$(date +%s)
  status=0
  # New inputs go to the first folder, so the seed corpus in the repository
  # stays as it is.
  "$build/fuzz/fuzz_$t" "$corpus" "$root/fuzz/corpus/$t" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    -artifact_prefix="$crashes/" -print_final_stats=1 >"$log" 2>&1 || status=$?
  elapsed=$(($(date +%s) - started))
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
  [ -n "$done_line" ] || done_line=$(grep -E '^#[0-9]+[[:space:]]' "$log" | tail -1 || true)
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$done_line")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$done_line")
  kept=$(sed -nE 's/.* corp: ([0-9]+\/[0-9]+[a-zA-Z]*).*/\1/p' <<<"$done_line")
  runs=$(sed -nE 's/^stat::number_of_executed_units: ([0-9]+)/\1/p' "$log" | tail -1)
  rate=$(sed -nE 's/^stat::average_exec_per_sec: +([0-9]+)/\1/p' "$log" | tail -1)
  result=clean
  if ((status != 0)); then
    result="FOUND (exit $status): $(ls "$crashes" | tail -1)"
    found=1
  fi
  printf '%-16s %8s %12s %8s %7s %7s %12s  %s\n' "$t" "$elapsed" "${runs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" \
    "${kept:-?}" "$result" | tee -a "$summary"
done
echo "Logs: $build/fuzz-logs   Crashes: $build/fuzz-crashes"
exit "$found"
