#!/usr/bin/env bash
# The tray icon as a desktop sees it: a private session bus with a minimal notification
# host (StatusNotifierHost.py), the program on a real X server, started to the tray as
# the autostart entry starts it ("/tray"). The program's item registers and no window
# shows (a second "/tray" changes nothing; a plain start then brings the viewer); its menu holds Search, Sleep, Configure, Help, About, Restart and Exit in
# that order; Sleep clicked through the menu sets the setting, checks the item and
# changes the icon and tip. Restart then ends this engine and starts one new engine that
# keeps the settings (asleep still), never two at once.
# Usage: TrayEndToEndTest.sh BIN_DIR TEST_DATA_DIR [PYTHON with the dbus and gi modules]
set -euo pipefail
Bin=$1 TestData=$2
export Python=${3:-/usr/bin/python3}
Host=$(cd "${BASH_SOURCE[0]%/*}" && pwd)/StatusNotifierHost.py
export ViewerSession=${BASH_SOURCE[0]%/*}/ViewerSession.sh
# shellcheck source=ViewerSession.sh
. "$ViewerSession"
PrepareViewerFolder "$Bin" "$TestData"

cat >"$Work/session" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
Bin=$1 Work=$2 Host=$3
Fail() { echo "$*" >>"$Work/failure"; }
# The engines of this test: other users of the machine may run programs of this name.
Engines() {
  local Count=0 Pid
  for Pid in $(pgrep -x quillon || true); do
    tr '\0' '\n' <"/proc/$Pid/environ" 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$Work/run" &&
      Count=$((Count + 1))
  done
  echo "$Count"
}
"$Python" "$Host" watch "$Work/items" &
Watcher=$!
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null |
    grep -q true && break
  sleep 0.1
done

"$Bin/quillon" /tray >"$Work/quillon.out" 2>"$Work/quillon.err" &
Engine=$!
for _ in $(seq 100); do [ -s "$Work/items" ] && break; sleep 0.1; done
[ -s "$Work/items" ] || { Fail "the program registered no tray item"; kill "$Watcher"; exit 0; }
read -r Service Path <"$Work/items"
grep -q "no notification area" "$Work/quillon.err" && Fail "the program saw no notification area"

Shown() { { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; } | wc -l; }
for _ in $(seq 50); do grep -q "the engine runs" "$Work/quillon.out" && break; sleep 0.1; done
grep -q "the engine runs in the tray" "$Work/quillon.out" || Fail "/tray did not start to the tray"
"$Bin/quillon" /tray | grep -q "runs already" || Fail "a second /tray did not find the engine"
sleep 0.5
[ "$(Shown '^Quillon$')" -eq 0 ] || Fail "/tray showed the viewer"
[ "$(Shown '^Loading Quillon')" -eq 0 ] || Fail "/tray showed the splash"
"$Bin/quillon" || Fail "the plain start did not reach the engine"
timeout 10 xdotool search --sync --onlyvisible --name '^Quillon$' >/dev/null ||
  Fail "the plain start did not bring the viewer"

Menu=$("$Python" "$Host" menu "$Service" "$Path" | grep -v '(hidden)' | tr '\n' '|')
# D-Bus menus mark the mnemonic with "_".
Expected='Searc_h...|-|[ ] _Sleep|_Configure...|-|_Help|_About|-|Restart|E_xit|'
[ "$Menu" = "$Expected" ] || Fail "the tray menu is '$Menu', not '$Expected'"
[ "$("$Python" "$Host" tip "$Service" "$Path")" = "Quillon" ] || Fail "the awake tip is wrong"
AwakeIcon=$("$Python" "$Host" icon "$Service" "$Path")

"$Python" "$Host" click "$Service" "$Path" "_Sleep" || Fail "no Sleep item to click"
for _ in $(seq 50); do
  [ "$("$Python" "$Host" tip "$Service" "$Path")" = "Quillon - Sleep" ] && break; sleep 0.1
done
[ "$("$Python" "$Host" tip "$Service" "$Path")" = "Quillon - Sleep" ] || Fail "Sleep did not change the tip"
[ "$("$Python" "$Host" icon "$Service" "$Path")" != "$AwakeIcon" ] || Fail "Sleep did not change the icon"
Checked=$("$Python" "$Host" menu "$Service" "$Path")
grep -qx '\[x\] _Sleep' <<<"$Checked" || Fail "Sleep is not checked: $Checked"
grep -qx '"Sleep"="1"' "$Work/config/quillon/settings.reg" ||
  Fail "Sleep was not written: $(cat "$Work/config/quillon/settings.reg")"

# Restart: this engine ends; once it has, one new engine runs with the settings kept.
[ "$(Engines)" -eq 1 ] || Fail "not one engine before Restart"
: >"$Work/items"
"$Python" "$Host" click "$Service" "$Path" "Restart" || Fail "no Restart item to click"
timeout 15 tail --pid="$Engine" -f /dev/null || Fail "Restart did not end the engine"
wait "$Engine" || Fail "the engine ended Restart with status $?"
for _ in $(seq 100); do [ -s "$Work/items" ] && break; sleep 0.1; done
if [ -s "$Work/items" ]; then
  read -r Service Path <"$Work/items"
  [ "$(Engines)" -eq 1 ] || Fail "not one engine after Restart"
  [ "$("$Python" "$Host" tip "$Service" "$Path")" = "Quillon - Sleep" ] ||
    Fail "the restarted engine lost the Sleep setting"
else
  Fail "no engine came back after Restart"
fi
timeout 15 "$Bin/quillon" /quit || Fail "the restarted engine did not quit"
kill "$Watcher"
SESSION
chmod +x "$Work/session"
timeout 150 dbus-run-session -- xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
  "$Work/session" "$Bin" "$Work" "$Host" || {
  echo "the tray session failed"; cat "$Work/quillon.out" "$Work/quillon.err" 2>/dev/null; exit 1; }
if [ -f "$Work/failure" ]; then cat "$Work/failure"; cat "$Work/quillon.out" "$Work/quillon.err"; exit 1; fi
echo "/tray started to the tray item with its menu; Sleep and Restart behaved"
