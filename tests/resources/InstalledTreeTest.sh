#!/usr/bin/env bash
# The installed tree: "cmake --install" into a fresh prefix lays out bin/, the program
# folder and share/, the desktop files pass their validators, the manual pages render
# without a warning, and the installed programs find the installed sample data: the
# lookup tool finds "house", and the viewer starts under Xvfb, shows results for
# "house" and closes on /quit.
# Usage: InstalledTreeTest.sh BUILD_DIR
set -euo pipefail
Build=$1
Work=$(mktemp -d)
trap 'rm -rf "$Work"' EXIT
Prefix=$Work/prefix
Failures=0
Fail() { echo "FAIL: $*"; Failures=$((Failures + 1)); }

cmake --install "$Build" --prefix "$Prefix" >"$Work/install.out" || {
  cat "$Work/install.out"; exit 1; }

# The layout: the links resolve into the program folder and the data folder.
for Path in bin/quillon bin/quillon-lookup bin/quillon-pub bin/quillon-dictd bin/quillon-lxc \
  lib/quillon/Plugins/capture.qlp \
  lib/quillon/qt-plugins/wayland-shell-integration/libquillon-layer-shell.so \
  lib/quillon/LangConf.ini lib/quillon/Help/index.html lib/quillon/lx/english/english.ini \
  share/quillon/Data share/quillon/Spellcheck \
  share/applications/org.quillon.Quillon.desktop share/metainfo/org.quillon.Quillon.metainfo.xml \
  share/icons/hicolor/scalable/apps/org.quillon.Quillon.svg \
  share/icons/hicolor/48x48/apps/org.quillon.Quillon.png \
  share/dbus-1/services/org.quillon.Quillon.service \
  share/man/man1/quillon.1 share/man/man1/quillon-lookup.1 share/man/man1/quillon-pub.1 \
  share/man/man1/quillon-dictd.1 share/man/man1/quillon-lxc.1; do
  [ -e "$Prefix/$Path" ] || Fail "$Path is not installed"
done
[ "$(readlink "$Prefix/bin/quillon")" = ../lib/quillon/quillon ] || Fail "bin/quillon is not a relative link"
[ "$(readlink "$Prefix/lib/quillon/Data")" = ../../share/quillon/Data ] ||
  Fail "the program folder's Data is not a link into share/"
ls "$Prefix"/share/quillon/Data/*.qld >/dev/null 2>&1 || Fail "no sample dictionary installed"
grep -qx "Exec=$Prefix/bin/quillon /automation" "$Prefix/share/dbus-1/services/org.quillon.Quillon.service" ||
  Fail "the D-Bus service does not start the installed program"
[ "$(identify -format '%wx%h' "$Prefix/share/icons/hicolor/48x48/apps/org.quillon.Quillon.png")" = 48x48 ] ||
  Fail "the 48 pixel icon is not 48 x 48"

# The validators and the manual pages: no output at all.
Out=$(desktop-file-validate "$Prefix/share/applications/org.quillon.Quillon.desktop" 2>&1) &&
  [ -z "$Out" ] || Fail "desktop-file-validate: $Out"
appstreamcli validate --no-net "$Prefix/share/metainfo/org.quillon.Quillon.metainfo.xml" \
  >"$Work/appstream.out" 2>&1 || { Fail "appstreamcli validate"; cat "$Work/appstream.out"; }
for Page in "$Prefix"/share/man/man1/*.1; do
  Out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$Page" 2>&1 >/dev/null)
  [ -z "$Out" ] || Fail "${Page##*/}: $Out"
done

# The installed programs on the installed data, away from the user's own settings.
mkdir -p "$Work"/{home,config,cache,etc,run}
chmod 700 "$Work/run"
export HOME=$Work/home XDG_CONFIG_HOME=$Work/config XDG_CACHE_HOME=$Work/cache \
  XDG_RUNTIME_DIR=$Work/run QUILLON_SYSCONF_DIR=$Work/etc QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY QT_WAYLAND_SHELL_INTEGRATION
(cd "$Work" && "$Prefix/bin/quillon-lookup" --json house) >"$Work/lookup.out" ||
  Fail "the installed quillon-lookup failed"
grep -q '"hits":\[{"text":"house"' "$Work/lookup.out" ||
  Fail "the installed quillon-lookup did not find house: $(head -c 300 "$Work/lookup.out")"

cat >"$Work/session" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
Bin=$1 Work=$2
"$Bin/quillon" >"$Work/quillon.out" 2>&1 &
Engine=$!
Window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quillon$' | head -1)
[ -n "$Window" ] || { echo "the installed viewer showed no window"; exit 1; }
Height() { xdotool getwindowgeometry --shell "$Window" | sed -n 's/^HEIGHT=//p'; }
Before=$(Height)
"$Bin/quillon" /search:house
for _ in $(seq 100); do [ "$(Height)" -gt "$Before" ] && break; sleep 0.1; done
[ "$(Height)" -gt "$Before" ] || { echo "the installed viewer showed no results for house"; exit 1; }
"$Bin/quillon" /quit
timeout 10 tail --pid="$Engine" -f /dev/null || { echo "/quit left the viewer running"; exit 1; }
wait "$Engine"
SESSION
chmod +x "$Work/session"
timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" "$Work/session" "$Prefix/bin" "$Work" || {
  Fail "the installed viewer's session"; cat "$Work/quillon.out" 2>/dev/null; }

[ "$Failures" -eq 0 ]
