#!/usr/bin/env bash
# The add-on toolbar on a real X server: after a lookup the viewer shows the shipped
# add-ons' buttons (screenshot kept), and pressing the encyclopaedia's button hands the
# address built from the search field's word to the desktop's opener, here a stub
# xdg-open on PATH that records what it was given.
# Usage: ViewerAddonsEndToEndTest.sh BIN_DIR TEST_DATA_DIR SCREENSHOT
set -euo pipefail
Bin=$1 TestData=$2 Shot=$3
export ViewerSession=${BASH_SOURCE[0]%/*}/ViewerSession.sh
# shellcheck source=ViewerSession.sh
. "$ViewerSession"
PrepareViewerFolder "$Bin" "$TestData"
unset DBUS_SESSION_BUS_ADDRESS
# The user's add-on folder is the test's own; the shipped add-ons come from the program
# folder.
export XDG_DATA_HOME=$Work/share
mkdir -p "$(dirname "$Shot")" "$Work/stub"
cat >"$Work/stub/xdg-open" <<STUB
#!/bin/sh
printf '%s\n' "\$*" >>"$Work/opened"
STUB
chmod +x "$Work/stub/xdg-open"
export PATH=$Work/stub:$PATH

cat >"$Work/session" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
Bin=$1 Work=$2 Shot=$3
Fail() { echo "$*" >>"$Work/failure"; }
# shellcheck source=ViewerSession.sh
. "$ViewerSession"
StartViewer
sleep 0.5
xdotool type --delay 30 "house"
xdotool key Return
sleep 1.5
import -window root "$Shot"
# The add-on toolbar is the viewer's bottom row; the encyclopaedia's button follows
# the pin and the program's menu.
eval "$(xdotool getwindowgeometry --shell "$Window")"
xdotool mousemove --window "$Window" 141 $((HEIGHT - 15)) click 1
for _ in $(seq 50); do [ -s "$Work/opened" ] && break; sleep 0.1; done
[ -s "$Work/opened" ] || Fail "pressing the encyclopaedia's button opened nothing"
"$Bin/quillon" /quit
wait "$Engine" || Fail "the program ended with status $?"
SESSION
chmod +x "$Work/session"
timeout 120 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$Work/session" "$Bin" "$Work" "$Shot" || {
  echo "the add-on session failed"; cat "$Work/quillon.out" 2>/dev/null; exit 1; }
if [ -f "$Work/failure" ]; then cat "$Work/failure" "$Work/quillon.out"; exit 1; fi
Opened=$(cat "$Work/opened")
[ "$Opened" = "https://en.wikipedia.org/wiki/house" ] || {
  echo "the opener was given '$Opened'"; exit 1; }
echo "the encyclopaedia's button handed $Opened to the desktop's opener"
