#!/usr/bin/env bash
# The headword browser on a real X server: once the program has made its headword
# index, F2 opens "Search Headwords" just left of the bar; typing "hou" moves the
# selection from the list's first word ("café") to "house", and Enter shows the
# articles of "house" (ending in links) in the viewer. At the next start, with the
# index out of date, "quillon /quit" ends the program while the rebuild question is
# open. The screenshot stays at the path given.
# Usage: HeadwordBrowserEndToEndTest.sh BIN_DIR TEST_DATA_DIR SCREENSHOT.png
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
# The first start makes the index in the background, without a question.
for _ in $(seq 100); do
  [ -f "$HOME/.cache/quillon/headwords/HwIndex.ini" ] && break
  sleep 0.1
done
[ -f "$HOME/.cache/quillon/headwords/HwIndex.ini" ] || { echo "no headword index made"; exit 1; }
sleep 0.5
timeout 5 xdotool windowfocus --sync "$Window" 2>/dev/null || true
xdotool key F2
Browser=$(timeout 10 xdotool search --sync --onlyvisible --name '^Search Headwords$' | head -1) || {
  echo "F2 opened no browser"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$Window")"
echo "$X $Y $WIDTH $HEIGHT" >"$Work/viewer"
eval "$(xdotool getwindowgeometry --shell "$Browser")"
echo "$X $Y $WIDTH $HEIGHT" >"$Work/browser"
timeout 5 xdotool windowfocus --sync "$Browser" 2>/dev/null || true
# The list loads on the browser's first tick; the field is enabled then.
sleep 1.5
xdotool type --delay 50 hou
sleep 1
xdotool key Return
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$Window")"
echo "$X $Y $WIDTH $HEIGHT" >"$Work/geometry"
import -window root "$Shot"
"$Bin/quillon" /quit
timeout 10 tail --pid="$Engine" -f /dev/null || { echo "/quit left the viewer running"; exit 1; }
# A list that no longer matches its publications is asked about once the viewer runs;
# a "/quit" handed over while the question is open ends the program, and the lists
# stay as they were.
Record=$HOME/.cache/quillon/headwords/HwIndex.ini
sed -i '/<Reference>/d' "$Record"
cp "$Record" "$Work/record"
StartViewer
timeout 10 xdotool search --sync --onlyvisible --name '^Warning$' >/dev/null || {
  echo "no rebuild question"; exit 1; }
"$Bin/quillon" /quit
timeout 10 tail --pid="$Engine" -f /dev/null || {
  echo "/quit left the viewer running while it asked"; exit 1; }
cmp -s "$Record" "$Work/record" || { echo "the lists were rebuilt without an answer"; exit 1; }
SESSION
chmod +x "$Work/session"
timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" "$Work/session" "$Bin" "$Work" "$Shot" || {
  echo "the browser session failed"; cat "$Work/quillon.out" 2>/dev/null; exit 1; }

read -r VX _ _ _ <"$Work/viewer"
read -r BX BY BWidth _ <"$Work/browser"
echo "viewer at x $VX, browser at $BX,$BY width $BWidth"
# Beside the bar: the browser's right edge at the viewer's left edge (its frame aside).
awk -v V="$VX" -v B="$BX" -v W="$BWidth" 'BEGIN { D = V - (B + W); exit !(D >= -12 && D <= 12) }' || {
  echo "the browser is not just left of the viewer"; exit 1; }
read -r X Y Width Height <"$Work/geometry"
echo "viewer window at $X,$Y, ${Width}x$Height"
if [ "$Height" -lt 60 ]; then echo "Enter showed no result panel below the bar"; exit 1; fi
Area="$((Width - 70))x$((Height - 40))+$((X + 45))+$((Y + 26))"
Links=$(convert "$Shot" -crop "$Area" -fx 'b > 0.5 && r < 0.4 && g < 0.4 ? 1 : 0' \
  -format '%[fx:mean]' info:)
echo "link-coloured share of the article area: $Links"
awk -v L="$Links" 'BEGIN { exit !(L > 0.0005) }' || { echo "not the articles of house"; exit 1; }
echo "screenshot: $Shot"
