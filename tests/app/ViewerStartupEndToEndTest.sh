#!/usr/bin/env bash
# The start-up on a real X server. A start held past the moment shows the splash
# "Loading Quillon..." and removes it when the viewer opens; "/nosplash" and "/tray"
# never show it, and "/tray" opens the viewer all the same where no notification area
# would show the program runs. The missing-language question is shown uncovered: Escape (Cancel) ends the start
# with status 1 before any window of the viewer, Enter (OK) goes on to the viewer.
# Usage: ViewerStartupEndToEndTest.sh BIN_DIR TEST_DATA_DIR
set -euo pipefail
Bin=$1 TestData=$2
export ViewerSession=${BASH_SOURCE[0]%/*}/ViewerSession.sh
# shellcheck source=ViewerSession.sh
. "$ViewerSession"
PrepareViewerFolder "$Bin" "$TestData"
# A second publication in English, whose linguistic data the empty folder lacks.
"$Bin/quillon-pub" build --from dictd "$TestData/dictd/tiny.index" --out "$Work/english.qld" \
  --language 9 >/dev/null
mkdir -p "$Work/lx" "$Work/config/quillon"

cat >"$Work/session" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
Bin=$1 Work=$2
Fail() { echo "$*" >>"$Work/failure"; }
Count() { { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; } | wc -l; }
# Waits up to 10 s for a visible window named like $1.
WaitFor() { for _ in $(seq 100); do [ "$(Count "$1")" -gt 0 ] && return 0; sleep 0.1; done; return 1; }
Quit() { "$Bin/quillon" /quit; wait "$Engine"; }

# Held past the moment: the splash shows, and goes when the viewer opens.
for Args in "" "/nosplash" "/tray"; do
  rm -f "$Work/gate"
  QUILLON_TEST_HOLD_STARTUP=$Work/gate "$Bin/quillon" $Args >"$Work/quillon.out" 2>&1 &
  Engine=$!
  if [ -z "$Args" ]; then
    WaitFor '^Loading Quillon' || Fail "a held start showed no splash"
  else
    for _ in $(seq 100); do grep -q "start-up held" "$Work/quillon.out" && break; sleep 0.1; done
    sleep 1  # well past the moment
    [ "$(Count '^Loading Quillon')" -eq 0 ] || Fail "$Args showed the splash"
  fi
  touch "$Work/gate"
  WaitFor '^Quillon$' || Fail "the viewer did not open after a held start '$Args'"
  [ "$(Count '^Loading Quillon')" -eq 0 ] || Fail "the splash outlived the start-up"
  Quit
done

# The question: English lacks its linguistic data.
cp -r "$Work/english.qld" "$Work/Data/"
printf '[Software\\Quillon\\Settings\\LinguistX]\n@="%s"\n' "$Work/lx" \
  >"$Work/config/quillon/settings.reg"
for Key in Escape Return; do
  "$Bin/quillon" >"$Work/quillon.out" 2>&1 &
  Engine=$!
  if ! WaitFor '^Warning$'; then Fail "no question before $Key"; Quit; continue; fi
  sleep 1.5  # past the moment: nothing may cover the question now
  import -window root "$Work/question-$Key.png"
  [ "$(Count '^Loading Quillon')" -eq 0 ] || Fail "the splash showed over the question"
  Question=$(xdotool search --onlyvisible --name '^Warning$' | head -1)
  xdotool windowfocus --sync "$Question" key "$Key"
  if [ "$Key" = Escape ]; then
    Status=0
    timeout 10 tail --pid="$Engine" -f /dev/null || true
    wait "$Engine" || Status=$?
    [ "$Status" -eq 1 ] || Fail "Cancel ended the start with status $Status"
    grep -q "the engine runs" "$Work/quillon.out" && Fail "Cancel still opened the viewer"
  else
    WaitFor '^Quillon$' || Fail "OK did not go on to the viewer"
    Quit
  fi
done
SESSION
chmod +x "$Work/session"
# -noreset: the session starts and ends the program several times, and a server that
# resets when its last client goes refuses connections meanwhile.
timeout 150 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$Work/session" "$Bin" "$Work" || {
  echo "the start-up session failed"; cat "$Work/quillon.out" 2>/dev/null; exit 1; }
if [ -f "$Work/failure" ]; then cat "$Work/failure"; cat "$Work/quillon.out"; exit 1; fi
echo "the splash, /nosplash and the start-up question behaved"
