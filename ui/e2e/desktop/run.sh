#!/usr/bin/env bash
# Builds the interface and korvel-desktop in a private folder (the shared ui/dist
# and build folders stay untouched), then runs the desktop end-to-end test.
#   run.sh [korvel-devgateway]
# KORVEL_E2E_BUILD chooses the folder (default /tmp/korvel-e2e-build); a second
# run rebuilds only what changed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../../.." && pwd)"
out=${KORVEL_E2E_BUILD:-/tmp/korvel-e2e-build}
src=$out/src

gateway=${1:-}
if [[ -z $gateway ]]; then
  for dir in build build-gw build-release build-debug; do
    if [[ -x $repo/$dir/gateway/korvel-devgateway ]]; then gateway=$repo/$dir/gateway/korvel-devgateway; break; fi
  done
fi
[[ -x $gateway ]] || { echo "korvel-devgateway not found; pass its path"; exit 1; }

# A copy of the sources with their times kept, so the build stays incremental.
mkdir -p "$src"
(cd "$repo" && git ls-files -co --exclude-standard -z | tar --null -T - -cf -) | tar -xf - -C "$src"
ln -sfn "$repo/ui/node_modules" "$src/ui/node_modules"
(cd "$src/ui" && npx vite build --logLevel warn)

cmake -S "$src" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_BUILD_GATEWAY=OFF >/dev/null
cmake --build "$out/build" -j2 --target korvel-desktop korvel_hook_client

app=$(find "$out/build" -type f -name korvel-desktop -perm -u+x | head -n1)
hook_client=$(find "$out/build" -type f -name korvel_hook_client -perm -u+x | head -n1)
exec bash "$here/start_and_palette.sh" "$app" "$hook_client" "$gateway"
