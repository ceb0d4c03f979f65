#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the demo needs, builds it (and glimmerpane-info) and runs it on the bundled picture.
#
# With a usable display it opens the window and returns when the window is closed. With none it
# runs the demo on a virtual X server of its own, saves a screenshot of the window (the path is
# printed), closes the window as a window manager would and reports the demo's exit status.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
title="Glimmerpane Example"
screenshot="$build/demo-screenshot.png"

"$root/scripts/install-demo-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLIMMERPANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target glimmerpane-demo glimmerpane-x-window-tool \
  glimmerpane-info >/dev/null
demo="$build/app/glimmerpane-demo"
window_tool="$build/scripts/glimmerpane-x-window-tool"

# The demo reads blend.tga from its working directory.
if [ -n "${DISPLAY:-}" ] && "$window_tool" probe 2>/dev/null; then
  cd "$root/assets"
  exec "$demo"
fi

"$root/scripts/install-demo-deps.sh" --headless
work=$(mktemp -d)
xvfb_pid=""
demo_pid=""
cleanUp() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanUp EXIT
trap 'exit 130' INT TERM

# The server takes every cookie in its file whatever display it is listed under, so the cookie
# can be written before the server has chosen its display number.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
export XAUTHORITY="$work/Xauthority"
: >"$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -br -auth "$XAUTHORITY" \
  3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  grep -q '^[0-9][0-9]*$' "$work/display" && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
export DISPLAY=":$(head -n 1 "$work/display")"
[ "$DISPLAY" != ":" ] || { echo "The virtual X server did not start" >&2; exit 1; }
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"

# No window manager places the window here, and the toolkit would put it one pixel off screen.
(cd "$root/assets" && exec "$demo" -geometry +0+0) &
demo_pid=$!
if ! "$window_tool" wait "$title" 30 >/dev/null; then
  echo "The demo's window did not appear" >&2
  exit 1
fi
xwd -silent -name "$title" | xwdtopnm -quiet | pnmtopng -quiet >"$screenshot"
echo "Screenshot: $screenshot"

"$window_tool" close "$title"
for _ in $(seq 100); do
  kill -0 "$demo_pid" 2>/dev/null || break
  sleep 0.1
done
status=0
kill -0 "$demo_pid" 2>/dev/null && { echo "The demo did not end when its window was closed" >&2; exit 1; }
wait "$demo_pid" || status=$?
demo_pid=""
echo "The demo exited with status $status"
exit "$status"
