# Shared by the suite scripts: each suite ends with the line "N passed, M failed".
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
jobs=${VESK_JOBS:-$(nproc)}

# configure_and_build <preset> [targets...]
configure_and_build() {
  local preset=$1
  shift
  cmake --preset "$preset" >/dev/null || return 1
  if [ $# -gt 0 ]; then
    cmake --build --preset "$preset" -j "$jobs" --target "$@" || return 1
  else
    cmake --build --preset "$preset" -j "$jobs" || return 1
  fi
}

# run_ctest <preset> [ctest args...]: runs CTest and prints its counts as "N passed, M failed", counted in tests:
# a CTest test that runs a whole GoogleTest program (the Wine tests, the GTK shell's) counts each of its cases,
# and a program that failed without a failing case of its own (a crash, a time-out) counts one failure more. The
# run's progress is printed as it goes, then the output of every failed test.
run_ctest() {
  local preset=$1
  shift
  local log
  log=$(mktemp)
  ctest --preset "$preset" -j "$jobs" --verbose "$@" 2>&1 | tee "$log" |
    grep --line-buffered -E '^ *[0-9]+/[0-9]+ Test +#|tests passed, [0-9]+ tests? failed out of'
  local rc=${PIPESTATUS[0]}
  count_ctest_log "$log"
  rm -f "$log"
  [ "$rc" -eq 0 ]
}

# count_ctest_log <log of ctest --verbose>: prints the output of failed tests and the counts.
count_ctest_log() {
  awk '
    function test_number(line) { return substr(line, 1, index(line, ":") - 1) }
    /^[0-9]+: / { output[test_number($0)] = output[test_number($0)] $0 "\n" }
    /^[0-9]+: \[       OK \] / { ok[test_number($0)]++ }
    /^[0-9]+: \[  FAILED  \] .* \([0-9]+ ms\)$/ { bad[test_number($0)]++ }
    /^[0-9]+: \[  SKIPPED \] .* \([0-9]+ ms\)$/ { skipped[test_number($0)]++ }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      line = $0
      sub(/^.*Test +#/, "", line)
      n = test_number(line)
      if ($0 ~ /\*\*\*Not Run|\*\*\*Skipped| Skipped /) next
      verdict[n] = ($0 ~ / Passed +[0-9.]+ sec$/) ? "passed" : "failed"
    }
    END {
      for (n in verdict) {
        if (ok[n] + bad[n] + skipped[n] > 0) {
          passed += ok[n]
          failed += bad[n]
          if (verdict[n] == "failed" && bad[n] == 0) failed++
        } else if (verdict[n] == "passed") {
          passed++
        } else {
          failed++
        }
        if (verdict[n] == "failed") printf "---- output of test #%s\n%s", n, output[n]
      }
      printf "%d passed, %d failed\n", passed, failed
    }' "$1"
}

# build_failed: the line a suite prints when it could not build what it tests.
build_failed() {
  echo "build failed"
  echo "0 passed, 1 failed"
  exit 1
}
