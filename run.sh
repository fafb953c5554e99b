#!/usr/bin/env bash
# Checks for a display, installs what is missing, builds a Release and starts Torvane.
set -euo pipefail
cd "$(dirname "$0")"
# Said first, before minutes of installing and building that could not end in a window.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found (DISPLAY is not set): Torvane needs a desktop session, or run it under xvfb-run." >&2
    exit 1
fi
scripts/install-deps.sh
scripts/build.sh release
scripts/place-defaults.sh build/release/bin
exec build/release/bin/torvane "$@"
