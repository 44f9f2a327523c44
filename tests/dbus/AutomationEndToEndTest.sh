#!/usr/bin/env bash
# The automation server in the real program, on a session bus of its own
# (dbus-run-session) and a real X server (xvfb-run), driven by clients no one here wrote:
# gdbus, busctl and a Python client on python3-dbus (AutomationClient.py) that connects
# as the automation plug-in of the program's plug-in folder. Shown: requests before the
# engine is ready are refused; introspection; Lookup answers byte for byte what
# quillon-lookup --json prints; QuickSearch and GetSettings; bad arguments refused by
# name; a client that is killed leaves nothing behind; the plug-in client hears
# SettingsChanged when the viewer stores a setting and ServerQuit when the program ends;
# started as the bus starts it (/automation) the bar shows only once a lookup needs it.
# Usage: AutomationEndToEndTest.sh BIN_DIR PROBE_DIR
set -euo pipefail
Bin=$(cd "$1" && pwd) Probes=$(cd "$2" && pwd)
Here=$(cd "$(dirname "$0")" && pwd)
if ! compgen -G "$Bin/Data/*.qld" >/dev/null; then
  echo "the sample dictionaries are not built; skipped"
  exit 77
fi
Work=$(mktemp -d)
trap 'rm -rf "$Work"' EXIT
mkdir -p "$Work"/{home,config,etc,run} "$Work/Program/Plugins"
chmod 700 "$Work/run"
chmod 755 "$Work/Program/Plugins"
# The program finds its folder through /proc/self/exe: a copy, with the rest linked.
cp "$Bin/quillon" "$Work/Program/"
for Item in LangConf.ini resource lx qt-plugins Spellcheck; do
  if [ -e "$Bin/$Item" ]; then ln -s "$Bin/$Item" "$Work/Program/$Item"; fi
done
# The automation plug-in (identifier: 16 bytes of 4) and an in-process one (bytes of 9).
install -m 755 "$Probes/flags4.qlp" "$Work/Program/Plugins/automation.qlp"
install -m 755 "$Probes/flags9.qlp" "$Work/Program/Plugins/inprocess.qlp"
printf '[Software\\Quillon]\n"DataPath"="%s"\n' "$Bin/Data" >"$Work/etc/settings.reg"
export HOME=$Work/home XDG_RUNTIME_DIR=$Work/run XDG_CONFIG_HOME=$Work/config \
  QUILLON_SYSCONF_DIR=$Work/etc QT_QPA_PLATFORM=xcb QUILLON_PROBE_LOG=$Work/probe.log \
  QUILLON_BIN=$Bin AUTOMATION_CLIENT=$Here/AutomationClient.py
# The client runs on the system's Python, the one Debian's python3-dbus is built for.
export DEBIAN_PYTHON=/usr/bin/python3
if ! "$DEBIAN_PYTHON" -c 'import dbus, gi' 2>/dev/null; then
  echo "python3-dbus and python3-gi are not installed; skipped"
  exit 77
fi
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

cat >"$Work/session" <<'SESSION'
#!/usr/bin/env bash
set -uo pipefail
Work=$1
Fail() { echo "$*" >>"$Work/failure"; }
Dest=(--dest org.quillon.Quillon --object-path /org/quillon/Quillon)
Gdbus() { gdbus call --session "${Dest[@]}" --method "$@" 2>&1; }
Busctl() { busctl --user call -- org.quillon.Quillon /org/quillon/Quillon "$@" 2>&1; }
WaitFor() {  # pattern file [tenths]
  for _ in $(seq "${3:-300}"); do grep -Eq "$1" "$2" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

QUILLON_TEST_HOLD_STARTUP=$Work/go "$Work/Program/quillon" >"$Work/quillon.out" 2>&1 &
Engine=$!
WaitFor "start-up held" "$Work/quillon.out" || Fail "the start-up was not held"
# While the engine starts, the name is there and refuses.
for _ in $(seq 100); do
  busctl --user status org.quillon.Quillon >/dev/null 2>&1 && break
  sleep 0.1
done
Answer=$(Gdbus org.quillon.Lookup.Lookup house "" 0 "")
case $Answer in *org.quillon.Error.NotReady*) ;; *) Fail "a lookup before start-up: $Answer" ;; esac
Answer=$(Gdbus org.quillon.PluginServer.PluginConnect "[byte 4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4]")
[ "$Answer" = "(2,)" ] || Fail "PluginConnect before start-up answered $Answer, not (2,)"
touch "$Work/go"
WaitFor "the engine runs" "$Work/quillon.out" || Fail "the engine did not start"

# Introspection, by both tools.
Methods=$(busctl --user introspect org.quillon.Quillon /org/quillon/Quillon 2>&1)
for Member in GetLanguageRef Lookup ReleaseLanguageRef GetSettings PluginConnect \
  RegisterPluginMessage UnregisterPluginMessage DebugMsg GetGUIText RegisterControlledWin \
  CanLookupInWin UnRegisterControlledWin CancelLookup QuickSearch SetSettings ServerQuit \
  SettingsChanged PluginMessage Show; do
  grep -q "^\.$Member " <<<"$Methods" || Fail "busctl introspect does not list $Member"
done
Xml=$(gdbus introspect --session "${Dest[@]}" --xml 2>&1)
for Interface in org.quillon.PluginServer org.quillon.Lookup; do
  grep -q "<interface name=\"$Interface\">" <<<"$Xml" || Fail "gdbus introspect lacks $Interface"
done

# Lookup answers what quillon-lookup --json prints, through busctl (JSON output) and
# gdbus (GVariant text); the cases: word alone, word in its sentence with a language.
JsonOf() { python3 -c 'import json,sys; print(json.load(sys.stdin)["data"][0])'; }
GvariantOf() { python3 -c 'import ast,sys; print(ast.literal_eval(sys.stdin.read())[0])'; }
while IFS='|' read -r Word Context Pos Lang; do
  Options=(--json)
  [ -n "$Context" ] && Options+=(--context "$Context" --pos "$Pos")
  [ -n "$Lang" ] && Options+=(--lang "$Lang")
  Expected=$("$QUILLON_BIN/quillon-lookup" "${Options[@]}" "$Word" 2>/dev/null)
  grep -q '"results":\[{' <<<"$Expected" || Fail "quillon-lookup found nothing for $Word"
  Got=$(busctl --user --json=short call org.quillon.Quillon /org/quillon/Quillon \
    org.quillon.Lookup Lookup ssis "$Word" "$Context" "${Pos:-0}" "$Lang" | JsonOf)
  [ "$Got" = "$Expected" ] || Fail "busctl Lookup $Word: $Got, not $Expected"
  Got=$(gdbus call --session "${Dest[@]}" --method org.quillon.Lookup.Lookup "$Word" \
    "$Context" "${Pos:-0}" "$Lang" | GvariantOf)
  [ "$Got" = "$Expected" ] || Fail "gdbus Lookup $Word: $Got, not $Expected"
done <<'CASES'
house|||
Häuser|||
Häuser|Die alten Häuser stehen|10|de
CASES

# QuickSearch: how many dictionaries know the word, 1 at most when stopping at a hit.
Count=$(Busctl org.quillon.PluginServer QuickSearch isisb 0 house 0 "" false)
[[ $Count =~ ^i\ [1-9][0-9]*$ ]] || Fail "QuickSearch house: $Count"
Answer=$(Busctl org.quillon.PluginServer QuickSearch isisb 0 house 0 "" true)
[ "$Answer" = "i 1" ] || Fail "QuickSearch house stopping at a hit: $Answer"
Answer=$(Gdbus org.quillon.PluginServer.QuickSearch 0 qxzqxzq 0 "" false)
[ "$Answer" = "(0,)" ] || Fail "QuickSearch of no word: $Answer"
Answer=$(Busctl org.quillon.PluginServer GetSettings)
[[ $Answer =~ ^asavi\ 5\ \"LookupDelay\"\ \"DoubleClick\"\ \"WantLookups\"\ \"MainHwnd\"\ \"CopyDataWin\"\ 5\ i\ [0-9]+\ y\ [0-9]+\ b\ (true|false)\ i\ [0-9]+\ i\ [0-9]+\ 5$ ]] ||
  Fail "GetSettings: $Answer"
Changed=$(Busctl org.quillon.PluginServer SetSettings asavi 1 LookupDelay 1 i 500 1)
[ -z "$Changed" ] || Fail "SetSettings: $Changed"
[ "$(Busctl org.quillon.PluginServer GetSettings)" = "$Answer" ] || Fail "SetSettings changed a setting"

# Bad arguments are refused by name: method|signature and arguments|error.
Long=$(head -c 70000 /dev/zero | tr '\0' a)
while IFS='|' read -r Case Method Arguments Error; do
  eval "Args=($Arguments)"
  Answer=$(Busctl "${Method%.*}" "${Method##*.}" "${Args[@]}")
  grep -q "$Error" <<<"$Answer" || Fail "$Case: $Answer"
done <<'CASES'
position without context|org.quillon.Lookup.Lookup|ssis house "" 3 ""|needs a context
position past the context|org.quillon.Lookup.Lookup|ssis house "a house" 8 ""|outside the context
negative position|org.quillon.Lookup.Lookup|ssis house "a house" -1 ""|outside the context
unknown language|org.quillon.Lookup.Lookup|ssis house "" 0 xx-none|unknown language
language number out of range|org.quillon.Lookup.Lookup|ssis house "" 0 256|from 1 to 255
wrong signature|org.quillon.Lookup.Lookup|iiis 1 2 3 x|takes (s word
word too long|org.quillon.Lookup.Lookup|ssis "$Long" "" 0 ""|bytes long
show without a word|org.quillon.Lookup.Show|s ""|needs a word
language reference not held|org.quillon.PluginServer.Lookup|isisiii 7 house 0 "" 0 0 0|not a language reference
window below zero|org.quillon.PluginServer.RegisterControlledWin|i -5|is no window
identifier of 3 bytes|org.quillon.PluginServer.PluginConnect|ay 3 1 2 3|16
start past the context|org.quillon.PluginServer.QuickSearch|isisb 0 house 9 "a house" false|outside the context
no such method|org.quillon.PluginServer.Nothing|s x|has no method Nothing
CASES

# What one client may hold is bounded: a 257th message or language reference is refused,
# one it holds already is taken again; all of it is released when the client ends.
Answer=$("$DEBIAN_PYTHON" - 2>&1 <<'PY'
import dbus
S = dbus.Interface(dbus.SessionBus().get_object("org.quillon.Quillon", "/org/quillon/Quillon"),
                   "org.quillon.PluginServer")
for N in range(256):
    S.RegisterPluginMessage(dbus.UInt32(N))
    S.GetLanguageRef("", "", "")
for Call in (lambda: S.RegisterPluginMessage(dbus.UInt32(999)), lambda: S.GetLanguageRef("", "", "")):
    try:
        Call()
        print("taken")
    except dbus.DBusException as Error:
        print(Error.get_dbus_name())
S.RegisterPluginMessage(dbus.UInt32(5))
print("again")
PY
)
[ "$Answer" = "$(printf 'org.quillon.Error.LimitReached\norg.quillon.Error.LimitReached\nagain')" ] ||
  Fail "a client holding too much: $Answer"
WaitFor "left: 256 language references, 256 messages, 0 windows released" "$Work/quillon.out" ||
  Fail "the bounded client's references were not released"

# The errors' names, as gdbus shows them.
Answer=$(Gdbus org.quillon.Lookup.Lookup house "" 3 "")
grep -q "org.freedesktop.DBus.Error.InvalidArgs" <<<"$Answer" || Fail "a bad position: $Answer"
Answer=$(Gdbus org.quillon.PluginServer.Nothing)
grep -q "org.freedesktop.DBus.Error.UnknownMethod" <<<"$Answer" || Fail "no such method: $Answer"

# The plug-in client, and a second one that is killed while it holds things.
"$DEBIAN_PYTHON" "$AUTOMATION_CLIENT" plugin 4 >"$Work/client.out" 2>&1 &
Client=$!
WaitFor "^ready" "$Work/client.out" || Fail "the plug-in client did not get ready"
Root=$(xwininfo -root | awk '/Window id:/ {print $4}')
Root=$((Root))
"$DEBIAN_PYTHON" "$AUTOMATION_CLIENT" hold 4 "$Root" >"$Work/holder.out" 2>&1 &
Holder=$!
WaitFor "^holding" "$Work/holder.out" || Fail "the holding client did not get ready"
Answer=$(Busctl org.quillon.PluginServer CanLookupInWin iii "$Root" 0 0)
[ "$Answer" = "b false" ] || Fail "a window another client controls: $Answer"
kill -9 "$Holder"
WaitFor "left: 2 language references, 1 messages, 1 windows released" "$Work/quillon.out" ||
  Fail "the killed client's references and registrations were not released"
Answer=$(Busctl org.quillon.PluginServer CanLookupInWin iii "$Root" 0 0)
[ "$Answer" = "b true" ] || Fail "the killed client still controls its window: $Answer"

# A setting the viewer stores (its width, when it is resized) reaches the plug-in client.
Viewer=$(xdotool search --onlyvisible --pid "$Engine" 2>/dev/null | head -1)
[ -n "$Viewer" ] && xdotool windowsize "$Viewer" 640 30
WaitFor "^SettingsChanged LookupDelay:i=[0-9]+ DoubleClick:y=[0-9]+ WantLookups:b=[01] MainHwnd:i=[1-9][0-9]* CopyDataWin:i=[1-9][0-9]* count=5$" \
  "$Work/client.out" 100 || Fail "the plug-in client heard no SettingsChanged"

Answer=$(Gdbus org.quillon.Lookup.Show house)
[ "$Answer" = "()" ] || Fail "Show house: $Answer"
WaitFor "quillon: look up house" "$Work/quillon.out" || Fail "Show did not look up in the viewer"

"$Work/Program/quillon" /quit
wait "$Engine" || Fail "the engine ended with status $?"
wait "$Client" || Fail "the plug-in client ended with status $? (no ServerQuit)"
grep -qx "ServerQuit" "$Work/client.out" || Fail "the plug-in client heard no ServerQuit"
for Line in "connect 0" "connect-inprocess 1" "guitext Caption" \
  "settings LookupDelay:i=0 DoubleClick:y=1 WantLookups:b=1"; do
  grep -q "^$Line" "$Work/client.out" || Fail "the plug-in client did not print '$Line'"
done
grep -Eq "^lookup [1-9][0-9]*$" "$Work/client.out" || Fail "the plug-in client's lookup found nothing"

# Started as the bus starts it, the engine runs with the bar hidden until a lookup shows it.
"$Work/Program/quillon" /automation >"$Work/automation.out" 2>&1 &
Engine=$!
WaitFor "the engine runs for automation" "$Work/automation.out" ||
  Fail "the automation start did not run the engine"
[ -z "$(xdotool search --onlyvisible --pid "$Engine" 2>/dev/null)" ] ||
  Fail "the automation start showed a window before any lookup"
Answer=$(Gdbus org.quillon.Lookup.Show house)
[ "$Answer" = "()" ] || Fail "Show house after an automation start: $Answer"
for _ in $(seq 50); do
  [ -n "$(xdotool search --onlyvisible --pid "$Engine" 2>/dev/null)" ] && break
  sleep 0.1
done
[ -n "$(xdotool search --onlyvisible --pid "$Engine" 2>/dev/null)" ] ||
  Fail "Show did not bring up the bar after an automation start"
"$Work/Program/quillon" /quit
wait "$Engine" || Fail "the automation start ended with status $?"
SESSION
chmod +x "$Work/session"
timeout 170 xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- "$Work/session" "$Work" || {
  echo "the automation session failed"; cat "$Work/quillon.out" 2>/dev/null; exit 1; }
if [ -f "$Work/failure" ]; then
  cat "$Work/failure"
  echo "--- plug-in client"; cat "$Work/client.out" 2>/dev/null
  echo "--- program output"; cat "$Work/quillon.out"
  exit 1
fi
echo "gdbus, busctl and a python3-dbus plug-in client were served as the interfaces say"
