#!/usr/bin/env bash
# Drives the real korvel-desktop under a private Xvfb display with openbox and
# a private D-Bus session (with a tray host's registry, see fake_desktop.py),
# through its test hook, xdotool and wmctrl.
#   integration.sh <korvel-desktop> <korvel_hook_client> <korvel_drag_source>
set -uo pipefail
app=$1
hook_client=$2
drag_source=$3

if [[ -z ${KORVEL_IT_SESSION:-} ]]; then
  exec dbus-run-session -- env KORVEL_IT_SESSION=1 bash "$0" "$@"
fi

work=$(mktemp -d /tmp/korvel-it.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/session.sh"
start_display || exit 1

# Default handlers for web, mail and phone links: a recorder, not a browser.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s/opened"\n' "$work" >"$work/record-open"
chmod +x "$work/record-open"
schemes="x-scheme-handler/http x-scheme-handler/https x-scheme-handler/mailto x-scheme-handler/tel"
printf '[Desktop Entry]\nType=Application\nName=Open recorder\nExec=%s %%u\nMimeType=%s;\n' \
  "$work/record-open" "${schemes// /;}" >"$XDG_DATA_HOME/applications/korvel-test-open.desktop"
{ echo "[Default Applications]"; for s in $schemes; do echo "$s=korvel-test-open.desktop"; done; } \
  >"$XDG_CONFIG_HOME/mimeapps.list"

# A terminal emulator that records the arguments it was started with.
mkdir -p "$work/bin"
printf '#!/bin/sh\nfor a in "$@"; do printf "[%%s]" "$a"; done > "%s/terminal-args"\n' "$work" \
  >"$work/bin/x-terminal-emulator"
chmod +x "$work/bin/x-terminal-emulator"

# Badge updates go out as D-Bus signals.
dbus-monitor --session "type='signal',interface='com.canonical.Unity.LauncherEntry'" \
  >"$work/launcher-signals" 2>/dev/null &
pids+=($!)

# A tray host's registry on the bus: with it, closing the main window hides it.
/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/fake_desktop.py" --watcher >"$work/watcher.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q ready "$work/watcher.log" 2>/dev/null && break; sleep 0.1; done

PATH="$work/bin:$PATH" SHELL=/bin/sh "$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

geometry() {  # width x height of the visible window whose title matches
  local id
  id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
  [[ -n $id ]] || { echo "not visible"; return; }
  xwininfo -id "$id" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}'
}

# Start-up may be slow on a busy machine: allow it up to a minute.
for _ in $(seq 6); do
  [[ $(wait_for 'ok "object"' js main 'return typeof window.__KORVEL__') == 'ok "object"' ]] && break
done
check "page bridge is injected in main" 'ok "object"' "$(js main 'return typeof window.__KORVEL__')"
check "palette page has its label" 'ok "palette"' \
  "$(wait_for 'ok "palette"' js palette 'return window.__KORVEL__ && window.__KORVEL__.label')"

# Windows from the window table.
check "main window is visible at 980x640" "980x640" "$(wait_for 980x640 geometry '^Korvel$')"
check "palette starts hidden" 'ok {"focused":false,"visible":false}' "$(hook state palette)"
js palette 'window.__focus = []; window.__KORVEL__.listen("window://focus", (p) => window.__focus.push(p.focused)); return true' >/dev/null
xdotool key ctrl+shift+space
check "shortcut shows the palette at 600x100" "600x100" "$(wait_for 600x100 geometry 'パレット')"
check "palette is centred" "340,350" "$(xwininfo -id "$(xdotool search --onlyvisible --name 'パレット' | head -n1)" |
  awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x "," y}')"
check "the palette page hears it gained focus" 'ok true' \
  "$(wait_for 'ok true' js palette 'return window.__focus[0] === true')"
xdotool key ctrl+shift+space
check "shortcut again hides the palette" 'ok false' \
  "$(wait_for 'ok false' js main 'return await window.__KORVEL__.invoke("window:is_visible", {label: "palette"})')"

# Commands through the bridge.
check "copy_text resolves with null" 'ok null' \
  "$(js main 'return await window.__KORVEL__.invoke("copy_text", {text: "日本語"})')"
check "clipboard holds exactly the text" 'ok "日本語"' "$(hook clipboard)"
js main 'return await window.__KORVEL__.invoke("copy_text", {text: ""})' >/dev/null
check "copy_text with empty text empties the clipboard" 'ok ""' "$(hook clipboard)"
reject() { js main "try { await window.__KORVEL__.invoke($1); return 'resolved'; } catch (e) { return e; }"; }
check "open_external_url rejects file urls" 'ok "only http(s) urls are allowed"' \
  "$(reject '"open_external_url", {url: "file:///x"}')"
check "unknown command rejects" 'ok "unknown command: no_such_command"' "$(reject '"no_such_command"')"
check "missing argument rejects before the command runs" 'ok true' \
  "$(js main 'try { await window.__KORVEL__.invoke("copy_text", {}); return false; } catch (e) { return typeof e === "string" && e.length > 0; }')"
check "app:version" 'ok "0.1.37"' "$(js main 'return await window.__KORVEL__.invoke("app:version")')"
check "set_unread and bounce_dock resolve" 'ok [null,null]' \
  "$(js main 'return [await window.__KORVEL__.invoke("set_unread", {count: 120}), await window.__KORVEL__.invoke("bounce_dock")]')"

check "open_terminal_with_command passes the command as one argument" \
  "ok null|[-e][/bin/sh][-ilc][echo \"a b\" \\\\ 'c']" \
  "$(js main 'return await window.__KORVEL__.invoke("open_terminal_with_command", {command: "echo \"a b\" \\\\ '"'c'"'"})')|$(
    for _ in $(seq 50); do [[ -s $work/terminal-args ]] && break; sleep 0.1; done; cat "$work/terminal-args")"
js main 'return await window.__KORVEL__.invoke("set_unread", {count: 0})' >/dev/null
sleep 0.3
# One line per Update signal: "<app uri> <count> <count-visible>". The
# interface sends its own updates too; the last two are the ones above.
launcher_updates() {
  awk '/member=Update/ { if (line) print line; line = "" }
       /string "application:/ { gsub(/"/, "", $2); line = $2 }
       /int64/ { line = line " " $NF }
       /boolean/ { line = line " " $NF }
       END { if (line) print line }' "$work/launcher-signals"
}
check "set_unread signals the count to the launcher, and 0 hides it" \
  "$(printf '%s\n' 'application://dev.korvel.desktop.desktop 120 true' 'application://dev.korvel.desktop.desktop 0 false')" \
  "$(launcher_updates | tail -n2)"

# Appearance: the page follows the theme the interface picks.
# (The interface may answer the change by asking to follow the system again,
# so the first change event is what counts.)
check "app:set_theme switches the page's colour scheme" 'ok true' \
  "$(js main 'const seen = []; matchMedia("(prefers-color-scheme: dark)").addEventListener("change", (e) => seen.push(e.matches)); await window.__KORVEL__.invoke("app:set_theme", {theme: "dark"}); await new Promise((r) => setTimeout(r, 500)); return seen[0] === true')"
check "app:set_theme refuses unknown themes" 'ok "invalid argument `theme`: expected \"light\", \"dark\" or null"' \
  "$(reject '"app:set_theme", {theme: "blue"}')"

# Events between windows.
js palette 'window.__got = []; window.__KORVEL__.listen("palette://submit", (p) => window.__got.push(p)); return true' >/dev/null
js main 'return await window.__KORVEL__.invoke("event:emit", {event: "palette://submit", payload: {text: "a\"</script>", conversation_id: "c1"}})' >/dev/null
check "event:emit reaches the other window with its payload" 'ok [{"conversation_id":"c1","text":"a\"</script>"}]' \
  "$(wait_for 'ok [{"conversation_id":"c1","text":"a\"</script>"}]' js palette 'return window.__got')"

# The page's Notification is the bridge's.
check "Notification permission is refreshed and read-only" 'ok ["granted","Readonly property"]' \
  "$(js main 'let m = ""; try { Notification.permission = "denied"; } catch (e) { m = e.message; } return [Notification.permission, m]')"
check "new Notification sends without throwing" 'ok "t"' \
  "$(js main 'return new Notification("t", {body: "b", sound: "default"}).title')"

# Navigation policy: the top frame stays on the application's origin. The
# page is the same one when its address and its start time are unchanged.
page_id() { js main 'return window.__KORVEL__ ? [location.href, performance.timeOrigin] : null'; }
first_page=$(page_id)
in_place() { local now; now=$(page_id); [[ $now == "$first_page" ]] && echo "in place" || echo "$now"; }
# A server that answers: its page comes back and is refused.
rm -f "$work/nav-port"
"$hook_client" --http-once "$work/nav-port" >/dev/null &
server=$!
pids+=($server)
for _ in $(seq 50); do [[ -s $work/nav-port ]] && break; sleep 0.1; done
js main "setTimeout(() => { location.href = 'http://127.0.0.1:$(cat "$work/nav-port")/elsewhere'; }, 0); return true" >/dev/null
for _ in $(seq 100); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
check "the top frame asked for a foreign page" "asked" "$(kill -0 "$server" 2>/dev/null || echo asked)"
sleep 1
check "a script sending the top frame to an answering server leaves the interface in place" \
  "in place" "$(in_place)"
# An address that never answers: no error page takes the interface's place.
js main 'setTimeout(() => { location.href = "http://example.invalid/"; }, 0); return true' >/dev/null
sleep 2
check "a script sending the top frame to an unknown host leaves the interface in place" \
  "in place" "$(in_place)"
# The test hook's scripts run as the user's actions: these are links the user follows.
follow='(href) => { const a = document.createElement("a"); a.href = href; document.body.appendChild(a); a.click(); a.remove(); }'
js main "($follow)('https://example.invalid/followed'); return true" >/dev/null
check "a same-window web link the user follows opens in the default browser" "opened" \
  "$(for _ in $(seq 50); do grep -qx https://example.invalid/followed "$work/opened" 2>/dev/null && break; sleep 0.1; done
     grep -qx https://example.invalid/followed "$work/opened" 2>/dev/null && echo opened)"
echo "a dropped file" >"$work/dropped.txt"
js main "($follow)('file://$work/dropped.txt'); return true" >/dev/null
sleep 1
check "links followed away leave the interface in place, and a file link opens nothing" \
  "in place|" "$(in_place)|$(grep -v '^https://example.invalid/followed$' "$work/opened" 2>/dev/null)"
# A file dragged from another program and dropped on the page: the page sees
# the drag; the navigation to the file that follows is refused.
js main 'window.__drags = []; window.addEventListener("dragenter", (e) => window.__drags.push(e.dataTransfer.types.includes("text/uri-list")), true); return true' >/dev/null
"$drag_source" "file://$work/dropped.txt" >"$work/drag-source.log" 2>&1 &
source_pid=$!
pids+=($source_pid)
source_window=""
for _ in $(seq 50); do
  source_window=$(xdotool search --onlyvisible --name '^korvel-drag-source$' 2>/dev/null | head -n1)
  [[ -n $source_window ]] && break
  sleep 0.1
done
main_window=$(xdotool search --onlyvisible --name '^Korvel$' | head -n1)
centre() { xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print int(x + w / 2), int(y + h / 2)}'; }
if [[ -n $source_window && -n $main_window ]]; then
  read -r from_x from_y < <(centre "$source_window")
  read -r to_x to_y < <(centre "$main_window")
  xdotool mousemove "$from_x" "$from_y"
  sleep 0.3
  xdotool mousedown 1
  for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((from_x + (to_x - from_x) * step / 8)) $((from_y + (to_y - from_y) * step / 8))
    sleep 0.1
  done
  sleep 0.5
  xdotool mouseup 1
fi
check "the drag ends" "drag-end" "$(wait_for drag-end cat "$work/drag-source.log")"
check "the dropped file reaches the page as drag-and-drop" 'ok true' \
  "$(wait_for 'ok true' js main 'return window.__drags.includes(true)')"
sleep 1.5
check "a dropped file leaves the interface in place" "in place" "$(in_place)"
kill "$source_pid" 2>/dev/null
rm -f "$work/opened"

# Link interception: which clicks are taken from the page.
# Clicks record what the page asks the shell for; the opened URLs reach the
# recorder that stands in for the default browser, mail and phone handlers.
# Registered after the bridge's own listener, this one keeps the page from
# following the links that are left to it.
js main 'window.__calls = []; document.addEventListener("korvel:call", (e) => window.__calls.push(JSON.parse(e.detail))); window.addEventListener("click", (e) => e.preventDefault()); return true' >/dev/null
click_js='const click = (href, target, init) => { const a = document.createElement("a"); a.href = href; if (target) a.target = target; document.body.appendChild(a); if (init && init.cancel) a.addEventListener("click", (e) => e.preventDefault()); a.dispatchEvent(new MouseEvent("click", Object.assign({bubbles: true, cancelable: true, button: 0}, init))); a.remove(); };'
js main "$click_js click('https://example.com/a', '_blank'); click('https://example.com/same-window'); click('mailto:a@b.c', null, {ctrlKey: true}); click('tel:+8130', null, {shiftKey: true}); click('https://example.com/meta', '_blank', {metaKey: true}); click('https://example.com/alt', '_blank', {altKey: true}); click('file:///etc/passwd', '_blank'); click('https://example.com/cancelled', '_blank', {cancel: true}); click('https://example.com/middle', '_blank', {button: 1}); return true" >/dev/null
check "only new-window links with web, mail or phone schemes are taken from the page" \
  'ok ["https://example.com/a","mailto:a@b.c","tel:+8130"]' \
  "$(js main 'return window.__calls.filter((c) => c.command === "opener:open_url").map((c) => c.args.url)')"
check "open_external_url opens the default browser" 'ok null' \
  "$(js main 'return await window.__KORVEL__.invoke("open_external_url", {url: "https://example.com/ext"})')"
check "the default handlers received exactly those urls" \
  "$(printf '%s\n' https://example.com/a https://example.com/ext mailto:a@b.c tel:+8130)" \
  "$(for _ in $(seq 50); do [[ $(wc -l <"$work/opened" 2>/dev/null) -ge 4 ]] && break; sleep 0.1; done; sort "$work/opened")"
check "opener:open_url refuses other schemes" 'ok "only http, https, mailto and tel urls can be opened"' \
  "$(reject '"opener:open_url", {url: "file:///etc/passwd"}')"

# Native file pickers: a chosen file comes back as its path, a cancel as null.
touch "$work/pick me.txt"
dialog_window() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 && echo shown; }
js main 'window.__pick = window.__KORVEL__.invoke("dialog:open", {multiple: false, filters: [{name: "Text", extensions: ["txt"]}]}); return true' >/dev/null
if [[ $(wait_for shown dialog_window '^Open$') == shown ]]; then
  sleep 0.3
  xdotool key ctrl+l
  sleep 0.5
  xdotool type --delay 30 "$work/pick me.txt"
  sleep 0.3
  xdotool key Return
fi
settled='return await Promise.race([window.__pick, new Promise((r) => setTimeout(() => r("still open"), 5000))])'
check "dialog:open answers the chosen path" "ok \"$work/pick me.txt\"" "$(js main "$settled")"
[[ $(dialog_window '^Open$') == shown ]] && xdotool key Escape
js main 'window.__pick = window.__KORVEL__.invoke("dialog:save", {default_path: "korvel.tar.gz"}); return true' >/dev/null
[[ $(wait_for shown dialog_window '^Save$') == shown ]] && xdotool key Escape
check "a cancelled dialog:save answers null" 'ok null' "$(js main "$settled")"

# The application's own origin.
check "scheme serves index.html as html" 'ok [200,"text/html"]' \
  "$(js main 'const r = await fetch("/index.html"); return [r.status, r.headers.get("content-type")]')"
check "scheme answers 404 for a missing file" 'ok 404' "$(js main 'return (await fetch("/no/such/file.js")).status')"
# The page's Content-Security-Policy, when the embedded interface has one.
if [[ $(js main 'return (await fetch("/csp.txt")).ok') == 'ok true' ]]; then
  check "scheme sends the built policy with the root document" 'ok [true,null]' \
    "$(js main 'const built = (await (await fetch("/csp.txt")).text()).trim(); const policy = async (p) => (await fetch(p)).headers.get("content-security-policy"); return [await policy("/") === built, await policy("/sw.js")]')"
  check "an injected inline script is blocked and reported" 'ok [true,true]' \
    "$(js main 'const seen = []; document.addEventListener("securitypolicyviolation", (e) => seen.push(e.effectiveDirective)); const s = document.createElement("script"); s.textContent = "window.__injected = 1"; document.head.append(s); await new Promise((r) => setTimeout(r, 300)); return [window.__injected === undefined, seen.length > 0]')"
  check "the root document's inline scripts are named in the policy by their hashes" 'ok [3,true]' \
    "$(js main 'const html = await (await fetch("/")).text(); const policy = (await fetch("/")).headers.get("content-security-policy"); const bodies = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]); const hashes = await Promise.all(bodies.map(async (b) => btoa(String.fromCharCode(...new Uint8Array(await crypto.subtle.digest("SHA-256", new TextEncoder().encode(b))))))); return [hashes.length, hashes.every((h) => policy.includes("'"'"'sha256-" + h + "'"'"'"))]')"
  # Sent as one line (the hook reads a request per line).
  artifact_probe=$(cat <<'JS'
const frame = document.createElement("iframe");
frame.sandbox = "allow-scripts";
frame.src = "artifact.html";
const answer = new Promise((done) => {
  addEventListener("message", (e) => { if (e.source === frame.contentWindow) done(e.data); });
  setTimeout(() => done("no answer"), 4000);
});
const artifact = "<p>x</p><script>try { localStorage.length; parent.postMessage('storage', '*'); }" +
  " catch (e) { parent.postMessage('ran ' + self.origin, '*'); }</scr" + "ipt>";
frame.onload = () => frame.contentWindow.postMessage(artifact, "*");
document.body.append(frame);
const result = await answer;
frame.remove();
return result;
JS
)
  check "artifact scripts run in the sandboxed frame document, away from storage" 'ok "ran null"' \
    "$(js main "$(tr '\n' ' ' <<<"$artifact_probe")")"
else
  echo "skip: the embedded interface has no policy (placeholder or an older build)"
fi
rm -f "$work/port"
"$hook_client" --http-once "$work/port" >"$work/origin" &
pids+=($!)
for _ in $(seq 50); do [[ -s $work/port ]] && break; sleep 0.1; done
port=$(cat "$work/port")
# The page narrows its connections to its own gateway at boot; another
# address is refused, except the thread list a pasted share link is tested
# with.
check "the page's policy refuses other addresses" 'ok "refused"' \
  "$(js main "try { await fetch('http://127.0.0.1:$port/health'); return 'reached'; } catch { return 'refused'; }")"
check "pages may fetch a loopback gateway's thread list" 'ok "pong"' \
  "$(js main "return await (await fetch('http://127.0.0.1:$port/api/threads', {cache: 'no-store'})).text()")"
sleep 0.2
check "requests carry the application origin" "korvel-app://localhost" "$(cat "$work/origin")"

# Closing the main window hides it; the process and the reopen path stay.
wmctrl -c Korvel
check "closing main hides it" 'ok {"focused":false,"visible":false}' \
  "$(wait_for 'ok {"focused":false,"visible":false}' hook state main)"
check "process lives on after the close" "alive" "$(kill -0 "$app_pid" 2>/dev/null && echo alive)"
"$app" >"$work/second.log" 2>&1
check "a second launch exits at once" "0" "$?"
check "a second launch shows the running main window" "980x640" "$(wait_for 980x640 geometry '^Korvel$')"
check "main is focused after the reopen" 'ok {"focused":true,"visible":true}' \
  "$(wait_for 'ok {"focused":true,"visible":true}' hook state main)"
hook tray-click >/dev/null
check "tray click hides a focused main window" 'ok {"focused":false,"visible":false}' \
  "$(wait_for 'ok {"focused":false,"visible":false}' hook state main)"
# A middle click on the tray icon arrives as the item's secondary activation.
middle_click() {
  local owner
  owner=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetNameOwner dev.korvel.desktop | tr -d "()',\" ")
  gdbus call --session --dest "$owner" --object-path /org/ayatana/NotificationItem/korvel_tray \
    --method "org.kde.StatusNotifierItem.$1" "${@:2}" >/dev/null
}
middle_click XAyatanaSecondaryActivate 0
check "middle click on the tray icon brings a hidden main window back" 'ok {"focused":true,"visible":true}' \
  "$(wait_for 'ok {"focused":true,"visible":true}' hook state main)"
middle_click SecondaryActivate 0 0
check "middle click again hides it" 'ok {"focused":false,"visible":false}' \
  "$(wait_for 'ok {"focused":false,"visible":false}' hook state main)"
hook menu show_main >/dev/null
check "the menu's show_main shows it" 'ok {"focused":true,"visible":true}' \
  "$(wait_for 'ok {"focused":true,"visible":true}' hook state main)"

# Ctrl+W closes the main window like its close button: hidden, the process
# lives. In the palette it does nothing.
xdotool key ctrl+w
check "Ctrl+W hides the main window" 'ok {"focused":false,"visible":false}' \
  "$(wait_for 'ok {"focused":false,"visible":false}' hook state main)"
check "process lives on after Ctrl+W" "alive" "$(kill -0 "$app_pid" 2>/dev/null && echo alive)"
xdotool key ctrl+shift+space
wait_for 'ok {"focused":true,"visible":true}' hook state palette >/dev/null
xdotool key ctrl+w
sleep 0.5
check "Ctrl+W leaves the palette and the hidden main window alone" \
  'ok {"focused":true,"visible":true}|ok {"focused":false,"visible":false}' \
  "$(hook state palette)|$(hook state main)"
xdotool key ctrl+shift+space
wait_for 'ok {"focused":false,"visible":false}' hook state palette >/dev/null
hook menu show_main >/dev/null
wait_for 'ok {"focused":true,"visible":true}' hook state main >/dev/null

# Restart in place: same process id, a fresh page, no zombies left behind.
# The page's call never settles: had it, the page would have told the recorder
# (at a thread-list address, which the page's narrowed policy lets through).
"$hook_client" --http-once "$work/settled-port" >"$work/restart-settled" &
recorder=$!
pids+=($recorder)
for _ in $(seq 50); do [[ -s $work/settled-port ]] && break; sleep 0.1; done
before=$(js main 'return performance.timeOrigin')
js main "setTimeout(() => { const tell = () => fetch('http://127.0.0.1:$(cat "$work/settled-port")/api/threads', {cache: 'no-store'}); window.__KORVEL__.invoke('process:restart').then(tell, tell); }, 50); return true" >/dev/null
sleep 1
fresh_page() { local now; now=$(js main 'return window.__KORVEL__ ? performance.timeOrigin : null'); [[ $now != "$before" && $now == ok\ [0-9]* ]] && echo fresh; }
check "process:restart starts the application again in place" "fresh" "$(wait_for fresh fresh_page)"
check "the restarted process is the same process" "alive" "$(kill -0 "$app_pid" 2>/dev/null && echo alive)"
zombies() { ps --ppid "$app_pid" -o stat= | grep -c '^Z'; }
check "the old web processes are reaped" "0" "$(wait_for 0 zombies)"
kill "$recorder" 2>/dev/null
check "the page's restart call is left pending" "" "$(cat "$work/restart-settled")"

# Quitting from the tray menu.
hook menu quit >/dev/null
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
wait "$app_pid"
check "quit from the tray menu exits with 0" "0" "$?"

# Start-up failures are reported and end the process with a non-zero code.
env -u DISPLAY -u WAYLAND_DISPLAY "$app" >/dev/null 2>"$work/nodisplay.log"
check "without a display start-up fails with the error text" "1|error while building Korvel: cannot open the display" \
  "$?|$(head -n1 "$work/nodisplay.log")"
KORVEL_TEST_SOCKET="$work/missing/dir/hook.sock" "$app" >/dev/null 2>"$work/nosocket.log"
check "a failing start-up step ends the process with the error text" "1|error while building Korvel: test hook socket" \
  "$?|$(grep -o '^error while building Korvel: test hook socket' "$work/nosocket.log")"

if ((failed)); then
  echo "--- korvel-desktop log"; cat "$work/app.log"
fi
echo "$passed passed, $failed failed"
((failed == 0))
