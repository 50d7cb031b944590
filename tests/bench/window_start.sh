#!/usr/bin/env bash
# How long the updater takes until its first window shows, against a bare Qt window, on an X
# server of its own (Xvfb), runs of both taking turns; and the memory (RSS) of the updater and
# of its window process once the window shows.
#   tests/bench/window_start.sh BUILD [RUNS] [OTHER_BUILD]
# OTHER_BUILD: another build's updater, measured in the same turns (an older one, say).
set -euo pipefail
build=$(realpath "$1")
runs=${2:-20}
other=${3:+$(realpath "$3")}
work=$(mktemp -d /tmp/window-start-XXXXXX)

# A copy of a build's program as the user has it, in $work/$2.
program_tree() {
  mkdir -p "$work/$2/bin"
  cp "$1/bin/Updater" "$1/bin/Orvane.so" "$1/bin/Tessik.so" "$work/$2/bin/"
  [[ ! -e $1/bin/UpdaterWindows ]] || cp "$1/bin/UpdaterWindows" "$work/$2/bin/"
  cp -r "$1/Resources" "$work/$2/Resources"
}
program_tree "$build" new
[[ -z $other ]] || program_tree "$other" old

mkdir "$work/hid"
export UPDATER_VIRTUAL_HID_DIR="$work/hid"
"$build/bin/devsim" --name demo --vid 0x1234 --pid 0x5678 >"$work/devsim.out" &
simulator=$!
Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
trap 'kill $simulator $xvfb ${XEV_PID:-} 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
until [[ -s $work/display ]] && grep -q READY "$work/devsim.out"; do sleep 0.05; done
export DISPLAY=:$(head -n1 "$work/display")
unset UPDATER_FRONTEND QT_QPA_PLATFORM WAYLAND_DISPLAY

rss_kib() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

# The X server's word that a top-level window was mapped, as it comes: xev on the root window.
coproc XEV { exec xev -root -event substructure; }
# Drops what xev has said so far (the windows of the run before going away).
drain() { while read -r -t 0.3 _ <&"${XEV[0]}"; do :; done; }

# Starts $@ and prints the milliseconds until its first window is mapped, then the RSS in KiB
# of the program and of its child (0 without one) once the window has been drawn.
first_window() {
  local start end pid child line
  drain
  start=$(date +%s%N)
  "$@" 2>/dev/null &
  pid=$!
  while read -r line <&"${XEV[0]}"; do [[ $line == MapNotify* ]] && break; done
  end=$(date +%s%N)
  sleep 0.5  # the memory once the window is drawn and settled
  child=$(pgrep -P "$pid" | head -n1 || true)
  echo "$(((end - start) / 1000000)).$(((end - start) / 100000 % 10)) $(rss_kib "$pid") $([[ -n $child ]] && rss_kib "$child" || echo 0)"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
}

kinds=(bare new)
[[ -z $other ]] || kinds+=(old)
for ((i = 0; i < runs; ++i)); do
  for kind in "${kinds[@]}"; do
    case $kind in
      bare) echo "bare $(first_window "$build/bin/bare_qt_window")" ;;
      *) echo "$kind $(first_window "$work/$kind/bin/Updater")" ;;
    esac
  done
done >"$work/times"

median() { sort -n | awk '{ a[NR] = $1 } END { printf "%.1f\n", (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
bare=$(awk '$1 == "bare" { print $2 }' "$work/times" | median)
for kind in "${kinds[@]}"; do
  ms=$(awk -v k="$kind" '$1 == k { print $2 }' "$work/times" | median)
  fastest=$(awk -v k="$kind" '$1 == k { print $2 }' "$work/times" | sort -n | head -n1)
  rss=$(awk -v k="$kind" '$1 == k { print $3 }' "$work/times" | median)
  child=$(awk -v k="$kind" '$1 == k { print $4 }' "$work/times" | median)
  printf '%-5s first window: median %5s ms of %d runs (%.2f x bare), fastest %5s ms; RSS %6.0f KiB, window process %6.0f KiB\n' \
    "$kind" "$ms" "$runs" "$(awk -v a="$ms" -v b="$bare" 'BEGIN { print a / b }')" "$fastest" "$rss" "$child"
done
