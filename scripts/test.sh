#!/usr/bin/env bash
# Set-up, build and every test, from a fresh clone: bash scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default
cmake --build --preset default
# Most tests wait rather than compute, so more run side by side than there are cores.
ctest --preset default -j "${NOXA_TEST_JOBS:-$(($(nproc) + 4))}" --no-tests=error
