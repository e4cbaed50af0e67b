#!/usr/bin/env bash
# Runs a command as a client of weston's headless backend: a private runtime
# folder, the compositor on a socket there, the command with
# QT_QPA_PLATFORM=wayland; the compositor ends with it.
set -u
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
socket=hourloom-test
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 >"$runtime/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 1 100); do
  [ -S "$runtime/$socket" ] && break
  sleep 0.1
done
if [ ! -S "$runtime/$socket" ]; then
  echo "weston did not start:"
  cat "$runtime/weston.log"
  kill "$weston_pid" 2>/dev/null
  rm -rf "$runtime"
  exit 1
fi
# Mesa's software renderer on the softpipe driver: llvmpipe, the default, is
# unloaded at exit while its globals still hold its allocations, which the
# leak checker then reports from an unknown module.
WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland GALLIUM_DRIVER=softpipe "$@"
code=$?
kill "$weston_pid" 2>/dev/null
wait "$weston_pid" 2>/dev/null
rm -rf "$runtime"
exit $code
