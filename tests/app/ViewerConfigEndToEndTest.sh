#!/usr/bin/env bash
# The configuration window on a real X server. "quillon /config" starts the program with
# the window "Quillon configuration" up in place of the viewer (screenshot kept); Escape
# closes it and the program runs on; a second "quillon /config" brings the window up
# in the running program. Without a notification area the program says so once on
# standard error and runs on.
# Usage: ViewerConfigEndToEndTest.sh BIN_DIR TEST_DATA_DIR SCREENSHOT
set -euo pipefail
Bin=$1 TestData=$2 Shot=$3
export ViewerSession=${BASH_SOURCE[0]%/*}/ViewerSession.sh
# shellcheck source=ViewerSession.sh
. "$ViewerSession"
PrepareViewerFolder "$Bin" "$TestData"
# No session bus: no notification area either.
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$(dirname "$Shot")"

cat >"$Work/session" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
Bin=$1 Work=$2 Shot=$3
Fail() { echo "$*" >>"$Work/failure"; }
Count() { { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; } | wc -l; }
WaitFor() { for _ in $(seq 100); do [ "$(Count "$1")" -gt 0 ] && return 0; sleep 0.1; done; return 1; }
WaitGone() { for _ in $(seq 100); do [ "$(Count "$1")" -eq 0 ] && return 0; sleep 0.1; done; return 1; }

"$Bin/quillon" /config >"$Work/quillon.out" 2>"$Work/quillon.err" &
Engine=$!
WaitFor '^Quillon configuration$' || { Fail "quillon /config showed no configuration window"; }
# The window may show before the engine's line is written.
for _ in $(seq 100); do grep -q "the engine runs" "$Work/quillon.out" && break; sleep 0.1; done
grep -q "the engine runs" "$Work/quillon.out" || Fail "the engine did not say it runs"
[ "$(Count '^Quillon$')" -eq 0 ] || Fail "the viewer showed beside the configuration window"
sleep 0.5
import -window root "$Shot"
Window=$(xdotool search --onlyvisible --name '^Quillon configuration$' | head -1)
xdotool windowfocus --sync "$Window" key Escape
WaitGone '^Quillon configuration$' || Fail "Escape did not close the configuration window"
kill -0 "$Engine" 2>/dev/null || Fail "closing the configuration window ended the program"

# A second start hands /config over and ends; the running program shows the window.
timeout 10 "$Bin/quillon" /config >"$Work/second.out" 2>&1 || Fail "the second start failed"
WaitFor '^Quillon configuration$' || Fail "a second /config did not bring the window up"
grep -q "quillon: configure" "$Work/quillon.out" || Fail "the running program heard no configure"
"$Bin/quillon" /quit
wait "$Engine" || Fail "the program ended with status $?"
Lines=$(grep -c "no notification area" "$Work/quillon.err" || true)
[ "$Lines" -eq 1 ] || Fail "the missing notification area was reported $Lines times"
SESSION
chmod +x "$Work/session"
timeout 120 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$Work/session" "$Bin" "$Work" "$Shot" || {
  echo "the configuration session failed"; cat "$Work/quillon.out" "$Work/quillon.err" 2>/dev/null; exit 1; }
if [ -f "$Work/failure" ]; then cat "$Work/failure"; cat "$Work/quillon.out" "$Work/quillon.err"; exit 1; fi
echo "quillon /config showed the configuration window, also handed to the running program"
