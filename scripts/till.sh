#!/usr/bin/env bash
# Installs what is missing, builds, and starts the till on this user's own
# database (the per-user application data folder).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec ./build/src/quorvanepos "$@"
