#!/usr/bin/env bash
# The desktop portal's global shortcuts as a Wayland desktop offers them, in a headless
# sway session with a portal of the test's own (FakePortal.py) on a private session bus:
# - the viewer creates a session and binds "capture" and "focus" with their descriptions
#   and its hot keys as the preferred triggers (checked in the portal's log); with
#   "houses" in the primary selection (wl-copy --primary), the portal's Activated
#   "capture" shows the articles of "house" (output and screenshot), "focus" shows the
#   viewer, and "capture" looks up a word selected in the viewer's own search field; activations of another session, of another form and from another client
#   than the portal do nothing; /quit closes the session;
# - a list of bound shortcuts in another form is not read; a portal that leaves the bus
#   is said once, and the viewer goes on;
# - a CreateSession cancelled by the user (response 1), ended by the portal, refused, or
#   answered in another form, is said once on standard error, nothing more is asked, and
#   the viewer goes on;
# - on a bus without a portal nothing is said.
# The screenshot stays at the path given.
# Usage: ViewerPortalShortcutsEndToEndTest.sh BIN_DIR TEST_DATA_DIR SCREENSHOT.png PYTHON
# (PYTHON: an interpreter with the dbus and gi modules)
# shellcheck disable=SC2016 # WaitNode's tests are evaluated where it waits
set -euo pipefail
# A session bus of the test's own, ended with it.
if [ -z "${QUILLON_TEST_BUS:-}" ]; then
  QUILLON_TEST_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
Bin=$1 TestData=$2 Shot=$3 Python=$4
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
"$Bin/quillon-pub" build --from dictd "$TestData/dictd/tiny.index" --out "$Work/Data/tiny.qld" \
  --language 1033 >/dev/null
trap 'if [ -n "${Engine:-}" ]; then kill "$Engine" 2>/dev/null || true; fi
  if [ -n "${Portal:-}" ]; then kill "$Portal" 2>/dev/null || true; fi
  StopSway; rm -rf "$Work"' EXIT
unset DISPLAY
rm -f "$Shot"
StartSway
export QT_WAYLAND_SHELL_INTEGRATION=xdg-shell
Fail() {
  echo "$*"
  cat "$Work/quillon.out"
  [ -z "${Log:-}" ] || cat "$Log"
  exit 1
}

# Waits up to five seconds for the command in $@ to succeed (run anew each time).
WaitFor() {
  for _ in $(seq 50); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
Said() { grep -q -- "$1" "$Work/quillon.out"; }
TimesSaid() { grep -c -- "$1" "$Work/quillon.out" || true; }
SaidMoreThan() { [ "$(TimesSaid "$1")" -gt "$2" ]; }
PrimaryIs() { [ "$(wl-paste --primary 2>/dev/null)" = "$1" ]; }

# Starts the test's portal with the options given, its log in $Log; sets Portal.
StartPortal() {
  Log=$Work/portal-$RANDOM.log
  "$Python" "$Here/FakePortal.py" "$Log" "$@" &
  Portal=$!
  WaitFor grep -q '"ready"' "$Log" || Fail "the test's portal did not start"
}
StopPortal() {
  kill "$Portal"
  wait "$Portal" || true
  Portal=""
}
Control() {
  dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop \
    /org/freedesktop/portal/desktop "test.FakePortal.$1" "${@:2}" >/dev/null
}
QuitViewer() {
  "$Bin/quillon" /quit
  timeout 10 tail --pid="$Engine" -f /dev/null || Fail "/quit left the viewer running"
  wait "$Engine" || Fail "the viewer did not end well"
  Engine=""
}
# Checks that the viewer still serves commands.
StillServes() {
  local Before
  Before=$(TimesSaid "quillon: activate")
  "$Bin/quillon" /focus
  WaitFor SaidMoreThan "quillon: activate" "$Before" ||
    Fail "the viewer no longer serves commands"
}

echo "--- a portal that binds the shortcuts"
StartPortal
StartWaylandViewer
WaitFor Said "global shortcuts bound" || Fail "the shortcuts were not bound"
python3 - "$Log" <<'CHECK' || Fail "the portal was not asked as its interface says"
import json, sys
Calls = [json.loads(Line) for Line in open(sys.argv[1]) if '"call"' in Line]
assert [Call["call"] for Call in Calls] == ["CreateSession", "BindShortcuts"], Calls
Created, Bound = Calls
assert Created["options"]["session_handle_token"], Created
assert Bound["session"].endswith("/" + Created["options"]["session_handle_token"]), Bound
assert Bound["shortcuts"] == [
    ["capture", {"description": "Look up the selected word", "preferred_trigger": "CTRL+F11"}],
    ["focus", {"description": "Show Quillon", "preferred_trigger": "CTRL+ALT+SHIFT+F11"}],
], Bound["shortcuts"]
CHECK
Said "capture (CTRL+F11), focus (CTRL+ALT+SHIFT+F11)" ||
  Fail "the viewer did not say what the desktop bound"
WaitNode '"$WindowHeight" -lt 60' || Fail "the viewer did not start with its bar alone"

# Activations of another session, of another form, and from another client than the
# portal are not the viewer's.
wl-copy --primary "$Word"
Control ActivateFor objpath:/org/freedesktop/portal/desktop/session/1_1/other string:capture
Control ActivateMalformed
Control ActivateFromAnother string:capture
Control Activate string:capture
WaitFor Said "quillon: capture $Word" || Fail "the capture shortcut did not look up $Word"
[ "$(TimesSaid "quillon: capture shortcut")" -eq 1 ] ||
  Fail "an activation that is not the viewer's was taken"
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

Control Activate string:focus
WaitFor Said "quillon: activate" || Fail "the focus shortcut did not reach the viewer"
WaitNode '-n "$Type"' || Fail "the focus shortcut did not show the viewer"

# A word selected in the viewer's own search field is the viewer's own selection, which
# the compositor would ask the viewer for while it waits for the answer.
wtype -M ctrl a -m ctrl
wtype tree
wtype -M shift -k Home -m shift
WaitFor PrimaryIs tree ||
  Fail "the search field did not select its word: the primary selection is" \
    "\"$(wl-paste --primary 2>&1)\""
Control Activate string:capture
WaitFor Said "quillon: capture tree" || Fail "the viewer's own selection was not looked up"
QuitViewer
WaitFor grep -q '"call": "Close"' "$Log" || Fail "the session was not closed at the end"
StopPortal

echo "--- a portal that lists the bound shortcuts in another form, then leaves"
StartPortal --malformed-list
StartWaylandViewer
WaitFor Said "global shortcuts bound: none listed" || Fail "the shortcuts were not bound"
StopPortal
WaitFor Said "the desktop portal left" || Fail "the portal's leaving was not said"
StillServes
[ "$(TimesSaid "the desktop portal left")" -eq 1 ] || Fail "the portal's leaving was said twice"
QuitViewer

# A portal that cancels, ends, refuses or answers in another form: said once on
# standard error, nothing more asked, and the viewer goes on. Each line: the case, the
# portal's options, what the viewer says.
while IFS='|' read -r -u 3 Name Options Expected; do
  echo "--- $Name"
  # shellcheck disable=SC2086 # the options are words
  StartPortal $Options
  StartWaylandViewer
  WaitFor Said "$Expected" || Fail "$Name: not said"
  StillServes
  [ "$(TimesSaid "quillon: .*global shortcuts\|quillon: the desktop portal")" -eq 1 ] ||
    Fail "$Name: said more than once"
  [ "$(grep -c '"call"' "$Log")" -eq 1 ] || Fail "$Name: the portal was asked again"
  QuitViewer
  StopPortal
done 3<<'CASES'
a session the user cancels|--create-response 1|were declined on the desktop
a session the portal ends|--create-response 2|request (response 2)
a CreateSession the portal refuses|--refuse|refused the global shortcuts (not now)
a Response of another form|--malformed-response|another form than its interface says
a session handle that is no object path|--session-handle not/a/path|created no session
CASES

echo "--- no portal"
Log=""
StartWaylandViewer
StillServes
if Said "shortcuts" || Said "portal"; then Fail "a bus without a portal was spoken of"; fi
QuitViewer
echo "screenshot: $Shot"
