# shellcheck shell=bash
# Shared by the viewer's Wayland end-to-end scripts; sourced, not run.
#
# A headless sway session: 1024x768, solid background #204060, no input devices. Sway
# refuses to run as root, so under root it runs as nobody:nogroup; its runtime folder is a
# fresh folder of its own (the test's folder is not open to nobody). The clients (quillon,
# wtype, grim, swaymsg) run as the test's user and reach sway by absolute socket paths.

# Starts sway; sets SwayDir, SwayPid and exports WAYLAND_DISPLAY and SWAYSOCK. Call
# StopSway when done (the callers' EXIT trap does).
StartSway() {
  SwayDir=$(mktemp -d /tmp/quillon-sway.XXXXXX)
  cat >"$SwayDir/config" <<'CONFIG'
output HEADLESS-1 mode 1024x768 position 0 0 bg #204060 solid_color
focus_follows_mouse no
CONFIG
  local As=()
  if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody:nogroup "$SwayDir"
    As=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  chmod 700 "$SwayDir"
  "${As[@]}" env -i HOME="$SwayDir" XDG_RUNTIME_DIR="$SwayDir" WLR_BACKENDS=headless \
    WLR_HEADLESS_OUTPUTS=1 WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "$(command -v sway)" -c "$SwayDir/config" >"$SwayDir/log" 2>&1 &
  SwayPid=$!
  local Socket=""
  for _ in $(seq 100); do
    Socket=$(find "$SwayDir" -maxdepth 1 -name 'wayland-[0-9]*' ! -name '*.lock' | head -1)
    local Ipc
    Ipc=$(find "$SwayDir" -maxdepth 1 -name 'sway-ipc.*.sock' | head -1)
    if [ -n "$Socket" ] && [ -n "$Ipc" ] && SWAYSOCK=$Ipc swaymsg -t get_outputs >/dev/null 2>&1
    then
      export WAYLAND_DISPLAY=$Socket SWAYSOCK=$Ipc
      break
    fi
    kill -0 "$SwayPid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "${SWAYSOCK:-}" ]; then
    echo "sway did not start"
    cat "$SwayDir/log"
    return 1
  fi
  # The headless seat has no keyboard; wtype brings a virtual one for each run. wlroots
  # 0.15 sends no wl_keyboard.enter to a keyboard a client binds after the focus was given,
  # so the keys of a keyboard that appears while the bar has the focus reach the client
  # without an enter, and Qt drops them (it routes keys by the entered surface). A
  # keyboard held from the start, as any desktop has, is bound before the bar maps.
  wtype -s 3600000 -k F24 &
  KeyboardPid=$!
}

# Runs under the callers' errexit from their EXIT trap: a process that is gone already
# must not end it before sway is stopped and its folder removed.
StopSway() {
  if [ -n "${KeyboardPid:-}" ]; then kill "$KeyboardPid" 2>/dev/null || true; fi
  if [ -n "${SwayPid:-}" ]; then
    kill "$SwayPid" 2>/dev/null || true
    timeout 5 tail --pid="$SwayPid" -f /dev/null 2>/dev/null || kill -9 "$SwayPid" 2>/dev/null ||
      true
  fi
  if [ -n "${SwayDir:-}" ]; then rm -rf "$SwayDir" || true; fi
  return 0
}

# Inside the session: starts quillon from Bin on Wayland with its output in
# $Work/quillon.out, waits until its engine runs and sway shows its window (or until the
# command in $1 succeeds, for windows that are not in sway's tree); sets Engine.
StartWaylandViewer() {
  local Shown=${1:-ViewerNode}
  QT_QPA_PLATFORM=wayland "$Bin/quillon" >"$Work/quillon.out" 2>&1 &
  Engine=$!
  for _ in $(seq 100); do
    grep -q "the engine runs" "$Work/quillon.out" && $Shown >/dev/null && return 0
    kill -0 "$Engine" 2>/dev/null || break
    sleep 0.1
  done
  echo "the viewer did not show on sway"
  cat "$Work/quillon.out"
  return 1
}

# Prints the viewer's node in sway's tree as "TYPE X Y WIDTH HEIGHT WINDOWWIDTH
# WINDOWHEIGHT", where X Y are the window's content origin on the output; fails when sway
# shows no window of app_id "quillon" titled "Quillon".
ViewerNode() {
  swaymsg -t get_tree | python3 -c '
import json, sys
def Walk(Node):
    if Node.get("app_id") == "quillon" and Node.get("name") == "Quillon":
        return Node
    for Child in Node.get("nodes", []) + Node.get("floating_nodes", []):
        Found = Walk(Child)
        if Found:
            return Found
Node = Walk(json.load(sys.stdin))
if not Node:
    sys.exit(1)
R, W = Node["rect"], Node["window_rect"]
print(Node["type"], R["x"] + W["x"], R["y"] + W["y"], R["width"], R["height"], W["width"],
      W["height"])'
}

# Waits up to five seconds for the viewer's node to satisfy the test in $1 (over $Type $X
# $Y $Width $Height $WindowWidth $WindowHeight, which the test names in single quotes).
WaitNode() {
  for _ in $(seq 50); do
    read -r Type X Y Width Height WindowWidth WindowHeight < <(ViewerNode) || true
    eval "[[ $1 ]]" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "sway shows the viewer as: ${Type:-nothing} at ${X:-}, ${Y:-} ${Width:-}x${Height:-}" \
    "(window ${WindowWidth:-}x${WindowHeight:-}), expected $1"
  return 1
}
