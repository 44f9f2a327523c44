#!/usr/bin/env bash
# The viewer on a real X server: start quillon under Xvfb on a data folder imported
# from the test dictd database, type a word, press Enter, and check the screenshot for
# article text below the search bar. The screenshot stays at the path given. Then a
# second start with /search:WORD must show the results in the running window and
# /quit must close it; and a start on an empty data folder must show the bar with its
# message and keep running until /quit.
# Usage: ViewerEndToEndTest.sh BIN_DIR TEST_DATA_DIR SCREENSHOT.png
set -euo pipefail
Bin=$1 TestData=$2 Shot=$3
export ViewerSession=${BASH_SOURCE[0]%/*}/ViewerSession.sh
# shellcheck source=ViewerSession.sh
. "$ViewerSession"
PrepareViewerFolder "$Bin" "$TestData"
rm -f "$Shot"

cat >"$Work/session" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
Bin=$1 Work=$2 Shot=$3
. "$ViewerSession"
StartViewer
timeout 5 xdotool windowfocus --sync "$Window" 2>/dev/null || true
xdotool type --delay 30 house
xdotool key Return
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$Window")"
echo "$X $Y $WIDTH $HEIGHT" >"$Work/geometry"
import -window root "$Shot"

Height() { xdotool getwindowgeometry --shell "$Window" | sed -n 's/^HEIGHT=//p'; }
# Waits up to five seconds for the window's height to satisfy the test in $1 ($H).
WaitHeight() {
  for _ in $(seq 100); do
    H=$(Height)
    eval "[ $1 ]" && return 0
    sleep 0.05
  done
  echo "window height $H, expected $1"
  return 1
}
xdotool key Escape
WaitHeight '$H -lt 60' || { echo "Escape left the panels open"; exit 1; }
"$Bin/quillon" /search:house >>"$Work/second.out" 2>&1 || {
  echo "the second start failed"; cat "$Work/second.out"; exit 1; }
WaitHeight '$H -ge 60' || { echo "/search:house showed no results in the running window"; exit 1; }
"$Bin/quillon" /quit
timeout 10 tail --pid="$Engine" -f /dev/null || { echo "/quit left the viewer running"; exit 1; }
wait "$Engine"
echo handed-over >"$Work/hand-off"
SESSION
chmod +x "$Work/session"
timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" "$Work/session" "$Bin" "$Work" "$Shot" || {
  echo "the viewer session failed"; cat "$Work/quillon.out" 2>/dev/null; exit 1; }

[ -f "$Work/hand-off" ] || { echo "the hand-off was not checked"; exit 1; }

# No dictionaries at all: the bar and its message below, and the viewer keeps running.
mkdir -p "$Work/Empty"
printf '[Software\\Quillon]\n"DataPath"="%s"\n' "$Work/Empty" >"$Work/etc/settings.reg"
cat >"$Work/empty-session" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
Bin=$1 Work=$2
"$Bin/quillon" >"$Work/empty.out" 2>&1 &
Engine=$!
Window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Quillon$' | head -1)
sleep 1
kill -0 "$Engine" || { echo "the viewer ended without dictionaries"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$Window")"
[ "$HEIGHT" -ge 60 ] || { echo "no message below the bar (height $HEIGHT)"; exit 1; }
"$Bin/quillon" /quit
timeout 10 tail --pid="$Engine" -f /dev/null
wait "$Engine"
SESSION
chmod +x "$Work/empty-session"
timeout 60 xvfb-run -a -s "-screen 0 1024x768x24" "$Work/empty-session" "$Bin" "$Work" || {
  echo "the start without dictionaries failed"; cat "$Work/empty.out" 2>/dev/null; exit 1; }
echo "a start without dictionaries shows the bar and its message"

read -r X Y Width Height <"$Work/geometry"
echo "viewer window at $X,$Y, ${Width}x$Height"
# The bar alone is about 22 pixels high; the result panel makes the window taller.
if [ "$Height" -lt 60 ]; then echo "no result panel below the bar"; exit 1; fi
# The article area (right of the logo column, below the bar) must hold dark text on
# its light background: some dark pixels, but not mostly dark.
Area="$((Width - 70))x$((Height - 40))+$((X + 45))+$((Y + 26))"
Dark=$(convert "$Shot" -crop "$Area" -colorspace Gray -threshold 50% -negate \
  -format '%[fx:mean]' info:)
echo "dark share of the article area: $Dark"
awk -v D="$Dark" 'BEGIN { exit !(D > 0.01 && D < 0.5) }' || {
  echo "the article area is blank or not an article"; exit 1; }
# The article of "house" ends in links to further headwords, drawn in the link colour;
# the no-hit message has none.
Links=$(convert "$Shot" -crop "$Area" -fx 'b > 0.5 && r < 0.4 && g < 0.4 ? 1 : 0' \
  -format '%[fx:mean]' info:)
echo "link-coloured share of the article area: $Links"
awk -v L="$Links" 'BEGIN { exit !(L > 0.0005) }' || { echo "no links in the article"; exit 1; }
echo "screenshot: $Shot"
