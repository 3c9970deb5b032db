# Sourced by integration.sh, bench.sh and the desktop end-to-end test: a
# private X display (Xvfb picks a free number) with openbox, WebKit settings for
# a display without a GPU, the test hook turned on, and the small helpers the
# checks use. Expects `work` (a scratch folder) and `pids` (an array of
# processes to end on exit) to exist; `hook` and `js` also need `hook_client`.

start_display() {
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
  if [[ ! -s $work/display ]]; then
    echo "Xvfb did not start"
    cat "$work/xvfb.log"
    return 1
  fi
  export DISPLAY=":$(head -n1 "$work/display")"
  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  export WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
  export KORVEL_TEST_HOOKS=1 KORVEL_TEST_SOCKET="$work/hook.sock"
}

# Polls a command until it prints the wanted text (at most ~10 s); prints the last output.
wait_for() {
  local want=$1 out=""
  shift
  for _ in $(seq 100); do
    out=$("$@" 2>/dev/null)
    [[ $out == "$want" ]] && break
    sleep 0.1
  done
  printf '%s' "$out"
}

# Tally of named checks, printed as "ok" / "FAIL" lines.
passed=0
failed=0
check() {  # check <name> <expected> <actual>
  if [[ $2 == "$3" ]]; then
    passed=$((passed + 1)); echo "ok   - $1"
  else
    failed=$((failed + 1)); echo "FAIL - $1: expected [$2], got [$3]"
  fi
}

# The running application's test hook, and a script run in one of its windows.
hook() { "$hook_client" "$work/hook.sock" "$@" 2>&1; }
js() { local label=$1; shift; hook eval "$label" "$*"; }
