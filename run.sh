#!/usr/bin/env bash
# Installs what is missing, builds a Release and starts Torvane.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh release
scripts/place-defaults.sh build/release/bin
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found (DISPLAY is not set): Torvane needs a desktop session, or run it under xvfb-run." >&2
    exit 1
fi
exec build/release/bin/torvane "$@"
