#!/usr/bin/env bash
# CTest's emulator for the cross-built tests: runs one Windows program under the suite's Wine prefix.
# The prefix, the persistent wineserver and the display are prepared once by tests/suites (never here),
# so no test ever waits on Wine's background processes.
set -u
export WINEDEBUG=${WINEDEBUG:--all}
exec wine "$@"
