#!/usr/bin/env bash
# End to end on the desktop: the real korvel-desktop under Xvfb with the stand-in
# gateway started through the `korvel` command, as a new user meets it.
#   start_and_palette.sh <korvel-desktop> <korvel_hook_client> <korvel-devgateway>
# korvel-desktop must embed a ui/dist built from the current interface.
#
# 1. Nothing listens on the gateway port: the environment screen shows, starts the
#    gateway by itself ("Start automatically" pressed and disabled) and disappears.
# 2. The set-up wizard covers the window; finishing it closes it.
# 3. Ctrl+Shift+Space shows the palette; typing and Enter hides it, brings the main
#    window to the front with the new conversation and the agent's streamed reply.
# 4-6. Local images, the personal tools, and a task run with its live terminal.
# Runs in a private network namespace when it can, so the fixed port 8766 is its own.
set -uo pipefail
app=$1
hook_client=$2
gateway=$3
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../../.." && pwd)"

if [[ -z ${KORVEL_E2E_NETNS:-} ]] && unshare -n true 2>/dev/null; then
  exec unshare -n -- env KORVEL_E2E_NETNS=1 bash "$0" "$@"
fi
if [[ ${KORVEL_E2E_NETNS:-} == 1 ]]; then
  ip link set lo up
  KORVEL_E2E_NETNS=done
fi
if [[ -z ${KORVEL_IT_SESSION:-} ]]; then
  exec dbus-run-session -- env KORVEL_IT_SESSION=1 KORVEL_E2E_NETNS=${KORVEL_E2E_NETNS:-none} bash "$0" "$@"
fi
if curl -fsS --max-time 1 http://127.0.0.1:8766/health >/dev/null 2>&1; then
  echo "something already answers on 127.0.0.1:8766; cannot run"
  exit 1
fi

work=$(mktemp -d /tmp/korvel-e2e.XXXXXX)
pids=()
shim_env=(KORVEL_DEVGATEWAY="$gateway" KORVEL_DATA_DIR="$work/gateway-data" KORVEL_DEVGATEWAY_ARGS="--agent-delay-ms 0 --scripted-programs")
# The gateway runs detached; find it by its private data folder, which is ours alone.
stop_gateway() {
  env "${shim_env[@]}" "$repo/scripts/korvel" service stop >/dev/null 2>&1
  local cmdline pid
  for cmdline in /proc/[0-9]*/cmdline; do
    pid=${cmdline#/proc/}
    pid=${pid%/cmdline}
    # (a process may end between the listing and the read)
    { tr '\0' ' ' <"$cmdline"; } 2>/dev/null | grep -qF -- "--data-dir $work/gateway-data" && kill "$pid" 2>/dev/null
  done
}
cleanup() {
  stop_gateway
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$repo/shell/platform/gtk/tests/session.sh"
start_display || exit 1

# A tray host's registry on the bus: with it, closing the main window hides it.
/usr/bin/python3 "$repo/shell/platform/gtk/tests/fake_desktop.py" --watcher >"$work/watcher.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q ready "$work/watcher.log" 2>/dev/null && break; sleep 0.1; done

# The user's login shell: its profile puts the `korvel` command on the PATH, which
# starts the stand-in gateway on the fixed port with a private data folder.
mkdir -p "$work/korvel-bin" "$work/bin" "$work/home"
ln -s "$repo/scripts/korvel" "$work/korvel-bin/korvel"
{
  printf 'export PATH="%s:$PATH"\n' "$work/korvel-bin"
  for kv in "${shim_env[@]}"; do printf 'export %q\n' "$kv"; done
} >"$work/home/.profile"
printf '#!/bin/sh\nHOME="%s" exec /bin/sh "$@"\n' "$work/home" >"$work/bin/login-shell"
chmod +x "$work/bin/login-shell"

SHELL="$work/bin/login-shell" "$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

# Like wait_for, for up to <seconds>.
wait_long() {
  local seconds=$1 want=$2 out=""
  shift 2
  for _ in $(seq $((seconds * 10))); do
    out=$("$@" 2>/dev/null)
    [[ $out == "$want" ]] && break
    sleep 0.1
  done
  printf '%s' "$out"
}
shown() { js main "return !!document.querySelector('$1')"; }
page_has() { js main "return document.body.innerText.includes($(printf '%s' "$1" | node -e 'process.stdout.write(JSON.stringify(require("fs").readFileSync(0, "utf8")))'))"; }

# 1. Environment screen.
check "the environment screen shows while nothing answers on the port" 'ok true' \
  "$(wait_long 15 'ok true' shown .env-screen)"
check "it finds the korvel command through the login shell" 'ok true' \
  "$(wait_long 15 'ok true' js main 'return [...document.querySelectorAll(".env-status-row")].some((r) => r.textContent.startsWith("✓korvel CLI"))')"
check "the start button is pressed for the user (disabled)" 'ok true' \
  "$(wait_long 15 'ok true' js main 'const b = document.querySelector(".env-start"); return !b || b.disabled')"
check "the screen disappears once the gateway answers" 'ok false' \
  "$(wait_long 30 'ok false' shown .env-screen)"
check "the gateway was started through the korvel command" "yes" \
  "$([[ -s $work/gateway-data/devgateway.pid ]] && echo yes)"

# 2. Set-up wizard of a fresh gateway.
check "the set-up wizard covers the window" 'ok true' "$(wait_long 15 'ok true' shown .setup-screen)"
js main 'document.querySelector(".setup-next").click(); return true' >/dev/null
# Nothing is detected on this machine, so the providers step warns once and
# goes on at the second press ("Continue anyway"): press until the models step.
check "the providers step leads on to the models" 'ok true' \
  "$(wait_long 10 'ok true' js main 'if (document.querySelector(".setup-chat-model")) return true; document.querySelector(".setup-next")?.click(); return false')"
# Nothing here can answer (no key, no program, no Ollama): no model is offered.
check "the models step offers no model that cannot work" 'ok true' \
  "$(wait_long 10 'ok true' js main 'const s = document.querySelector(".setup-chat-model"); return !!s && s.options.length === 0')"
js main 'document.querySelector(".setup-finish").click(); return true' >/dev/null
check "finishing closes the wizard" 'ok false' "$(wait_long 15 'ok false' shown .setup-screen)"

# 3. The palette.
xdotool key ctrl+shift+space
check "the shortcut shows the palette" 'ok {"focused":true,"visible":true}' \
  "$(wait_long 10 'ok {"focused":true,"visible":true}' hook state palette)"
check "the palette's field has the focus" 'ok "palette-input"' \
  "$(wait_long 5 'ok "palette-input"' js palette 'return document.activeElement && document.activeElement.className')"
check "the palette page is transparent" 'ok "rgba(0, 0, 0, 0)"' \
  "$(js palette 'return getComputedStyle(document.body).backgroundColor')"

xdotool type --delay 20 "draft"
xdotool key Escape
check "Escape hides the palette" 'ok {"focused":false,"visible":false}' \
  "$(wait_long 5 'ok {"focused":false,"visible":false}' hook state palette)"
xdotool key ctrl+shift+space
check "the typed text is still there when it comes back" 'ok "draft"' \
  "$(wait_long 5 'ok "draft"' js palette 'return document.querySelector(".palette-input").value')"
xdotool windowactivate "$(xdotool search --onlyvisible --name '^Korvel$' | head -n1)" 2>/dev/null
check "another window taking the focus hides the palette" 'ok {"focused":false,"visible":false}' \
  "$(wait_long 5 'ok {"focused":false,"visible":false}' hook state palette)"
check "and keeps its text" 'ok "draft"' "$(js palette 'return document.querySelector(".palette-input").value')"
xdotool key ctrl+shift+space
wait_long 5 'ok {"focused":true,"visible":true}' hook state palette >/dev/null
js palette 'document.querySelector(".palette-input").value = ""; return true' >/dev/null

threads='const r = await fetch("http://127.0.0.1:8766/api/threads", {cache: "no-store"}); return (await r.json()).threads.length'
before=$(js main "$threads")
before=${before#ok }
[[ $before =~ ^[0-9]+$ ]] || before=0

# Close (hide) the main window, so that bringing it back is the palette's doing.
xdotool key Escape
wmctrl -c Korvel
check "closing hides the main window" 'ok {"focused":false,"visible":false}' \
  "$(wait_long 5 'ok {"focused":false,"visible":false}' hook state main)"
xdotool key ctrl+shift+space
wait_long 5 'ok {"focused":true,"visible":true}' hook state palette >/dev/null
message="hello from the palette $RANDOM"
xdotool type --delay 20 "$message"
xdotool key Return
check "Enter hides the palette" 'ok {"focused":false,"visible":false}' \
  "$(wait_long 5 'ok {"focused":false,"visible":false}' hook state palette)"
check "the main window comes to the front" 'ok {"focused":true,"visible":true}' \
  "$(wait_long 10 'ok {"focused":true,"visible":true}' hook state main)"
check "the palette field is emptied" 'ok ""' "$(js palette 'return document.querySelector(".palette-input").value')"
check "the main window shows the message" 'ok true' "$(wait_long 10 'ok true' page_has "$message")"
check "and the agent's streamed reply" 'ok true' \
  "$(wait_long 15 'ok true' page_has "You said: \"$message\". This is the stand-in agent answering.")"
check "the message started one new conversation" "ok $((before + 1))" \
  "$(wait_long 10 "ok $((before + 1))" js main "$threads")"

# 4. Local images (attachments, pictures in answers) load from the gateway's file
#    address without a token, as the desktop page's requests do.
cp "$repo/ui/public/icon.png" "$work/gateway-data/picture.png"
check "the main window shows a local image through the gateway" 'ok 512' \
  "$(js main "return await new Promise((done) => { const img = new Image(); img.onload = () => done(img.naturalWidth); img.onerror = () => done('refused'); img.src = 'http://127.0.0.1:8766/api/file?path=' + encodeURIComponent('$work/gateway-data/picture.png'); })")"

# 5. The personal tools in the desktop window: a repeating to-do typed in
#    Japanese shows its repeat, the memo list, the log and the skills page open.
js main 'document.querySelector(".sidebar-tab[data-tab=\"todo\"]").click(); return true' >/dev/null
check "the To-do tab shows its composer" 'ok true' "$(wait_long 10 'ok true' shown .todo-composer-input)"
js main 'const i = document.querySelector(".todo-composer-input"); i.focus(); i.value = "毎週月曜 ゴミ出し"; i.dispatchEvent(new Event("input", { bubbles: true })); i.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true })); return true' >/dev/null
check "a to-do typed with a repeat is listed with it" 'ok true' \
  "$(wait_long 10 'ok true' js main 'return [...document.querySelectorAll(".todo-row")].some((r) => r.textContent.includes("ゴミ出し") && !!r.querySelector(".todo-row-recur"))')"
# (the tab reopens in the mode it was last left in, which the web view keeps
# between runs, so memo mode is chosen as well)
js main 'document.querySelector(".sidebar-tab[data-tab=\"memo\"]").click(); document.querySelector(".memo-mode-tab[data-mode=\"memo\"]").click(); return true' >/dev/null
check "the Memos tab offers a new memo" 'ok true' "$(wait_long 10 'ok true' shown .memo-new-btn)"
js main 'document.querySelector(".memo-mode-tab[data-mode=\"diary\"]").click(); return true' >/dev/null
check "the log opens" 'ok true' "$(wait_long 10 'ok true' shown .diary-pane)"
js main 'document.querySelector(".sidebar-tab[data-tab=\"settings\"]").click(); return true' >/dev/null
js main 'const b = document.querySelector(".settings-index-item[data-section=\"skills\"]"); if (b) b.click(); return !!b' >/dev/null
check "the skills page lists the templates" 'ok true' \
  "$(wait_long 10 'ok true' js main 'document.querySelector(".settings-index-item[data-section=\"skills\"]")?.click(); return !!document.querySelector(".settings-section[data-section=\"skills\"] .skill-template-card, .settings-section[data-section=\"skills\"] [data-template]")')"

# 6. Agent work in the desktop window: proposals are asked for, one is approved
#    and run in the home folder, and its terminal shows the agent's live output.
call() { js main "const r = await fetch('http://127.0.0.1:8766$2', { method: '$1', headers: { 'content-type': 'application/json' }, body: $3 }); const b = await r.json().catch(() => ({})); return $4"; }
check "proposals are asked for" 'ok 200' "$(call POST /api/morning/generate "JSON.stringify({ context: 'Tidy the notes folder' })" 'r.status')"
check "the board lists them" 'ok true' \
  "$(wait_long 15 'ok true' call GET /api/agent-tasks undefined '(b.tasks || []).filter((t) => t.type !== "question").length > 0')"
task=$(call GET /api/agent-tasks undefined '(b.tasks || []).find((t) => t.type !== "question").id' | sed -n 's/^ok "\(.*\)"$/\1/p')
check "the task is approved" 'ok 200' "$(call POST "/api/agent-tasks/$task/approve" "'{}'" 'r.status')"
check "and runs in the home folder" 'ok 200' \
  "$(call POST "/api/agent-tasks/$task/run" "JSON.stringify({ project_path: '~', provider: 'claude-code' })" 'r.status')"
js main 'document.querySelector(".sidebar-tab[data-tab=\"agent\"]").click(); return true' >/dev/null
check "its row opens the task" 'ok true' \
  "$(wait_long 10 'ok true' js main "const b = document.querySelector('.agent-task[data-task-id=\"$task\"] .agent-task-open'); b?.click(); return !!b")"
check "the task's terminal shows the agent's output" 'ok true' \
  "$(wait_long 20 'ok true' js main 'return !!document.querySelector(".pm-task-terminal")?.textContent.includes("Korvel scripted agent")')"
check "the task reaches review" 'ok "review_required"' \
  "$(wait_long 20 'ok "review_required"' call GET /api/agent-tasks undefined "(b.tasks || []).find((t) => t.id === '$task')?.status")"

if ((failed)); then
  echo "--- korvel-desktop log"; cat "$work/app.log"
  echo "--- gateway log"; cat "$work/gateway-data/devgateway.log" 2>/dev/null | tail -n 40
fi
echo "$passed passed, $failed failed"
((failed == 0))
