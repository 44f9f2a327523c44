#!/usr/bin/env bash
# Runs a program on a real X server (Xvfb, one 1024x768 screen) under the openbox window
# manager, which is started with a home of its own (its default configuration, none of a
# user's) and is ready when it names its check window on the root.
# Usage: UnderOpenbox.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
Session=$(mktemp)
Started=$(mktemp -u)
trap 'rm -f "$Session" "$Started"' EXIT
cat >"$Session" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
Home=$(mktemp -d)
Wm=
trap '[ -z "$Wm" ] || kill "$Wm" 2>/dev/null || true; rm -rf "$Home"' EXIT
unset XDG_CONFIG_HOME XDG_CONFIG_DIRS
HOME=$Home openbox --sm-disable &
Wm=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$Wm" 2>/dev/null || { echo "openbox did not start"; exit 1; }
  sleep 0.05
done
# Only a display that openbox could open counts as started (see the tries below).
: >"$UnderOpenboxStarted"
Status=0
QT_QPA_PLATFORM=xcb "$@" || Status=$?
exit "$Status"
SESSION
chmod +x "$Session"
export UnderOpenboxStarted=$Started
# xvfb-run -a can pick the display another run picks at the same moment, or one whose
# last server is still going away and takes its socket with it; its server then fails to
# start or cannot be reached, and another try takes another display.
for Try in 1 2 3; do
  Status=0
  timeout 280 xvfb-run -a -s "-screen 0 1024x768x24" "$Session" "$@" || Status=$?
  [ -e "$Started" ] && break
  echo "the X server did not start (try $Try)"
  sleep "$Try"
done
exit "$Status"
