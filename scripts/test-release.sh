#!/usr/bin/env bash
# What a packager and a user get: the release preset builds; `cmake --install`
# lays out a working installation (launcher entry and metainfo validated, the
# program finds its resources beside itself, an installed update is handed
# over to at start-up, a build-tree program refuses to update); the Debian
# package declares its dependencies, installs and starts under Xvfb.
#   scripts/test-release.sh
#   KORVEL_RELEASE_SKIP_DEB=1    skip installing the package (needs root)
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVEL_RELEASE_BUILD_DIR:-$root/build-release}"  # another tree only to try the script out

if [[ -z ${KORVEL_RELEASE_SESSION:-} ]]; then
  exec dbus-run-session -- env KORVEL_RELEASE_SESSION=1 bash "$0" "$@"
fi

work=$(mktemp -d /tmp/korvel-release.XXXXXX)
pids=()
installed_deb=0
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  if ((installed_deb)); then dpkg -r korvel-desktop >/dev/null 2>&1; fi
  rm -rf "$work"
}
trap cleanup EXIT

source "$root/shell/platform/gtk/tests/session.sh"
hook_client="$build/shell/platform/gtk/tests/korvel_hook_client"

# 1. The release preset configures and builds what it installs (warnings do
# not stop it), and the hook client this script drives the program with; the
# unit tests run in the other trees. The preset leaves the stand-in gateway
# out and lets cpack package without building everything first.
# (Configured every time: a tree made before the preset changed takes its settings.)
if [[ -n ${KORVEL_RELEASE_BUILD_DIR:-} && -f $build/CMakeCache.txt ]]; then
  :  # another tree, configured by whoever made it
else
  (cd "$root" && cmake --preset release -G Ninja >"$work/configure.log" 2>&1) ||
    { cat "$work/configure.log"; echo "FAIL - release preset configures"; exit 1; }
fi
if cmake --build "$build" -j 2 --target korvel-desktop korvel_hicolor_icons korvel_hook_client \
  >"$work/build.log" 2>&1; then
  check "release preset builds" 0 0
else
  tail -n 60 "$work/build.log"
  check "release preset builds" 0 1
  exit 1
fi

# 2. cmake --install into a scratch prefix.
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1
check "cmake --install succeeds" 0 $?
app_id=dev.korvel.desktop
desktop_file="$prefix/share/applications/$app_id.desktop"
layout=ok
for f in bin/korvel-desktop share/korvel-desktop/VERSION "share/applications/$app_id.desktop" \
  "share/metainfo/$app_id.metainfo.xml" share/icons/hicolor/{16x16,32x32,48x48,128x128,256x256,512x512}/apps/$app_id.png; do
  [[ -e $prefix/$f ]] || { layout="missing $f"; break; }
done
check "installed layout" ok "$layout"
check "launcher entry passes desktop-file-validate" "" "$(desktop-file-validate "$desktop_file" 2>&1)"
check "launcher entry starts the installed program" "Exec=$prefix/bin/korvel-desktop" \
  "$(grep '^Exec=' "$desktop_file")"
check "launcher entry names the installed icon" "Icon=$app_id" "$(grep '^Icon=' "$desktop_file")"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >"$work/appstream.log" 2>&1
check "metainfo passes appstreamcli validate" 0 $?
check "icon is a 256x256 PNG" "PNG image data, 256 x 256" \
  "$(file -b "$prefix/share/icons/hicolor/256x256/apps/$app_id.png" | cut -d, -f1-2)"

# 3. The installed program, started under Xvfb with a private home.
start_display || exit 1
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"

start_app() {  # start_app <program> <log>: waits for the page bridge
  SHELL=/bin/sh "$1" >"$2" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  for _ in $(seq 6); do
    [[ $(wait_for 'ok "object"' js main 'return typeof window.__KORVEL__') == 'ok "object"' ]] && return 0
  done
  return 1
}
stop_app() {
  hook menu quit >/dev/null
  for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || return 0; sleep 0.1; done
  kill "$app_pid" 2>/dev/null
}
invoke() {  # invoke <command> [json args]: "ok <value>" or "rejected <text>"
  js main "try { return 'ok ' + JSON.stringify(await window.__KORVEL__.invoke('$1', ${2:-{\}})); } catch (e) { return 'rejected ' + e; }"
}

# Resources are found from the program's own location: a packaged engine placed
# under <prefix>/share/korvel-desktop counts as bundled.
mkdir -p "$prefix/share/korvel-desktop/runtime/bin" "$prefix/share/korvel-desktop/runtime/engine/dist/cli"
printf '#!/bin/sh\n' >"$prefix/share/korvel-desktop/runtime/bin/node"
chmod +x "$prefix/share/korvel-desktop/runtime/bin/node"
: >"$prefix/share/korvel-desktop/runtime/engine/dist/cli/index.js"
unset KORVEL_RESOURCE_DIR
if start_app "$prefix/bin/korvel-desktop" "$work/installed.log"; then
  check "installed program starts" 0 0
  check "installed program finds its resources beside itself" 'ok "ok true"' \
    "$(js main "return 'ok ' + (await window.__KORVEL__.invoke('check_environment')).bundled")"
  check "installed program reports its version" 'ok "ok \"0.1.37\""' "$(invoke app:version)"
  check "installed program without a built-in key does not update" \
    'ok "rejected this build has no update key"' "$(invoke update:check '{force: true}')"
  check "restart without an installed update is refused" \
    'ok "rejected no update has been installed"' "$(invoke update:restart)"
  stop_app
else
  check "installed program starts" 0 1
  cat "$work/installed.log"
fi
rm -rf "$prefix/share/korvel-desktop/runtime"

# A program run from the build tree never updates itself.
if start_app "$build/shell/korvel-desktop" "$work/tree.log"; then
  check "build-tree program refuses to update" \
    'ok "rejected updates are off for a program run from its build folder"' \
    "$(invoke update:check '{force: true}')"
  stop_app
else
  check "build-tree program starts" 0 1
  cat "$work/tree.log"
fi

# An update installed for the user (~/.local/lib/korvel-desktop/current) that
# is newer than the installed program takes over at start-up, with the same
# arguments; an older one does not.
updates="$HOME/.local/lib/korvel-desktop"
mkdir -p "$updates/9.9.9/bin" "$updates/0.0.1/bin"
printf '#!/bin/sh\necho "9.9.9 $*" > "%s/handed-over"\n' "$work" >"$updates/9.9.9/bin/korvel-desktop"
printf '#!/bin/sh\necho "0.0.1 $*" > "%s/handed-over"\n' "$work" >"$updates/0.0.1/bin/korvel-desktop"
chmod +x "$updates"/*/bin/korvel-desktop
ln -s 9.9.9 "$updates/current"
timeout 20 "$prefix/bin/korvel-desktop" --some-argument >"$work/handover.log" 2>&1
check "a newer installed update takes over at start-up" "9.9.9 --some-argument" \
  "$(cat "$work/handed-over" 2>/dev/null)"
rm -f "$work/handed-over" "$updates/current"
ln -s 0.0.1 "$updates/current"
if start_app "$prefix/bin/korvel-desktop" "$work/older.log"; then
  check "an older installed update is ignored" "absent" \
    "$([[ -e $work/handed-over ]] && echo present || echo absent)"
  stop_app
else
  check "an older installed update is ignored" started "did not start"
fi
rm -rf "$updates"

# 4. Packages: the updater's archive and the Debian package.
(cd "$build" && cpack -G TGZ >"$work/cpack-tgz.log" 2>&1)
archive="$build/korvel-desktop-0.1.37-linux-x86_64.tar.gz"
check "update archive holds bin/korvel-desktop at its top" "bin/korvel-desktop" \
  "$(tar -tzf "$archive" 2>/dev/null | sed 's|^\./||' | grep -x 'bin/korvel-desktop')"
(cd "$build" && cpack -G DEB >"$work/cpack-deb.log" 2>&1)
deb=$(ls "$build"/korvel-desktop_0.1.37_*.deb 2>/dev/null | head -n1)
check "cpack makes the Debian package" yes "$([[ -f $deb ]] && echo yes || echo no)"
depends=$(dpkg-deb -f "$deb" Depends 2>/dev/null)
for dep in libwebkit2gtk-4.1-0 libgtk-3-0 libsoup-3.0-0 libsodium23 libarchive13 glib-networking \
  libayatana-appindicator3-1 libkeybinder-3.0-0; do
  check "package depends on $dep" yes "$([[ $depends == *"$dep"* ]] && echo yes || echo no)"
done

if [[ ${KORVEL_RELEASE_SKIP_DEB:-0} == 1 || $(id -u) != 0 ]]; then
  echo "skip - installing the Debian package (needs root)"
elif dpkg-query -W -f='${Status}' korvel-desktop 2>/dev/null | grep -q "install ok installed"; then
  echo "skip - installing the Debian package (korvel-desktop is already installed here)"
else
  dpkg -i "$deb" >"$work/dpkg.log" 2>&1
  status=$?
  ((status == 0)) && installed_deb=1
  check "Debian package installs" 0 $status
  ((status == 0)) || cat "$work/dpkg.log"
  check "package's launcher entry passes desktop-file-validate" "" \
    "$(desktop-file-validate /usr/share/applications/$app_id.desktop 2>&1)"
  check "package's launcher entry starts /usr/bin/korvel-desktop" "Exec=/usr/bin/korvel-desktop" \
    "$(grep '^Exec=' /usr/share/applications/$app_id.desktop)"
  if start_app /usr/bin/korvel-desktop "$work/deb.log"; then
    check "packaged program starts under Xvfb" 0 0
    check "packaged program reports its version" 'ok "ok \"0.1.37\""' "$(invoke app:version)"
    stop_app
  else
    check "packaged program starts under Xvfb" 0 1
    cat "$work/deb.log"
  fi
  dpkg -r korvel-desktop >/dev/null 2>&1
  check "Debian package removes cleanly" absent \
    "$([[ -e /usr/bin/korvel-desktop ]] && echo present || echo absent)"
  installed_deb=0
fi

echo "$passed passed, $failed failed"
((failed == 0))
