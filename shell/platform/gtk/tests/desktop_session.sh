#!/usr/bin/env bash
# The shell's reach on today's desktops, on a real Wayland session (Weston's
# headless backend, GDK_BACKEND=wayland) and on X11 (Xvfb with openbox), each
# with a private D-Bus session: the palette key through a Global Shortcuts
# portal (a fake one, see fake_desktop.py), `korvel-desktop --palette`,
# `--show` and `--new-chat` on the running instance, closing the main window
# with no tray host (minimised, not hidden), and the palette command added to
# GNOME's custom shortcuts.
#   desktop_session.sh <korvel-desktop> <korvel_hook_client> [wayland|x11 ...]
set -uo pipefail
app=$1
hook_client=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fake=(/usr/bin/python3 "$here/fake_desktop.py")

if [[ -z ${KORVEL_DS_BACKEND:-} ]]; then
  backends=("${@:3}")
  ((${#backends[@]})) || backends=(wayland x11)
  status=0
  for backend in "${backends[@]}"; do
    echo "# $backend"
    dbus-run-session -- env KORVEL_DS_BACKEND="$backend" bash "$0" "$app" "$hook_client" || status=1
  done
  exit $status
fi
backend=$KORVEL_DS_BACKEND

work=$(mktemp -d /tmp/korvel-ds.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$here/session.sh"
if [[ $backend == wayland ]]; then
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  weston --backend=headless-backend.so --socket=korvel-wayland --idle-time=0 \
    >"$work/weston.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [[ -S $XDG_RUNTIME_DIR/korvel-wayland ]] && break; sleep 0.1; done
  if [[ ! -S $XDG_RUNTIME_DIR/korvel-wayland ]]; then
    echo "weston did not start"; cat "$work/weston.log"; exit 1
  fi
  unset DISPLAY
  export WAYLAND_DISPLAY=korvel-wayland GDK_BACKEND=wayland
  export WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
  export KORVEL_TEST_HOOKS=1 KORVEL_TEST_SOCKET="$work/hook.sock"
else
  unset WAYLAND_DISPLAY
  export GDK_BACKEND=x11
  start_display || exit 1
fi
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

# GNOME's keyboard settings, as far as custom shortcuts go, kept in a file.
mkdir -p "$work/schemas"
cat >"$work/schemas/media-keys.gschema.xml" <<'XML'
<schemalist>
  <schema id="org.gnome.settings-daemon.plugins.media-keys" path="/org/gnome/settings-daemon/plugins/media-keys/">
    <key name="custom-keybindings" type="as"><default>[]</default></key>
  </schema>
  <schema id="org.gnome.settings-daemon.plugins.media-keys.custom-keybinding">
    <key name="name" type="s"><default>''</default></key>
    <key name="command" type="s"><default>''</default></key>
    <key name="binding" type="s"><default>''</default></key>
  </schema>
</schemalist>
XML
glib-compile-schemas "$work/schemas"
export GSETTINGS_SCHEMA_DIR="$work/schemas" GSETTINGS_BACKEND=keyfile

app_pid=""
start_app() {  # start_app <log> [env assignments...]
  local log=$1
  shift
  env "$@" "$app" >"$log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  for _ in $(seq 6); do
    [[ $(wait_for 'ok "object"' js main 'return typeof window.__KORVEL__') == 'ok "object"' ]] && break
  done
}
stop_app() {
  hook menu quit >/dev/null
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
}
status_of() { js main "const s = await window.__KORVEL__.invoke('app:shell_status'); return $1"; }
visible() { js main "return await window.__KORVEL__.invoke('window:is_visible', {label: '$1'})"; }
remote() { "$app" "$@" >>"$work/remote.log" 2>&1; echo "$?"; }

# 1. No portal and no tray host: the key cannot be bound here (on Wayland),
#    the command line reaches the running instance, and a closed main window
#    is minimised rather than hidden.
start_app "$work/app.log"
check "$backend: page bridge is up" 'ok "object"' "$(js main 'return typeof window.__KORVEL__')"
if [[ $backend == wayland ]]; then
  check "wayland: without a portal the palette key has no way" 'ok "none"' \
    "$(wait_for 'ok "none"' status_of 's.shortcut.way')"
  check "wayland: the shell says why" "warned" \
    "$(grep -q 'the palette shortcut is not available' "$work/app.log" && echo warned)"
else
  check "x11: without a portal the key is grabbed" 'ok "x11"' \
    "$(wait_for 'ok "x11"' status_of 's.shortcut.way')"
fi
check "$backend: the command to bind names this program with --palette" "ok \"'$app' --palette\"" \
  "$(status_of 's.shortcut.command')"
check "$backend: no tray host is reported" 'ok false' "$(status_of 's.tray')"

check "$backend: --palette from another launch exits at once" "0" "$(remote --palette)"
check "$backend: --palette shows the running instance's palette" 'ok true' "$(wait_for 'ok true' visible palette)"
check "$backend: --palette again hides it" "0|ok false" "$(remote --palette)|$(wait_for 'ok false' visible palette)"

js main 'window.__minimised = 0; window.__KORVEL__.listen("app://minimised-instead", () => window.__minimised++); return true' >/dev/null
hook close main >/dev/null
sleep 1
check "$backend: closing the main window without a tray keeps it (not hidden)" 'ok true' "$(visible main)"
if [[ $backend == x11 ]]; then
  check "x11: it is minimised" 'ok true' "$(wait_for 'ok true' hook iconified main)"
fi
check "$backend: the page hears it once, for its line" 'ok 1' "$(wait_for 'ok 1' js main 'return window.__minimised')"
hook close main >/dev/null
sleep 0.5
check "$backend: only once" 'ok 1' "$(js main 'return window.__minimised')"
check "$backend: the process lives on" "alive" "$(kill -0 "$app_pid" 2>/dev/null && echo alive)"
check "$backend: --show brings the main window back" "0|ok true" "$(remote --show)|$(wait_for 'ok true' visible main)"
if [[ $backend == x11 ]]; then
  check "x11: no longer minimised" 'ok false' "$(wait_for 'ok false' hook iconified main)"
fi
js main 'window.__newChat = 0; window.__KORVEL__.listen("app://new-chat", () => window.__newChat++); return true' >/dev/null
check "$backend: --new-chat asks the page for a new chat" "0|ok 1" \
  "$(remote --new-chat)|$(wait_for 'ok 1' js main 'return window.__newChat')"

# GNOME: the command goes into the custom shortcuts, never over the user's.
if [[ $backend == x11 ]]; then
  base=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings
  custom=org.gnome.settings-daemon.plugins.media-keys.custom-keybinding
  gsettings set org.gnome.settings-daemon.plugins.media-keys custom-keybindings "['$base/custom0/']"
  gsettings set "$custom:$base/custom0/" name 'My terminal'
  gsettings set "$custom:$base/custom0/" command 'x-terminal-emulator'
  gsettings set "$custom:$base/custom0/" binding '<Primary><Shift>space'
  stop_app
  start_app "$work/app-gnome.log" XDG_CURRENT_DESKTOP=ubuntu:GNOME
  check "gnome: the page is offered GNOME's shortcuts" 'ok true' "$(status_of 's.shortcut.gnome')"
  add='try { await window.__KORVEL__.invoke("app:add_gnome_shortcut"); return "added"; } catch (e) { return e; }'
  check "gnome: a key the user has bound is left alone" 'ok true' \
    "$(js main "const r = await (async () => { $add })(); return r.includes('My terminal')")"
  check "gnome: the user's shortcut is unchanged" "['$base/custom0/']|'<Primary><Shift>space'" \
    "$(gsettings get org.gnome.settings-daemon.plugins.media-keys custom-keybindings)|$(gsettings get "$custom:$base/custom0/" binding)"
  gsettings set "$custom:$base/custom0/" binding '<Super>t'
  check "gnome: with the key free the shortcut is added" 'ok "added"' "$(js main "$add")"
  check "gnome: a new entry beside the user's" "['$base/custom0/', '$base/korvel-palette/']" \
    "$(gsettings get org.gnome.settings-daemon.plugins.media-keys custom-keybindings)"
  check "gnome: it runs the palette command on Ctrl+Shift+Space" "\"'$app' --palette\"|'<Control><Shift>space'|'x-terminal-emulator'" \
    "$(gsettings get "$custom:$base/korvel-palette/" command)|$(gsettings get "$custom:$base/korvel-palette/" binding)|$(gsettings get "$custom:$base/custom0/" command)"
  check "gnome: adding again changes nothing" "ok \"added\"|['$base/custom0/', '$base/korvel-palette/']" \
    "$(js main "$add")|$(gsettings get org.gnome.settings-daemon.plugins.media-keys custom-keybindings)"
fi
stop_app

# 2. A desktop with a Global Shortcuts portal: the key is bound through it
#    and its Activated signal toggles the palette.
"${fake[@]}" --portal >"$work/portal.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q ready "$work/portal.log" 2>/dev/null && break; sleep 0.1; done
start_app "$work/app-portal.log"
check "$backend: the palette key goes through the portal" 'ok "portal"' \
  "$(wait_for 'ok "portal"' status_of 's.shortcut.way')"
check "$backend: the portal was asked for Ctrl+Shift+Space" "('palette CTRL+SHIFT+space',)" \
  "$(gdbus call --session --dest org.freedesktop.portal.Desktop --object-path /org/freedesktop/portal/desktop --method dev.korvel.Test.Bound)"
check "$backend: the key as the desktop describes it" 'ok "Ctrl+Shift+Space"' "$(status_of 's.shortcut.key')"
press() { gdbus call --session --dest org.freedesktop.portal.Desktop --object-path /org/freedesktop/portal/desktop --method dev.korvel.Test.Press "$1" >/dev/null; }
press palette
check "$backend: the portal's Activated shows the palette" 'ok true' "$(wait_for 'ok true' visible palette)"
press palette
check "$backend: and again hides it" 'ok false' "$(wait_for 'ok false' visible palette)"
press something-else
sleep 0.5
check "$backend: another shortcut's activation does nothing" 'ok false' "$(visible palette)"
stop_app

if ((failed)); then
  for log in "$work"/*.log; do echo "--- $log"; cat "$log"; done
fi
echo "$backend: $passed passed, $failed failed"
((failed == 0))
