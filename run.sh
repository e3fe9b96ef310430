#!/usr/bin/env bash
# Installs what is missing, builds what the program needs (not the tests:
# ./test.sh builds those), stages the program folder build/stage/ and runs
# Wayrune through scripts/run-wayrune.
#   ./run.sh [--port DEVICE] [--baud N] [--headless] [platform options...]
#   ./run.sh close      ends the Wayrune that ./run.sh started (as Menu > Exit)
set -euo pipefail
cd "$(dirname "$0")"

if [ "${1:-}" = "close" ]; then
  exec scripts/run-wayrune close
fi

./scripts/install-deps

# CMake is configured when the build folder has never been configured, or
# when the presets changed since; otherwise the build itself re-runs CMake
# if a CMakeLists.txt changed.
preset=default
stamp=build/.run-preset
want="$preset $(sha256sum CMakePresets.json | cut -d' ' -f1)"
if [ ! -f build/CMakeCache.txt ] || [ ! -f build/build.ninja ] || [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
  cmake --preset "$preset" >/dev/null
  echo "$want" > "$stamp"
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake --build --preset program -j "$jobs"

if [ ! -x build/stage/Wayrune ]; then
  echo "run.sh: build/stage/Wayrune was not built; see the build output above"
  exit 1
fi
exec scripts/run-wayrune "$@"
