#!/usr/bin/env bash
# The viewer bar docked onto other windows' caption bars, as a user meets it on an X11
# desktop: Xvfb with the openbox window manager and two xterm windows, One and Two, moved,
# minimised and activated by xdotool. The bar sits on the caption of the window in front,
# left of its buttons (the caption right of the bar looks as it did without the bar),
# follows its moves, parks at the top right of the work area when it is minimised, docks
# again when it comes back, snaps onto Two when dragged there by its grip (and Two comes
# to the front), and stays where it is dropped elsewhere, with docking then switched off
# in the settings. The screenshots docked and undocked stay at the paths given.
# Usage: ViewerDockingEndToEndTest.sh BIN_DIR TEST_DATA_DIR SHOT.png
set -euo pipefail
Bin=$1 TestData=$2 Shot=$3
export ViewerSession=${BASH_SOURCE[0]%/*}/ViewerSession.sh
UnderOpenbox=${BASH_SOURCE[0]%/*}/../ui/x11/UnderOpenbox.sh
# shellcheck source=ViewerSession.sh
. "$ViewerSession"
PrepareViewerFolder "$Bin" "$TestData"
Undocked=${Shot%.png}-undocked.png
rm -f "$Shot" "$Undocked"

cat >"$Work/session" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
Bin=$1 Work=$2 Shot=$3 Undocked=$4
. "$ViewerSession"
Terms=()
trap 'for Pid in "${Terms[@]}"; do kill "$Pid" 2>/dev/null || true; done' EXIT
Fail() { echo "$*"; exit 1; }
# Polls a command for up to 10 s: on a loaded machine the window manager and the viewer can
# take seconds to answer a move.
WaitFor() {
  for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
  "$@"
}
# An xterm titled $1 at geometry $2; prints its window.
Xterm() {
  xterm -T "$1" -geometry "$2" >/dev/null 2>&1 &
  Terms+=($!)
  timeout 10 xdotool search --sync --onlyvisible --name "^$1\$" | head -1
}
# X Y W H of a window as xwininfo tells them.
Geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {X=$4} /Absolute upper-left Y/ {Y=$4}
    /Width:/ {W=$2} /Height:/ {H=$2} END {print X, Y, W, H}'
}
# Left Top Right Bottom of a window's frame (one past its last pixel), and the height of
# its top decoration: the client grown by _NET_FRAME_EXTENTS.
Frame() {
  local X Y W H EL ER ET EB
  read -r X Y W H < <(Geometry "$1")
  read -r EL ER ET EB < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  echo $((X - EL)) $((Y - ET)) $((X + W + ER)) $((Y + H + EB)) "$ET"
}
Bar() { read -r BX BY BW BH < <(Geometry "$Window"); }
BarAt() { Bar; [ "$BX" -eq "$1" ] && [ "$BY" -eq "$2" ]; }
# The bar sits within the caption rows of the frame L T R B with a top decoration ET
# high, more than 20 pixels right of its left edge and left of its right edge.
OnCaption() {
  Bar
  [ "$BY" -ge "$2" ] && [ $((BY + BH)) -le $(($2 + $5 + 1)) ] && [ "$BX" -gt $(($1 + 20)) ] &&
    [ $((BX + BW)) -lt "$3" ]
}
# The strip of the caption from X to the frame's right edge, from a screenshot.
Strip() { convert "$1" -crop "$(($4 - $3))x$6+$3+$5" +repage "$2"; }

One=$(Xterm One 60x8+80+120)
[ -n "$One" ] || Fail "xterm One did not show"
xdotool windowactivate --sync "$One"
read -r L T R B ET < <(Frame "$One")
[ "$ET" -gt 0 ] || Fail "openbox gave One no caption"
sleep 0.3
import -window root "$Work/baseline.png"

StartViewer
[ -n "$Window" ] || Fail "the viewer did not show"
xdotool windowactivate --sync "$One"
# 1. Docked on One's caption, left of its buttons.
WaitFor OnCaption "$L" "$T" "$R" "$B" "$ET" || Fail "not docked on One: bar at $BX,$BY ${BW}x$BH, frame $L $T $R $B"
OffX=$((BX - R)) OffY=$((BY - T))
echo "docked on One: bar at $BX,$BY ${BW}x$BH, frame $L $T $R $B (offsets $OffX, $OffY)"
sleep 0.3
import -window root "$Shot"
Strip "$Work/baseline.png" "$Work/strip-before.png" $((BX + BW)) "$R" "$T" "$ET"
Strip "$Shot" "$Work/strip-docked.png" $((BX + BW)) "$R" "$T" "$ET"
Differ=$(compare -metric AE -fuzz 2% "$Work/strip-before.png" "$Work/strip-docked.png" null: 2>&1 || true)
[ "$Differ" = 0 ] || Fail "the bar covers One's caption buttons ($Differ pixels differ)"

# 2. One moved: the bar follows exactly.
xdotool windowmove "$One" $((L + 100)) $((T + 80))
WaitFor BarAt $((BX + 100)) $((BY + 80)) || Fail "the bar did not follow One's move: at $BX,$BY"
read -r L T R B ET < <(Frame "$One")

# 3. One minimised: the bar parks at the top right of the work area.
read -r AreaX AreaY AreaW _ < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g')
Parked() { Bar; [ "$BY" -eq "$AreaY" ] && [ $((BX + BW)) -le $((AreaX + AreaW)) ] &&
  [ $((BX + BW)) -ge $((AreaX + AreaW - 150)) ]; }
xdotool windowminimize "$One"
WaitFor Parked || Fail "the bar did not park when One was minimised: at $BX,$BY"
echo "parked at $BX,$BY"

# 4. One back in front: docked again, where it was on it.
xdotool windowactivate --sync "$One"
WaitFor BarAt $((R + OffX)) $((T + OffY)) || Fail "not docked on One again: at $BX,$BY"

# 5. Two comes up in front and takes the bar; with One in front again, the bar is dragged
# by its grip to 12, 10 from its spot on Two: it snaps there, and Two comes to the front.
Two=$(Xterm Two 60x8+520+420)
[ -n "$Two" ] || Fail "xterm Two did not show"
read -r L2 T2 R2 B2 ET2 < <(Frame "$Two")
WaitFor BarAt $((R2 + OffX)) $((T2 + OffY)) || Fail "not docked on Two when it showed: at $BX,$BY"
xdotool windowactivate --sync "$One"
WaitFor BarAt $((R + OffX)) $((T + OffY)) || Fail "not back on One: at $BX,$BY"
Drag() {  # from the grip to the bar's top-left corner at $1,$2, in ten steps
  local GripX=6 GripY=$((BH / 2)) FromX=$BX FromY=$BY Step
  xdotool mousemove $((BX + GripX)) $((BY + GripY)) mousedown 1
  for Step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((FromX + ($1 - FromX) * Step / 10 + GripX)) \
      $((FromY + ($2 - FromY) * Step / 10 + GripY))
    sleep 0.05
  done
  sleep 0.2
  xdotool mouseup 1
}
Drag $((R2 + OffX + 12)) $((T2 + OffY + 10))
WaitFor BarAt $((R2 + OffX)) $((T2 + OffY)) || Fail "the bar did not snap onto Two: at $BX,$BY"
Active() { [ "$(xdotool getactivewindow)" = "$1" ]; }
WaitFor Active "$Two" || Fail "Two did not come to the front"
echo "snapped onto Two at $BX,$BY"

# 6. Dragged on to a place with no caption near: it stays where dropped, undocked.
Drag 300 650
WaitFor BarAt 300 650 || Fail "the bar did not stay where it was dropped: at $BX,$BY"
Undocking() { grep -rqs '"Docking"="0"' "$Work/config" "$Work/home"; }
WaitFor Undocking || Fail "docking was not switched off in the settings"
xdotool windowactivate --sync "$One"
sleep 0.5
BarAt 300 650 || Fail "the undocked bar went to One: at $BX,$BY"
import -window root "$Undocked"

"$Bin/quillon" /quit
timeout 10 tail --pid="$Engine" -f /dev/null || Fail "/quit left the viewer running"
Status=0
wait "$Engine" || Status=$?
[ "$Status" -eq 0 ] || Fail "the viewer ended with status $Status"
echo docked >"$Work/docked"
SESSION
chmod +x "$Work/session"
"$UnderOpenbox" "$Work/session" "$Bin" "$Work" "$Shot" "$Undocked" || {
  echo "the docking session failed"
  cat "$Work/quillon.out" 2>/dev/null
  exit 1
}
[ -f "$Work/docked" ] || { echo "the docking was not checked"; exit 1; }
echo "the bar docked, followed, parked, snapped and undocked; screenshots: $Shot $Undocked"
