#!/usr/bin/env bash
# Service activation: the build installed into a prefix of its own, the bus pointed at
# its share folder (XDG_DATA_DIRS), a call to org.quillon.Quillon with no program
# running starts the installed program through org.quillon.Quillon.service, and its
# Lookup answers what quillon-lookup --json prints for "house" and "Häuser".
# Usage: AutomationActivationTest.sh BUILD_DIR BIN_DIR
set -euo pipefail
Build=$(cd "$1" && pwd) Bin=$(cd "$2" && pwd)
if ! compgen -G "$Bin/Data/*.qld" >/dev/null; then
  echo "the sample dictionaries are not built; skipped"
  exit 77
fi
Work=$(mktemp -d)
trap 'rm -rf "$Work"' EXIT
mkdir -p "$Work"/{home,config,etc,run}
chmod 700 "$Work/run"
cmake --install "$Build" --prefix "$Work/prefix" >"$Work/install.log" 2>&1 ||
  { cat "$Work/install.log"; exit 1; }
Service=$Work/prefix/share/dbus-1/services/org.quillon.Quillon.service
grep -qx "Exec=$Work/prefix/bin/quillon /automation" "$Service" ||
  { echo "the service file does not start the installed program:"; cat "$Service"; exit 1; }
# Each interface installed as an XML file that parses (a "--" in a comment would not).
for Interface in org.quillon.PluginServer org.quillon.Lookup; do
  python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' \
    "$Work/prefix/share/dbus-1/interfaces/$Interface.xml" ||
    { echo "$Interface.xml is not installed as well-formed XML"; exit 1; }
done
printf '[Software\\Quillon]\n"DataPath"="%s"\n' "$Bin/Data" >"$Work/etc/settings.reg"
# The installed tree holds no linguistic data: the build's, as quillon-lookup reads it.
mkdir -p -m 700 "$Work/config/quillon"
printf '[Software\\Quillon\\Settings\\LinguistX]\n@="%s"\n' "$Bin/lx" \
  >"$Work/config/quillon/settings.reg"
export HOME=$Work/home XDG_RUNTIME_DIR=$Work/run XDG_CONFIG_HOME=$Work/config \
  QUILLON_SYSCONF_DIR=$Work/etc QT_QPA_PLATFORM=offscreen \
  XDG_DATA_DIRS=$Work/prefix/share:/usr/share QUILLON_BIN=$Bin QUILLON_PREFIX=$Work/prefix
unset WAYLAND_DISPLAY DISPLAY DBUS_SESSION_BUS_ADDRESS

cat >"$Work/session" <<'SESSION'
#!/usr/bin/env bash
set -uo pipefail
Work=$1
Status=0
if busctl --user status org.quillon.Quillon >/dev/null 2>&1; then
  echo "the name has an owner before any call"; exit 1
fi
for Word in house Häuser; do
  Expected=$("$QUILLON_BIN/quillon-lookup" --json "$Word" 2>/dev/null)
  grep -q '"results":\[{' <<<"$Expected" || { echo "quillon-lookup found nothing for $Word"; Status=1; }
  Got=$(gdbus call --session --timeout 60 --dest org.quillon.Quillon \
    --object-path /org/quillon/Quillon --method org.quillon.Lookup.Lookup "$Word" "" 0 "" |
    python3 -c 'import ast,sys; print(ast.literal_eval(sys.stdin.read())[0])')
  [ "$Got" = "$Expected" ] || { echo "Lookup $Word: $Got, not $Expected"; Status=1; }
done
# The program the bus started is the installed one.
Pid=$(busctl --user status org.quillon.Quillon 2>/dev/null | awk -F= '/^PID=/ {print $2}')
Exe=$(readlink "/proc/$Pid/exe" 2>/dev/null)
[ "$Exe" = "$(readlink -f "$QUILLON_PREFIX/bin/quillon")" ] ||
  { echo "the name is held by '$Exe', not the installed program"; Status=1; }
"$QUILLON_PREFIX/bin/quillon" /quit || Status=1
exit $Status
SESSION
chmod +x "$Work/session"
timeout 170 dbus-run-session -- "$Work/session" "$Work"
echo "a call to org.quillon.Quillon started the installed program, which answered"
