#!/usr/bin/env bash
# Builds and plays a level headless (by default Content/Levels/Default.level: the host actor serving
# the scene services on the first free port from 4321, and the persons of the sample recording posed
# on characters), ticking at 60 Hz until interrupted (Ctrl-C). Log on standard output, warnings and
# errors of the engine's verbosities on standard error.
#   bash scripts/run.sh [level file] [--fps N] [--frames N] [--draw FILE.svg|FOLDER] [--registration ADDRESS:PORT]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default > /dev/null
cmake --build --preset default --target NoxaPlayer
level=Content/Levels/Default.level
if [[ $# -gt 0 && "$1" != --* ]]; then
  level="$1"
  shift
fi
exec ./build/default/Engine/Programs/HeadlessPlayer/NoxaPlayer "$level" "$@"
