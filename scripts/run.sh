#!/usr/bin/env bash
# Builds and plays the services level headless: the host actor serves the scene services on the
# first free port from 4321, ticking at 60 Hz until interrupted (Ctrl-C). Log on standard output.
#   bash scripts/run.sh [level file] [--fps N] [--frames N]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default > /dev/null
cmake --build --preset default --target NoxaPlayer
level="${1:-Content/Levels/Services.level}"
shift $(( $# > 0 ? 1 : 0 ))
exec ./build/default/Engine/Programs/HeadlessPlayer/NoxaPlayer "$level" "$@"
