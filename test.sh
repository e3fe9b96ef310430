#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
#   ./test.sh          the default build (build/)
#   ./test.sh --asan   also the AddressSanitizer + UBSan build (build-asan/)
#   ./test.sh --tsan   also the ThreadSanitizer build (build-tsan/)
# Both also run the fuzz targets briefly (scripts/fuzz-smoke, build-fuzz/).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps

jobs=$(nproc 2>/dev/null || echo 2)

run_preset() {
  local preset=$1
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
}

run_preset default
# The fuzz targets, a few seconds each on their seeds (skipped without clang).
./scripts/fuzz-smoke
case "${1:-}" in
  --asan) run_preset asan ;;
  --tsan) run_preset tsan ;;
esac
