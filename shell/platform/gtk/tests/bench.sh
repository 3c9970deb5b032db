#!/usr/bin/env bash
# Prints start-up and memory figures of korvel-desktop under Xvfb:
#   - time from launching the process to the first page script (the bridge's
#     "korvel-bridge" performance mark in the main window), over a few runs;
#   - resident memory of the shell and its WebKit processes once idle.
#   bench.sh <korvel-desktop> <korvel_hook_client> [runs]
set -uo pipefail
app=$1
hook_client=$2
runs=${3:-5}

if [[ -z ${KORVEL_IT_SESSION:-} ]]; then
  exec dbus-run-session -- env KORVEL_IT_SESSION=1 bash "$0" "$@"
fi

work=$(mktemp -d /tmp/korvel-bench.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/session.sh"
start_display || exit 1
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"

hook() { "$hook_client" "$work/hook.sock" "$@" 2>/dev/null; }
mark='const m = performance.getEntriesByName("korvel-bridge")[0]; return m ? Math.round(performance.timeOrigin + m.startTime) : null'

# Sum of RSS (KiB) of a process and all its descendants.
tree_rss() {
  ps -e -o pid=,ppid=,rss= | awk -v root="$1" '
    { parent[$1] = $2; rss[$1] = $3 }
    END {
      for (p in rss) { q = p; while (q != "" && q != root && q != 1 && q != 0) q = parent[q]; if (q == root) sum += rss[p] }
      print sum
    }'
}

times=()
for run in $(seq "$runs"); do
  start=$(date +%s%3N)
  "$app" >"$work/app.log" 2>&1 &
  pid=$!
  first=""
  for _ in $(seq 300); do
    out=$(hook eval main "$mark")
    if [[ $out == ok\ [0-9]* ]]; then first=${out#ok }; break; fi
    sleep 0.02
  done
  if [[ -z $first ]]; then echo "run $run: no page script seen"; kill "$pid"; wait "$pid"; continue; fi
  times+=($((first - start)))
  echo "run $run: first page script after $((first - start)) ms"
  if ((run == runs)); then
    sleep 5
    echo "idle RSS, shell alone: $(ps -o rss= -p "$pid" | tr -d ' ') KiB"
    echo "idle RSS, shell + WebKit processes: $(tree_rss "$pid") KiB"
    ps -e -o pid=,ppid=,rss=,comm= | awk -v root="$pid" '$1 == root || $2 == root { printf "  %-22s %s KiB\n", $4, $3 }'
    # Proportional set size counts shared library pages once across the processes.
    pss=0
    for p in $pid $(ps -o pid= --ppid "$pid"); do
      pss=$((pss + $(awk '/^Pss:/{print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)))
    done
    echo "idle PSS, shell + WebKit processes: $pss KiB"
  fi
  hook menu quit >/dev/null
  wait "$pid"
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
((${#sorted[@]})) && echo "median of ${#sorted[@]} runs: ${sorted[$((${#sorted[@]} / 2))]} ms"
