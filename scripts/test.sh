#!/usr/bin/env bash
# Installs what is needed, builds the dev preset (sanitizers) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh dev
ctest --test-dir build/dev --output-on-failure -j "$(nproc)" "$@"
