#!/usr/bin/env bash
# A word of an article dragged onto the search field, on a real X server (Xvfb, the
# pointer moved by xdotool): the viewer looks the word up and keeps running. The drop
# used to look the word up at once, inside the drag, and the new panels deleted the
# article view whose mouse handler was still running it (SIGSEGV). The screenshot after
# the drop stays at the path given.
# Usage: ViewerDragEndToEndTest.sh BIN_DIR TEST_DATA_DIR SCREENSHOT.png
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
Height() { xdotool getwindowgeometry --shell "$Window" | sed -n 's/^HEIGHT=//p'; }
Before=$(Height)
[ "$Before" -ge 60 ] || { echo "no results for house (height $Before)"; exit 1; }
# The article of "house" reads "house /haʊs/ <n, sg>", "1. Haus <n, neut>", ...: a
# double click selects "Haus" on the second line, left of the text's middle.
Line=48 Word=70
xdotool mousemove --window "$Window" "$Word" "$Line" click --repeat 2 --delay 120 1
sleep 0.5
# Pressed inside the selection and moved past the drag distance, the text goes along;
# released over the search field, it is dropped there.
xdotool mousemove --window "$Window" "$Word" "$Line" mousedown 1
for Step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove --window "$Window" "$((Word + Step * 6))" "$((Line - Step * 4))"
  sleep 0.05
done
sleep 0.3
xdotool mouseup 1
sleep 1.5
kill -0 "$Engine" 2>/dev/null || { echo "the viewer ended during the drag"; exit 1; }
import -window root "$Shot"
# "Haus" is no headword of the dictionary: the panels of "house" gave way to the
# no-hit panel, so the window's height changed.
After=$(Height)
echo "height with the results of house: $Before, after the drop: $After"
[ "$After" -ne "$Before" ] || { echo "the dropped word was not looked up"; exit 1; }
"$Bin/quillon" /quit
timeout 10 tail --pid="$Engine" -f /dev/null || { echo "/quit left the viewer running"; exit 1; }
Status=0
wait "$Engine" || Status=$?
[ "$Status" -eq 0 ] || { echo "the viewer ended with status $Status"; exit 1; }
echo dragged >"$Work/dragged"
SESSION
chmod +x "$Work/session"
timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" "$Work/session" "$Bin" "$Work" "$Shot" || {
  echo "the drag session failed"; cat "$Work/quillon.out" 2>/dev/null; exit 1; }
[ -f "$Work/dragged" ] || { echo "the drag was not checked"; exit 1; }
echo "the dropped word was looked up and the viewer kept running; screenshot: $Shot"
