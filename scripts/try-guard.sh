#!/bin/bash
# Tries, as a user would, what documents, pages and lists from someone else attempt against this
# program: the built brevanto and pictavor, a throwaway home holding a fake ~/.ssh/id_rsa, a
# recording SMTP server and hostile web peers. Everything runs in a private network namespace
# where 203.0.113.7 (a "public" address) and 10.9.9.9 (a private one) are given to loopback, so
# nothing leaves the machine. Prints one line per case: HOLDS or FAILS, and what happened.
#
#   scripts/try-guard.sh [DISPLAY]      (default :24; screenshots go to $TRY_GUARD_SHOTS or /tmp;
#                                        TRY_GUARD_ONLY=update,sheet runs only the cases so named;
#                                        TRY_GUARD_SCREEN=1280x1024x24 sets Xvfb's screen)
# Needs the build in $BUILD_DIR (default build/), Xvfb, openbox, xdotool and ImageMagick.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${BUILD_DIR:-$source_dir/build}" && pwd)
display=${1:-:24}
# A default route (over loopback) so that the program sees a network and fetches web pages.
inner='ip link set lo up && ip addr add 203.0.113.7/32 dev lo && ip addr add 10.9.9.9/32 dev lo &&
       ip route add default dev lo && exec "$@"'
unshare_args=(--net --mount)
[[ $(id -u) -eq 0 ]] || unshare_args=(--user --map-root-user --net --mount)
exec unshare "${unshare_args[@]}" bash -c "$inner" try-guard \
    /usr/bin/python3 "$source_dir/scripts/try_guard.py" "$build_dir" "$display"
