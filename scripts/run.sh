#!/usr/bin/env bash
# Installs what is needed, builds the release preset and runs the client on the sample game.
# Extra arguments go to the client (see: build/release/apps/gameclient/gameclient --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
game="examples/sample_game"
data="${FRAMEWORK_DATA_DIR:-build/release/sample_data}"
mkdir -p "$data"
exec build/release/apps/gameclient/gameclient --game-dir "$game" --data-dir "$data" --frames 300 "$@"
