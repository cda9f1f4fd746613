#!/usr/bin/env bash
# Configures (once) and builds the tree into ./build with Ninja.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# Qt's moc step can miss headers that a merge brings into an existing build
# folder; dropping its stamps makes it look again (unchanged files stay cached).
find build -path '*_autogen/timestamp' -delete 2>/dev/null || true
cmake --build build --parallel "$(nproc)"
