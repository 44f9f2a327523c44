# Shared by the viewer's end-to-end scripts; sourced, not run.

# Sets Work to a fresh folder (removed on exit) holding a data folder with the test
# dictd database imported, and points the program's settings and runtime folders into
# it, on X11. Arguments: BIN_DIR TEST_DATA_DIR.
PrepareViewerFolder() {
  Work=$(mktemp -d)
  trap 'rm -rf "$Work"' EXIT
  mkdir -p "$Work"/{Data,home,config,etc,run}
  chmod 700 "$Work/run"
  "$1/quillon-pub" build --from dictd "$2/dictd/tiny.index" --out "$Work/Data/tiny.qld" >/dev/null
  printf '[Software\\Quillon]\n"DataPath"="%s"\n' "$Work/Data" >"$Work/etc/settings.reg"
  export HOME=$Work/home XDG_RUNTIME_DIR=$Work/run XDG_CONFIG_HOME=$Work/config \
    QUILLON_SYSCONF_DIR=$Work/etc QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
}

# Inside the X session: starts quillon from Bin with its output in $Work/quillon.out,
# waits until its engine runs and its window shows; sets Engine and Window.
StartViewer() {
  "$Bin/quillon" >"$Work/quillon.out" 2>&1 &
  Engine=$!
  for _ in $(seq 100); do
    grep -q "the engine runs" "$Work/quillon.out" && break
    kill -0 "$Engine" 2>/dev/null || { cat "$Work/quillon.out"; exit 1; }
    sleep 0.1
  done
  Window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Quillon$' | head -1)
}
