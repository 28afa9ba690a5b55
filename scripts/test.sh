#!/usr/bin/env bash
# Set-up, build and every test, from a fresh clone: bash scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default
cmake --build --preset default
ctest --preset default -j "$(nproc)" --no-tests=error
