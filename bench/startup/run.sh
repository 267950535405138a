#!/usr/bin/env bash
# Start-up and memory of the program against a bare GTK + WebKitGTK window doing the same (a local page from
# memory, then the service's /dashboard page), several runs each, under Xvfb against the stand-in HTTPS service
# of the end-to-end tests in private namespaces (root). Not a test: it prints figures.
#   bench/startup/run.sh [runs]                  (default 7)
#   bench/startup/run.sh --cache-models [runs]   the bare window with each of the engine's cache models
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
models=
if [ "${1:-}" = "--cache-models" ]; then
  models=--cache-models
  shift
fi
runs=${1:-7}
host=vesk-bench.test
build=build/bench-startup
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_SERVICE_HOST=$host -DVESK_BUILD_TESTS=OFF \
  -DVESK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target kolvarine-desktop >/dev/null
cc -O2 -o "$build/bare_window" bench/startup/bare_window.c $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
exec unshare --mount --net --propagation private /usr/bin/python3 bench/startup/measure.py \
  "$build/src/app/kolvarine-desktop" "$build/bare_window" dist "$host" "$runs" $models
