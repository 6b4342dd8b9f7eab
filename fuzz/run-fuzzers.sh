#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for SECONDS seconds.
#   fuzz/run-fuzzers.sh [SECONDS] [TARGET...]     (default 20 s each, every target)
# Environment: FUZZ_BUILD (build directory, default build-fuzz), FUZZ_JOBS (build jobs).
#
# Every input under fuzz/regressions/<target>/ is replayed first: each is a finding that was
# fixed. The seeds in fuzz/corpus/<target>/ are only read; what the fuzzer learns goes to
# $FUZZ_BUILD/corpus/<target>, and a finding is written to $FUZZ_BUILD/findings/<target>/ (copy
# it to fuzz/regressions/<target>/ with the fix). Exits non-zero on any finding.
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$PWD
SECONDS_EACH=${1:-20}
[ $# -gt 0 ] && shift
BUILD=${FUZZ_BUILD:-build-fuzz}
JOBS=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
ALL=(FuzzCatalogue FuzzIniFile FuzzOptionParser FuzzScript FuzzSubtitleCharset FuzzTaskList FuzzTimeText FuzzUpdateResponse)
if [ $# -gt 0 ]; then TARGETS=("$@"); else TARGETS=("${ALL[@]}"); fi

start=$(date +%s)
if [ ! -f "$BUILD/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLIVORA_FUZZ=ON \
    $(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache) >/dev/null
fi
cmake --build "$BUILD" -j "$JOBS" --target "${TARGETS[@]}"
built=$(date +%s)

# Leaks count as findings; UBSan stops at the first report so the fuzzer keeps the input.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
FLAGS=(-timeout=10 -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1)

failed=()
summary=()
for t in "${TARGETS[@]}"; do
  bin=$BUILD/fuzz/$t
  corpus=$BUILD/corpus/$t
  findings=$BUILD/findings/$t
  log=$BUILD/fuzz-$t.log
  mkdir -p "$corpus" "$findings"
  regressions=(fuzz/regressions/$t/*)
  if [ -e "${regressions[0]}" ]; then
    if ! "$bin" "${FLAGS[@]}" "${regressions[@]}" >"$log" 2>&1; then
      echo "$t: a fixed finding fails again; see $log" >&2
      tail -n 30 "$log" >&2
      failed+=("$t")
      continue
    fi
  fi
  # The first folder receives new inputs; the checked-in seeds are only read. A target's
  # dictionary (fuzz/<target>.dict) gives the fuzzer the words of its language.
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="$ROOT/fuzz/$t.dict")
  if "$bin" "${FLAGS[@]}" "${dict[@]}" -max_total_time="$SECONDS_EACH" -artifact_prefix="$findings/" \
      "$corpus" "$ROOT/fuzz/corpus/$t" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    summary+=("$(printf '%-20s %10s runs %8s/s  %3d regression input(s)' "$t" "$runs" "$rate" \
      "$(ls fuzz/regressions/$t 2>/dev/null | wc -l)")")
  else
    echo "$t: finding in $findings (log $log):" >&2
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written|^[A-Z].*: ' "$log" | head -n 20 >&2 || true
    failed+=("$t")
  fi
done

end=$(date +%s)
echo "Fuzzing, $SECONDS_EACH s per target (build $((built - start)) s, total $((end - start)) s):"
printf '  %s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzz findings in: ${failed[*]}" >&2
  exit 1
fi
