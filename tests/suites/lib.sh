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

# run_ctest <preset> [ctest args...]: runs CTest and prints its counts as "N passed, M failed".
run_ctest() {
  local preset=$1
  shift
  local log
  log=$(mktemp)
  ctest --preset "$preset" -j "$jobs" "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local total failed
  total=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | sed -E 's/.* out of ([0-9]+).*/\1/' | tail -n 1)
  failed=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' | tail -n 1)
  rm -f "$log"
  total=${total:-0}
  failed=${failed:-0}
  if [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
  echo "$((total - failed)) passed, $failed failed"
  [ "$rc" -eq 0 ]
}

# build_failed: the line a suite prints when it could not build what it tests.
build_failed() {
  echo "build failed"
  echo "0 passed, 1 failed"
  exit 1
}
