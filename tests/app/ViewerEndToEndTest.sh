#!/usr/bin/env bash
# The viewer on a real X server: start quillon under Xvfb on a data folder imported
# from the test dictd database, type a word, press Enter, and check the screenshot for
# article text below the search bar. The screenshot stays at the path given.
# Usage: ViewerEndToEndTest.sh BIN_DIR TEST_DATA_DIR SCREENSHOT.png
set -euo pipefail
Bin=$1 TestData=$2 Shot=$3
Work=$(mktemp -d)
trap 'rm -rf "$Work"' EXIT
mkdir -p "$Work"/{Data,home,config,etc,run}
chmod 700 "$Work/run"
"$Bin/quillon-pub" build --from dictd "$TestData/dictd/tiny.index" --out "$Work/Data/tiny.qld" >/dev/null
printf '[Software\\Quillon]\n"DataPath"="%s"\n' "$Work/Data" >"$Work/etc/settings.reg"
export HOME=$Work/home XDG_RUNTIME_DIR=$Work/run XDG_CONFIG_HOME=$Work/config \
  QUILLON_SYSCONF_DIR=$Work/etc QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
rm -f "$Shot"

cat >"$Work/session" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
Bin=$1 Work=$2 Shot=$3
"$Bin/quillon" >"$Work/quillon.out" 2>&1 &
Engine=$!
for _ in $(seq 100); do
  grep -q "the engine runs" "$Work/quillon.out" && break
  kill -0 "$Engine" 2>/dev/null || { cat "$Work/quillon.out"; exit 1; }
  sleep 0.1
done
Window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Quillon$' | head -1)
timeout 5 xdotool windowfocus --sync "$Window" 2>/dev/null || true
xdotool type --delay 30 house
xdotool key Return
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$Window")"
echo "$X $Y $WIDTH $HEIGHT" >"$Work/geometry"
import -window root "$Shot"
"$Bin/quillon" /quit
wait "$Engine"
SESSION
chmod +x "$Work/session"
timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" "$Work/session" "$Bin" "$Work" "$Shot" || {
  echo "the viewer session failed"; cat "$Work/quillon.out" 2>/dev/null; exit 1; }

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
