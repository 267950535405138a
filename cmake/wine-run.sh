#!/usr/bin/env bash
# CTest's emulator for the cross-built tests: runs one Windows program under the test Wine prefix.
# tests/suites/60-mingw prepares the prefix, the persistent wineserver and the display once, before CTest starts,
# so no test ever waits on Wine's background processes; run by hand, it uses the same prefix by default.
set -u
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/../build/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
exec wine "$@"
