#!/usr/bin/env bash
# The korvel command shim against the real binary, on a free port and a
# throw-away data directory.
set -euo pipefail
shim=$1
export KORVEL_DEVGATEWAY=$2
export KORVEL_DATA_DIR=$(mktemp -d)
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for ((i = 0; i < 50; i++)); do
  KORVEL_PORT=$((20000 + RANDOM % 30000))
  port_free "$KORVEL_PORT" && break
done
export KORVEL_PORT
cleanup() { "$shim" service stop >/dev/null 2>&1 || true; rm -rf "$KORVEL_DATA_DIR"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

[[ $("$shim" --version | tail -n 1) == "korvel 0.1.37" ]] || fail "version line"
out=$("$shim" service status) && fail "status before install should fail"
[[ $out == *"not running"* ]] || fail "status before install: $out"
"$shim" service install | grep -q "started" || fail "install"
first=$(<"$KORVEL_DATA_DIR/devgateway.pid")
"$shim" service status | grep -q "running on 127.0.0.1:$KORVEL_PORT (pid $first)" || fail "status after install"
"$shim" service install | grep -q "already running" || fail "second install"
[[ $(stat -c %a "$KORVEL_DATA_DIR/devgateway.log") == 600 ]] || fail "log file mode"
"$shim" service restart | grep -q "started" || fail "restart"
second=$(<"$KORVEL_DATA_DIR/devgateway.pid")
[[ $first != "$second" ]] || fail "restart kept the old process"
kill -0 "$first" 2>/dev/null && fail "old process still alive"
"$shim" service stop >/dev/null
out=$("$shim" service status) && fail "status after stop should fail"
echo "shim: 1 passed, 0 failed"
