#!/usr/bin/env bash
# Installs what is missing, builds, stages the program folder (build/stage/)
# and runs the program's main job. Parts of the program that are not built yet
# are named plainly instead.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"

stage=build/stage
echo "run.sh: staged program folder: $stage"
ls -1 "$stage" 2>/dev/null | sed 's/^/  /' || true

if [ -x "$stage/Wayrune" ]; then
  echo "run.sh: running Wayrune with the built-in replayed receiver"
  exec scripts/run-wayrune "$@"
fi

echo "run.sh: the main program Wayrune is not built yet."
ran=0
for demo in scripts/demo-*; do
  [ -x "$demo" ] || continue
  echo "run.sh: running $demo"
  "$demo"
  ran=1
done
if [ "$ran" -eq 0 ]; then
  echo "run.sh: nothing runnable yet beyond the libraries; run ./test.sh to exercise them."
fi
