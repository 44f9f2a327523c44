#!/usr/bin/env bash
# Spelling suggestions on a real X server: a misspelled word ("hous") finds nothing and
# the no-hit panel offers "house" as a link; clicking it shows the articles of
# "house"; Alt+Left goes back to the earlier lookup. The last screenshot stays at the
# path given.
# Usage: ViewerSpellingEndToEndTest.sh BIN_DIR TEST_DATA_DIR SCREENSHOT.png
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
Height() { eval "$(xdotool getwindowgeometry --shell "$Window")"; echo "$HEIGHT"; }
timeout 5 xdotool windowfocus --sync "$Window" 2>/dev/null || true
xdotool type --delay 30 hous
xdotool key Return
# The no-hit panel goes after four seconds: find the first link and click it at once.
sleep 0.8
eval "$(xdotool getwindowgeometry --shell "$Window")"
echo "$HEIGHT" >"$Work/height.nohit"
import -window root "$Work/nohit.png"
cp "$Work/nohit.png" "${Shot%.png}-nohit.png"
convert "$Work/nohit.png" -crop "${WIDTH}x$HEIGHT+$X+$Y" +repage \
  -fx 'b > 0.5 && r < 0.4 && g < 0.4 ? 1 : 0' txt:"$Work/nohit.txt"
Link=$(grep -m1 -E '#FFFFFF|gray\(255\)' "$Work/nohit.txt" | cut -d: -f1)
if [ -z "$Link" ]; then echo "no suggestion link on the no-hit panel" >"$Work/failure"; exit 0; fi
LinkX=$((X + ${Link%,*} + 2)) LinkY=$((Y + ${Link#*,} + 4))
xdotool mousemove "$LinkX" "$LinkY" click 1
sleep 1.5
Height >"$Work/height.house"
import -window root "$Shot"
timeout 5 xdotool windowfocus --sync "$Window" 2>/dev/null || true
xdotool key alt+Left
sleep 1
Height >"$Work/height.back"
"$Bin/quillon" /quit
wait "$Engine"
SESSION
chmod +x "$Work/session"
timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" "$Work/session" "$Bin" "$Work" "$Shot" || {
  echo "the viewer session failed"; cat "$Work/quillon.out" 2>/dev/null; exit 1; }
if [ -f "$Work/failure" ]; then cat "$Work/failure"; exit 1; fi

NoHit=$(cat "$Work/height.nohit") House=$(cat "$Work/height.house") Back=$(cat "$Work/height.back")
echo "window heights: no hit $NoHit, after the suggestion $House, after Back $Back"
# The article of "house" (four lines) needs more room than the no-hit panel.
if [ "$House" -le "$NoHit" ]; then echo "the suggestion showed no articles"; exit 1; fi
if [ "$Back" -ne "$NoHit" ]; then echo "Back did not return to the no-hit lookup"; exit 1; fi
echo "screenshot: $Shot"
