#!/usr/bin/env bash
# Plug-ins in the real program on a real X server. A program folder of its own holds
# the program and a "Plugins" folder with a kept in-process plug-in (the probe, which
# writes what it sees to QUILLON_PROBE_LOG) and a plug-in others may write to. The
# refusal of the second is shown (the dialog is answered), the first is initialised
# once the viewer's window exists (it is told that window), receives its server, and
# at "quillon /quit" hears that the server quits and is then finalised.
# Usage: PluginsEndToEndTest.sh BIN_DIR PROBE_DIR
set -euo pipefail
Bin=$(cd "$1" && pwd) Probes=$(cd "$2" && pwd)
Work=$(mktemp -d)
trap 'rm -rf "$Work"' EXIT
mkdir -p "$Work"/{Data,home,config,etc,run} "$Work/Program/Plugins"
chmod 700 "$Work/run"
chmod 755 "$Work/Program/Plugins"
# The program finds its folder through /proc/self/exe: a copy, with the rest linked.
cp "$Bin/quillon" "$Work/Program/"
for Item in LangConf.ini resource lx qt-plugins Spellcheck; do
  if [ -e "$Bin/$Item" ]; then ln -s "$Bin/$Item" "$Work/Program/$Item"; fi
done
install -m 755 "$Probes/flags9.qlp" "$Work/Program/Plugins/probe.qlp"
install -m 666 "$Probes/flags0.qlp" "$Work/Program/Plugins/open.qlp"
chmod 666 "$Work/Program/Plugins/open.qlp"
printf '[Software\\Quillon]\n"DataPath"="%s"\n' "$Work/Data" >"$Work/etc/settings.reg"
export HOME=$Work/home XDG_RUNTIME_DIR=$Work/run XDG_CONFIG_HOME=$Work/config \
  QUILLON_SYSCONF_DIR=$Work/etc QT_QPA_PLATFORM=xcb QUILLON_PROBE_LOG=$Work/probe.log
unset WAYLAND_DISPLAY

cat >"$Work/session" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
Work=$1
Fail() { echo "$*" >>"$Work/failure"; }
"$Work/Program/quillon" >"$Work/quillon.out" 2>&1 &
Engine=$!
# The refusal comes as the program's dialog; Enter answers it.
if Dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Warning$' | head -1); then
  xdotool windowfocus --sync "$Dialog" key Return
else
  Fail "the refusal of open.qlp was not shown"
fi
for _ in $(seq 200); do
  grep -q "the engine runs" "$Work/quillon.out" && break
  kill -0 "$Engine" 2>/dev/null || break
  sleep 0.1
done
grep -q "the engine runs" "$Work/quillon.out" || Fail "the engine did not start"
"$Work/Program/quillon" /quit
wait "$Engine" || Fail "the engine ended with status $?"
SESSION
chmod +x "$Work/session"
timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" "$Work/session" "$Work" || {
  echo "the plug-in session failed"; cat "$Work/quillon.out" 2>/dev/null; exit 1; }
Failed=0
[ -f "$Work/failure" ] && { cat "$Work/failure"; Failed=1; }
Log=$Work/probe.log
touch "$Log"
grep -Eq '^flags9 init size=18 .* main=[1-9][0-9]* ' "$Log" ||
  { echo "the plug-in was not initialised with the main window"; Failed=1; }
# The configuration window exists from the start, a window of its own.
grep -Eq '^flags9 init size=18 .* main=([0-9]+) copydata=[1-9][0-9]* ' "$Log" &&
  ! grep -Eq '^flags9 init size=18 .* main=([0-9]+) copydata=\1 ' "$Log" ||
  { echo "the plug-in was not told the configuration window"; Failed=1; }
grep -qx 'flags9 server table=1 version=1 size=1' "$Log" ||
  { echo "the plug-in got no server"; Failed=1; }
[ "$(tail -2 "$Log" | tr '\n' '|')" = "flags9 quit data=1 sender=1 posted=1|flags9 finalize|" ] ||
  { echo "the plug-in was not told of the quit and then finalised"; Failed=1; }
grep -q '^flags0 ' "$Log" && { echo "the plug-in others may write to was loaded"; Failed=1; }
if [ "$Failed" -ne 0 ]; then
  echo "--- probe log"; cat "$Log"; echo "--- program output"; cat "$Work/quillon.out"; exit 1
fi
echo "the program loaded its plug-in, refused the open one, and told it of the quit"
