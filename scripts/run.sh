#!/usr/bin/env bash
# Installs what is needed, builds the reader and runs it on the bundled sample issue.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target textzine textzine-sample
cd build/sample && exec ../hosts/terminal/textzine
