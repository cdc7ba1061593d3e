#!/usr/bin/env bash
# Starts the built Chimko; without a display it starts a virtual X server first.
set -euo pipefail
bin="$1"; shift
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Chimko on a virtual X server (xvfb-run)."
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$bin" "$@"
fi
exec "$bin" "$@"
