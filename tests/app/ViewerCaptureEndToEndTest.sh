#!/usr/bin/env bash
# Capture on an X11 desktop as a user meets it: Xvfb with openbox, the viewer running, a
# real X client owning the primary selection with an inflected word ("houses", set with
# xclip). Checked, each with the viewer's window and a screenshot of its article:
# - "quillon /capture" (what a user binds to a key of the window manager) looks it up;
# - the capture plug-in (Plugins/capture.qlp): Ctrl+F11 looks it up, and so does a word
#   double-clicked in a real xterm;
# - the viewer's focus hot key Ctrl+Alt+Shift+F11 brings it to the front from another
#   program's window;
# - with docking off, the results of the hot key appear at the pointer (flipped left and
#   up near the screen's bottom right corner), those of "quillon /capture", which knows no
#   pointer, centred at the top of the work area; closed, the bar goes back to its place.
# A lookup comes right after the xterm took the focus from the viewer: Qt reports that
# loss of the focus late, which must not close the results.
# Screenshots stay at SHOT.png (the hot key), SHOT-xterm.png and SHOT-command.png.
# Usage: ViewerCaptureEndToEndTest.sh BIN_DIR TEST_DATA_DIR SHOT.png
set -euo pipefail
Bin=$1 TestData=$2 Shot=$3
export ViewerSession=${BASH_SOURCE[0]%/*}/ViewerSession.sh
UnderOpenbox=${BASH_SOURCE[0]%/*}/../ui/x11/UnderOpenbox.sh
# shellcheck source=ViewerSession.sh
. "$ViewerSession"
PrepareViewerFolder "$Bin" "$TestData"
# The dictionary in English, so that an inflected word is looked up by its forms.
"$Bin/quillon-pub" build --from dictd "$TestData/dictd/tiny.index" --out "$Work/Data/tiny.qld" \
  --language 1033 >/dev/null
rm -f "$Shot" "${Shot%.png}"-*.png

cat >"$Work/session" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
Bin=$1 Work=$2 Shot=$3
Word=houses
# Without the linguistic kit (the sanitizer build has none) the inflected form finds
# nothing; capture is then checked with the base form.
[ -d "$Bin/lx/english" ] || { Word=house; echo "no English kit in $Bin/lx: capturing \"$Word\""; }
. "$ViewerSession"
Others=()
trap 'for Pid in "${Others[@]}"; do kill "$Pid" 2>/dev/null || true; done' EXIT
Fail() { echo "$*"; cat "$Work/quillon.out"; exit 1; }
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
# The results of "house" in the window: it grew below the bar, and its article area
# holds dark text and links in the link colour (the no-hit message has none). $1: where
# the screenshot goes.
CheckArticle() {
  WaitHeight '$H -ge 60' || Fail "$2: no result panel below the bar"
  sleep 1
  import -window root "$1"
  eval "$(xdotool getwindowgeometry --shell "$Window")"
  local Area="$((WIDTH - 70))x$((HEIGHT - 40))+$((X + 45))+$((Y + 26))" Dark Links
  Dark=$(convert "$1" -crop "$Area" -colorspace Gray -threshold 50% -negate \
    -format '%[fx:mean]' info:)
  Links=$(convert "$1" -crop "$Area" -fx 'b > 0.5 && r < 0.4 && g < 0.4 ? 1 : 0' \
    -format '%[fx:mean]' info:)
  echo "$2: dark share $Dark, link-coloured share $Links"
  awk -v D="$Dark" -v L="$Links" 'BEGIN { exit !(D > 0.01 && D < 0.5 && L > 0.0005) }' ||
    Fail "$2: the article area holds no article"
}
CloseResults() {
  xdotool windowactivate --sync "$Window" key Escape
  WaitHeight '$H -lt 60' || Fail "Escape left the panels open"
}
OwnPrimary() {
  printf '%s' "$1" | xclip -selection primary -i
}
# The xterm in front, as when the user works there.
FocusOther() {
  xdotool windowactivate --sync "$Other"
}
# X Y W H of the viewer's window.
Geometry() {
  xwininfo -id "$Window" | awk '/Absolute upper-left X/ {X=$4} /Absolute upper-left Y/ {Y=$4}
    /Width:/ {W=$2} /Height:/ {H=$2} END {print X, Y, W, H}'
}
# Whether $1 lies within 3 pixels of $2.
Near() { [ $(($1 - $2)) -le 3 ] && [ $(($2 - $1)) -le 3 ]; }

StartViewer
CloseResults
# Another program's window in front: the lookups come from there.
xterm -T Other -geometry 60x10+40+300 -e sh -c "echo $Word; exec sleep 600" &
Others+=($!)
Other=$(timeout 10 xdotool search --sync --onlyvisible --name '^Other$' | head -1)

OwnPrimary "$Word"
FocusOther
"$Bin/quillon" /capture
grep -q "quillon: capture $Word" "$Work/quillon.out" || Fail "/capture did not look up $Word"
CheckArticle "${Shot%.png}-command.png" "/capture"
CloseResults

# The capture plug-in: the hot key, and a double-click.
OwnPrimary "$Word"
FocusOther
xdotool mousemove 300 200 key ctrl+F11
CheckArticle "$Shot" "Ctrl+F11"
CloseResults
# A word double-clicked in the xterm: its first line says "houses".
FocusOther
xdotool mousemove --window "$Other" 15 8 click --repeat 2 --delay 60 1
CheckArticle "${Shot%.png}-xterm.png" "a double-click in xterm"
CloseResults

# The viewer's own focus hot key, pressed while the xterm has the focus.
FocusOther
xdotool key ctrl+alt+shift+F11
for _ in $(seq 50); do
  [ "$(xdotool getactivewindow)" = "$Window" ] && break
  sleep 0.1
done
grep -q "quillon: focus hot key" "$Work/quillon.out" || Fail "the focus hot key did not reach the viewer"
[ "$(xdotool getactivewindow)" = "$Window" ] || Fail "the focus hot key did not bring the viewer to the front"

"$Bin/quillon" /quit
timeout 10 tail --pid="$Engine" -f /dev/null || Fail "/quit left the viewer running"
wait "$Engine"

# Docking off: the results come to the pointer.
Config=${XDG_CONFIG_HOME:-$HOME/.config}/quillon
mkdir -p "$Config"
printf '[Software\\Quillon\\Settings\\Default]\n"Docking"="0"\n' >"$Config/settings.reg"
StartViewer
CloseResults
read -r HomeX HomeY _ _ < <(Geometry)
read -r AreaX AreaY AreaW _ < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g')
# Below right of the pointer.
OwnPrimary "$Word"
FocusOther
xdotool mousemove 300 150 key ctrl+F11
CheckArticle "${Shot%.png}-pointer.png" "Ctrl+F11 with docking off"
read -r X Y W H < <(Geometry)
echo "pointer at 300,150: results at $X,$Y ${W}x$H"
Near "$X" 302 && Near "$Y" 152 || Fail "the results are not at the pointer 300,150: at $X,$Y"
CloseResults
for _ in $(seq 100); do
  read -r X Y _ _ < <(Geometry)
  [ "$X,$Y" = "$HomeX,$HomeY" ] && break
  sleep 0.1
done
[ "$X,$Y" = "$HomeX,$HomeY" ] || Fail "closed, the bar stayed at $X,$Y, not back at $HomeX,$HomeY"
# Near the bottom right corner: left of and above the pointer, wholly on the screen.
OwnPrimary "$Word"
FocusOther
xdotool mousemove 1000 740 key ctrl+F11
CheckArticle "${Shot%.png}-corner.png" "Ctrl+F11 in the corner"
read -r X Y W H < <(Geometry)
echo "pointer at 1000,740: results at $X,$Y ${W}x$H"
Near $((X + W)) 998 && Near $((Y + H)) 738 || Fail "the results do not end left of and above the pointer 1000,740: at $X,$Y ${W}x$H"
CloseResults
# No pointer known: centred at the top of the work area.
OwnPrimary "$Word"
FocusOther
"$Bin/quillon" /capture
CheckArticle "${Shot%.png}-top.png" "/capture with docking off"
read -r X Y W H < <(Geometry)
echo "/capture: results at $X,$Y ${W}x$H"
Near $((X - AreaX)) $(((AreaW - W) / 2)) && [ "$Y" -eq "$AreaY" ] ||
  Fail "the results of /capture are not centred at the top: at $X,$Y ${W}x$H"
CloseResults

"$Bin/quillon" /quit
timeout 10 tail --pid="$Engine" -f /dev/null || Fail "/quit left the viewer running"
wait "$Engine"
echo done >"$Work/done"
SESSION
chmod +x "$Work/session"
"$UnderOpenbox" "$Work/session" "$Bin" "$Work" "$Shot" || {
  echo "the capture session failed"
  exit 1
}
[ -f "$Work/done" ] || { echo "the capture session did not finish"; exit 1; }
echo "captured by command, hot key and double-click; focus hot key; at the pointer; screenshots beside $Shot"
