#!/usr/bin/env bash
# Sets everything up, builds Brevilo and starts it on the bundled sample site.
# Until the desktop program is here, this runs the page tool on the sample news page.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j"$(nproc)" --target brevilo-pages
echo "== What Brevilo reads from the sample news page (samples/site/index.html):"
build/release/app/brevilo-pages news samples/site/index.html
