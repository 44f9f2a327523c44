#!/usr/bin/env bash
# The viewer on Wayland, in a headless sway session: type a word with wtype, press Enter,
# and check sway's window tree and grim's screenshot.
# - As a floating xdg-shell window (the desktops without layer-shell): sway floats the bar
#   at its own width instead of tiling it across the output, and the screenshot inside the
#   window holds article text below the bar. Screenshot: SCREENSHOT with "-floating".
# - As a layer-shell overlay: needs the program's layer-shell integration plugin in
#   BIN_DIR/qt-plugins; skipped with a message while it is not built. There the results
#   of "quillon /capture" show centred at the top, and the bar goes back to its corner.
# Usage: ViewerWaylandEndToEndTest.sh BIN_DIR TEST_DATA_DIR SCREENSHOT.png
# shellcheck disable=SC2016 # WaitNode's tests are evaluated where it waits
set -euo pipefail
Bin=$1 TestData=$2 Shot=$3
Here=${BASH_SOURCE[0]%/*}
# shellcheck source=ViewerSession.sh
. "$Here/ViewerSession.sh"
# shellcheck source=WaylandSession.sh
. "$Here/WaylandSession.sh"
PrepareViewerFolder "$Bin" "$TestData"
# A viewer left by a failed check ends with its compositor anyway; this is quicker.
trap 'if [ -n "${Engine:-}" ]; then kill "$Engine" 2>/dev/null || true; fi
  StopSway; rm -rf "$Work"' EXIT
unset DISPLAY
# The viewer would bind its global shortcuts with the portal of the desktop the tests run
# on; without a session bus it binds none.
unset DBUS_SESSION_BUS_ADDRESS
FloatingShot=${Shot%.png}-floating.png
rm -f "$Shot" "$FloatingShot"
StartSway

# The article area of the window (right of the logo column, below the bar) in the
# screenshot must hold dark text on its light background and links in the link colour,
# as the X11 end-to-end test measures it.
CheckArticle() {
  local Area="$((WindowWidth - 70))x$((WindowHeight - 40))+$((X + 45))+$((Y + 26))"
  local Dark Links
  Dark=$(convert "$1" -crop "$Area" -colorspace Gray -threshold 50% -negate \
    -format '%[fx:mean]' info:)
  echo "dark share of the article area: $Dark"
  awk -v D="$Dark" 'BEGIN { exit !(D > 0.01 && D < 0.5) }' || {
    echo "the article area is blank or not an article"; return 1; }
  Links=$(convert "$1" -crop "$Area" -fx 'b > 0.5 && r < 0.4 && g < 0.4 ? 1 : 0' \
    -format '%[fx:mean]' info:)
  echo "link-coloured share of the article area: $Links"
  awk -v L="$Links" 'BEGIN { exit !(L > 0.0005) }' || { echo "no links in the article"; return 1; }
}

QuitViewer() {
  "$Bin/quillon" /quit
  timeout 10 tail --pid="$Engine" -f /dev/null || { echo "/quit left the viewer running"; return 1; }
  wait "$Engine"
  Engine=""
}

# Prints "WIDTH HEIGHT X Y" of what is not background in the screenshot $1 (taken anew);
# fails when there is nothing.
ShownBox() {
  local Width Height Left Top
  grim "$1"
  read -r Width Height Left Top < <(convert "$1" -bordercolor '#204060' -border 1 \
    -fuzz 2% -trim -format '%w %h %X %Y\n' info:)
  if [ "$Width" -le 1 ] || [ "$Height" -le 1 ]; then return 1; fi
  echo "$Width $Height $((Left - 1)) $((Top - 1))"
}

# Layer-shell: the program chooses its own integration; the bar is anchored to the output's
# top right corner and has the keyboard while it is shown. Its place is the bounding box of
# what is not background in the screenshot (layer surfaces are not in sway's tree).
if ls "$Bin"/qt-plugins/wayland-shell-integration/*quillon-layer-shell* >/dev/null 2>&1; then
  unset QT_WAYLAND_SHELL_INTEGRATION
  StartWaylandViewer "ShownBox $Work/probe.png"
  wtype house
  wtype -k Return
  sleep 1.5
  read -r WindowWidth WindowHeight X Y < <(ShownBox "$Shot")
  echo "layer surface at $X,$Y, ${WindowWidth}x$WindowHeight"
  if [ "$((X + WindowWidth))" -ne 1024 ] || [ "$Y" -ne 0 ]; then
    echo "the bar is not in the top right corner"; exit 1
  fi
  [ "$WindowWidth" -eq 253 ] || { echo "the bar is not 253 pixels wide"; exit 1; }
  [ "$WindowHeight" -ge 60 ] || {
    echo "no result panel below the bar: the keys did not reach the search field"; exit 1; }
  CheckArticle "$Shot"
  # About, from the bar's menu by keys (five enabled items down, Alpha Search among them):
  # centred on the output, and it takes the keys (Escape closes it, not the results under
  # it). Its box is what is not background below the bar.
  wtype -k Menu
  sleep 0.5
  wtype -k Down -k Down -k Down -k Down -k Down -k Return
  sleep 1.5
  grim "$Work/about.png"
  Below="1024x$((768 - 130))+0+130"
  read -r AboutWidth AboutHeight AboutX AboutY < <(convert "$Work/about.png" -crop "$Below" \
    +repage -bordercolor '#204060' -border 1 -fuzz 2% -trim -format '%w %h %X %Y\n' info:)
  AboutX=$((AboutX - 1)) AboutY=$((AboutY - 1 + 130))
  echo "About at $AboutX,$AboutY, ${AboutWidth}x$AboutHeight"
  [ "$AboutWidth" -gt 100 ] || { echo "About did not open"; exit 1; }
  CentreX=$((AboutX + AboutWidth / 2)) CentreY=$((AboutY + AboutHeight / 2))
  if [ "$((CentreX - 512))" -lt -2 ] || [ "$((CentreX - 512))" -gt 2 ] ||
    [ "$((CentreY - 384))" -lt -2 ] || [ "$((CentreY - 384))" -gt 2 ]; then
    echo "About is not centred on the output"; exit 1
  fi
  wtype -k Escape
  sleep 1
  read -r Width Height _ < <(ShownBox "$Work/about-closed.png")
  if [ "$Width" -ne 253 ] || [ "$Height" -ne "$WindowHeight" ]; then
    echo "Escape did not close About alone: the screen shows ${Width}x$Height"; exit 1
  fi
  # Escape closes the results and the bar gives the keyboard back: a window opened
  # meanwhile (wev, tiled) gets the next key. The Escape comes from a wtype started first:
  # wlroots 0.15 sends no keymap to a keyboard bound while the seat has none (each wtype
  # brings and takes away its own), and wev fails on the focus without one.
  if command -v wev >/dev/null; then
    wtype -s 1500 -k Escape &
    Escape=$!
    sleep 0.3
    stdbuf -oL wev -f wl_keyboard:key >"$Work/wev.out" 2>&1 &
    Wev=$!
    wait "$Escape"
    sleep 0.5
    wtype z
    sleep 0.5
    kill "$Wev" 2>/dev/null || true
    wait "$Wev" 2>/dev/null || true
    grep -q "sym: z " "$Work/wev.out" || {
      echo "after Escape the bar kept the keyboard: wev saw no 'z'"; cat "$Work/wev.out"; exit 1; }
    echo "after Escape the key went to the window that had the focus"
  else
    echo "no wev: whether the bar gives the keyboard back is not checked"
  fi
  # A word captured by "quillon /capture", which knows no pointer: the results show centred
  # along the output's top edge, and once Escape closes them the bar is back in its corner.
  wl-copy --primary house
  "$Bin/quillon" /capture
  sleep 1.5
  read -r Width Height X Y < <(ShownBox "$Work/capture.png")
  echo "captured results at $X,$Y, ${Width}x$Height"
  Off=$((X + Width / 2 - 512))
  if [ "$Off" -lt -2 ] || [ "$Off" -gt 2 ] || [ "$Y" -ne 0 ] || [ "$Height" -lt 60 ]; then
    echo "the captured results are not centred at the top"; exit 1
  fi
  wtype -k Escape
  sleep 1
  read -r Width Height X Y < <(ShownBox "$Work/capture-closed.png")
  if [ "$((X + Width))" -ne 1024 ] || [ "$Y" -ne 0 ] || [ "$Height" -ge 60 ]; then
    echo "closed, the bar is not back in the top right corner: at $X,$Y, ${Width}x$Height"
    exit 1
  fi
  QuitViewer
  echo "screenshot: $Shot"
else
  echo "no layer-shell integration plugin in $Bin/qt-plugins: the layer-shell run is skipped"
fi

# Floating: xdg-shell, whatever the program would choose. With Sleep on, closing the
# results hides the bar, and the next lookup shows it as a new window, which must float
# as the first did.
export QT_WAYLAND_SHELL_INTEGRATION=xdg-shell
mkdir -p "$Work/config/quillon"
printf '[Software\\Quillon\\Settings\\Default]\n"Sleep"="1"\n' \
  >"$Work/config/quillon/settings.reg"
StartWaylandViewer
ViewerWidth=253
WaitNode '"$Type" = floating_con && "$WindowWidth" -eq '$ViewerWidth' && "$Width" -lt 512' || {
  echo "the bar is not a floating window of its own width"; exit 1; }
echo "floating at $X,$Y, ${WindowWidth}x$WindowHeight"
wtype house
wtype -k Return
WaitNode '"$WindowHeight" -ge 60 && "$Type" = floating_con && "$WindowWidth" -eq '$ViewerWidth ||
  { echo "no result panel below the bar: the keys did not reach the search field"; exit 1; }
sleep 1
grim "$FloatingShot"
echo "floating with results at $X,$Y, ${WindowWidth}x$WindowHeight"
CheckArticle "$FloatingShot"
wtype -k Escape
WaitNode '-z "$Type"' 2>/dev/null || { echo "Escape with Sleep on left the bar shown"; exit 1; }
"$Bin/quillon" /search:house
WaitNode '"$WindowHeight" -ge 60 && "$Type" = floating_con && "$WindowWidth" -eq '$ViewerWidth ||
  { echo "the bar shown again does not float with its results"; exit 1; }
echo "shown again: floating at $X,$Y, ${WindowWidth}x$WindowHeight"
QuitViewer
echo "screenshot: $FloatingShot"
