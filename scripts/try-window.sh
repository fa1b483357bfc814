#!/usr/bin/env bash
# Replays, as a user would, the document and window steps of the mailing window under a private X
# server (Xvfb + openbox, driven by xdotool) with a fresh profile, and leaves a screenshot of
# each step in the output folder for a person to look at. Needs a built program (build/bin).
#   bash scripts/try-window.sh [OUTPUT-FOLDER] [DISPLAY-NUMBER]
# Steps: first start; a subject with merge tags typed (title marked modified); Save proposes
# "Untitled.bvto"; the Save button writes the file; Alt+F opens the File menu; Preferences opens
# over the mailing window with the menu bar; the last mailing window closed, Ctrl+N from
# Preferences opens a new one; a bare second launch brings a mailing window; a named pipe and a
# folder named *.bvto are refused with words, without freezing the program. Then, with a real
# STARTTLS server (scripts/try-window-mailing.py): the server test against an untrusted
# certificate and again once its authority is in the system's store; a run whose finished Progress
# sheet answers Return and Escape; the File menu's letters; the attachments drawer; Preview with no
# mail program; a run that finds the data disk full; a second window set off the first.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
program="$build/bin/brevanto"
out=$(mkdir -p "${1:-$top/try-window}" && cd "${1:-$top/try-window}" && pwd)
display=":${2:-17}"
for tool in Xvfb openbox xdotool import; do
    command -v "$tool" >/dev/null || { echo "try-window: $tool is missing (xvfb, openbox, xdotool, imagemagick)"; exit 1; }
done
[[ -x $program ]] || { echo "try-window: build the program first ($program)"; exit 1; }

profile=$(mktemp -d "${TMPDIR:-/tmp}/brevanto-try-XXXXXX")
mkdir -p "$profile"/{home,config,data,runtime,tmp}
chmod 700 "$profile/runtime"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$profile"
}
trap cleanup EXIT

export DISPLAY=$display
Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 & pids+=($!)
sleep 1
openbox >/dev/null 2>&1 & pids+=($!)
sleep 1
run() {
    env HOME="$profile/home" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" \
        XDG_RUNTIME_DIR="$profile/runtime" TMPDIR="$profile/tmp" "$program" "$@"
}
shot() { sleep "${2:-1}"; import -window root "$out/$1.png"; echo "try-window: $out/$1.png"; }
window() { xdotool search --name "$1" | head -1; }
titles() { xdotool search --name . getwindowname %@ 2>/dev/null | sort -u | grep -v "^Qt \|^brevanto$" || true; }

run >"$out/program.log" 2>&1 & pids+=($!)
shot 01-first-start 4
xdotool key Return                                  # the No My Card sheet answers Return
main=$(window '^Untitled')
xdotool windowactivate --sync "$main"
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + 400)) $((Y + 87)) click 1   # the Subject field
xdotool type 'Spring news for {ToNameFirst}'
xdotool key Tab
shot 02-subject-typed-title-marked
echo "titles after typing: $(titles | tr '\n' '|')" >>"$out/steps.txt"
xdotool key ctrl+s
shot 03-save-proposes-untitled
xdotool type 'Spring'
xdotool key Return
sleep 1
echo "saved: $(ls "$profile/home" | tr '\n' ' ')" >>"$out/steps.txt"
xdotool mousemove $((X + 400)) $((Y + 87)) click 1
xdotool key End
xdotool type ' again'
xdotool key Tab
shot 04-edited-again
xdotool key alt+f
shot 05-alt-f-opens-file-menu
xdotool key Escape
xdotool key ctrl+comma
shot 06-preferences-over-the-mailing 2
xdotool windowactivate --sync "$(window 'bvto')"
xdotool key ctrl+w
shot 07-close-asks-about-the-edits
xdotool key Return                                  # Save
shot 08-only-preferences-left
xdotool windowactivate --sync "$(window '^Preferences')"
xdotool key ctrl+n
shot 09-ctrl-n-from-preferences 2
xdotool key Return
xdotool windowactivate --sync "$(window '^Untitled')"
xdotool key ctrl+w
sleep 1
run >>"$out/program.log" 2>&1 || true             # a bare second launch
shot 10-second-launch-brings-a-mailing 2
xdotool key Return
mkfifo "$profile/home/pipe.bvto"
mkdir -p "$profile/home/folder.bvto"
run "$profile/home/pipe.bvto" >>"$out/program.log" 2>&1 || true
shot 11-pipe-refused-in-words 2
xdotool key Return
run "$profile/home/folder.bvto" >>"$out/program.log" 2>&1 || true
shot 12-folder-refused-in-words 2
xdotool key Return
echo "titles at the end: $(titles | tr '\n' '|')" >>"$out/steps.txt"
# The first part's program (the child of the shell that started it) makes way for the mailing
# steps' own; a sheet still up may hold off a polite request.
first=$(pgrep -P "${pids[2]}" || true)
kill ${first:+$first} 2>/dev/null || true
sleep 2
kill -9 ${first:+$first} 2>/dev/null || true

# The mailing steps mount a small full file system on the Reports folder: a mount namespace of
# their own (as root, or as root of a user namespace of their own).
mailing=(/usr/bin/python3 "$top/scripts/try-window-mailing.py" "$program" "$out" "$display")
if [[ $(id -u) -eq 0 ]]; then
    unshare --mount --propagation private "${mailing[@]}"
else
    unshare --user --map-root-user --mount "${mailing[@]}"
fi
echo "try-window: done; screenshots and steps.txt in $out"
