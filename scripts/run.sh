#!/usr/bin/env bash
# Starts the desktop application; under a bare console without a display it uses Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "run: no display found, starting under xvfb-run" >&2
  exec xvfb-run -a -s "-screen 0 1280x800x24" build/tova "$@"
fi
exec build/tova "$@"
