#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test inside a private network namespace
# (only loopback exists there), with a fresh home, configuration and temporary folder.
# Extra arguments go to ctest (e.g. -R Plist).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh"
# The benchmarks are built (never run) so that they keep compiling.
bash "$top/scripts/build.sh" --target bench

scratch=$(mktemp -d "${TMPDIR:-/tmp}/brevanto-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch"/{home,config,runtime,tmp}
chmod 700 "$scratch/runtime"

# The tests that run a browser take one of these at a time (their RESOURCE_GROUPS): one for every
# two cores, two to four, as tests/platform/BrowserSlot.h allows at once.
browsers=$(( $(nproc) / 2 )); (( browsers < 2 )) && browsers=2; (( browsers > 4 )) && browsers=4
printf '{"version": {"major": 1, "minor": 0}, "local": [{"browsers": [{"id": "0", "slots": %d}]}]}\n' \
    "$browsers" > "$scratch/resources.json"

# The build folder and the ctest arguments reach the inner shell as its own arguments ($0, $@),
# never pasted into its command text: spaces and quotes in them stay what they are.
inner='ip link set lo up && cd "$0" && exec ctest --output-on-failure -j "$(nproc)" --resource-spec-file "$RESOURCES" "$@"'
unshare_args=(--net)
[[ $(id -u) -eq 0 ]] || unshare_args=(--user --map-root-user --net)
set +e
env QT_QPA_PLATFORM=offscreen HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" \
    XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp" RESOURCES="$scratch/resources.json" \
    unshare "${unshare_args[@]}" bash -c "$inner" "$build" "$@"
status=$?
exit $status
