#!/usr/bin/env bash
# Capture on a Wayland desktop as a user meets it, in a headless sway session: no program
# may grab keys or read another's selection there, so the user binds "quillon /capture"
# and "quillon /focus" to keys in the compositor's settings. Checked: with "houses" in the
# primary selection (wl-copy --primary, a real Wayland client), "quillon /capture" shows
# the articles of "house" in the running viewer (window and screenshot); with nothing
# selected, or no word, it looks nothing up; a long selection is cut to its first word
# and sentence; "quillon /focus" brings the viewer back with the focus.
# The screenshot stays at the path given.
# Usage: ViewerCaptureWaylandEndToEndTest.sh BIN_DIR TEST_DATA_DIR SCREENSHOT.png
# shellcheck disable=SC2016 # WaitNode's tests are evaluated where it waits
set -euo pipefail
Bin=$1 TestData=$2 Shot=$3
Word=houses
# Without the linguistic kit (the sanitizer build has none) the inflected form finds
# nothing; capture is then checked with the base form.
[ -d "$Bin/lx/english" ] || { Word=house; echo "no English kit in $Bin/lx: capturing \"$Word\""; }
Here=${BASH_SOURCE[0]%/*}
# shellcheck source=ViewerSession.sh
. "$Here/ViewerSession.sh"
# shellcheck source=WaylandSession.sh
. "$Here/WaylandSession.sh"
PrepareViewerFolder "$Bin" "$TestData"
# The dictionary in English, so that an inflected word is looked up by its forms.
"$Bin/quillon-pub" build --from dictd "$TestData/dictd/tiny.index" --out "$Work/Data/tiny.qld" \
  --language 1033 >/dev/null
# wl-copy ends with its compositor.
trap 'if [ -n "${Engine:-}" ]; then kill "$Engine" 2>/dev/null || true; fi
  StopSway; rm -rf "$Work"' EXIT
unset DISPLAY
# The viewer would bind its global shortcuts with the portal of the desktop the tests run
# on; without a session bus it binds none.
unset DBUS_SESSION_BUS_ADDRESS
rm -f "$Shot"
StartSway
Fail() { echo "$*"; cat "$Work/quillon.out"; exit 1; }

# A floating xdg-shell window, whose place sway's tree tells, whatever shell the program
# would choose.
export QT_WAYLAND_SHELL_INTEGRATION=xdg-shell
StartWaylandViewer
WaitNode '"$WindowHeight" -lt 60' || Fail "the viewer did not start with its bar alone"

# Nothing selected yet: nothing is looked up; nor with punctuation alone.
"$Bin/quillon" /capture | grep -q "nothing is selected" ||
  Fail "/capture without a selection did not say so"
wl-copy --primary ' ...!? '
"$Bin/quillon" /capture
grep -q "quillon: capture: no word selected" "$Work/quillon.out" ||
  Fail "/capture of punctuation alone did not say so"

# wl-copy stays in the background, serving the selection, until another takes it.
wl-copy --primary "$Word"
"$Bin/quillon" /capture
grep -q "quillon: capture $Word" "$Work/quillon.out" || Fail "/capture did not look up $Word"
WaitNode '"$WindowHeight" -ge 60' || Fail "no result panel below the bar"
sleep 1
grim "$Shot"
Area="$((WindowWidth - 70))x$((WindowHeight - 40))+$((X + 45))+$((Y + 26))"
Dark=$(convert "$Shot" -crop "$Area" -colorspace Gray -threshold 50% -negate \
  -format '%[fx:mean]' info:)
Links=$(convert "$Shot" -crop "$Area" -fx 'b > 0.5 && r < 0.4 && g < 0.4 ? 1 : 0' \
  -format '%[fx:mean]' info:)
echo "dark share of the article area: $Dark, link-coloured share: $Links"
awk -v D="$Dark" -v L="$Links" 'BEGIN { exit !(D > 0.01 && D < 0.5 && L > 0.0005) }' ||
  Fail "the article area holds no article"

# A selection far longer than anything looked up (700 KB): the word and its first
# sentence are taken, the rest is left.
awk -v W="$Word" 'BEGIN { for (I = 0; I < 100000; I++) printf "%s ", W }' | wl-copy --primary
"$Bin/quillon" /capture
[ "$(grep -c "quillon: capture $Word" "$Work/quillon.out")" -eq 2 ] ||
  Fail "/capture of a long selection did not look up its first word"

"$Bin/quillon" /focus
grep -q "quillon: activate" "$Work/quillon.out" || Fail "/focus did not reach the viewer"
WaitNode '-n "$Type"' || Fail "/focus did not show the viewer"

"$Bin/quillon" /quit
timeout 10 tail --pid="$Engine" -f /dev/null || Fail "/quit left the viewer running"
wait "$Engine"
Engine=""
echo "screenshot: $Shot"
