#!/usr/bin/env bash
# Regenerates the generated references of docs/reference/ from the registries (bundletool types and
# bundletool luaapi), building bundletool in the given preset first (default: dev).
#
#   bash scripts/gen_docs.sh [preset]
#
# ctest's GeneratedReferences test fails while a committed page differs from what the tool prints.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
cmake --preset "$preset" >/dev/null
cmake --build "build/$preset" -j "${JOBS:-5}" --target bundletool
tool="build/$preset/apps/bundletool/bundletool"
mkdir -p docs/reference
"$tool" types > docs/reference/component-types.md
"$tool" luaapi > docs/reference/lua-api.md
echo "docs/reference/component-types.md and docs/reference/lua-api.md regenerated"
