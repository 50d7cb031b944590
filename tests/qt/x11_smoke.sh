#!/usr/bin/env bash
# The program on a real X server of its own (Xvfb), as a user runs it: with a display and no
# choice made, it opens real windows. A copy of it with the demo resources finds the simulated
# device and shows its main window.
#   x11_smoke.sh <build folder> [smoke]
#     Start is clicked, the message that the update is installed shows, Enter closes it and
#     the program ends with exit code 0, with the demo firmware in the device's memory.
#   x11_smoke.sh <build folder> server-gone|windows-killed erase|programming|verification|before-start
#   x11_smoke.sh <build folder> windows-stopped programming
#     The X server ends (SIGTERM, or SIGKILL for programming and before Start), or the window
#     process is killed (SIGKILL), in that step of the update (before Start: once the main
#     window shows). The update goes on to its end and the program ends by itself with exit
#     code 0 within seconds of the update's end, the device updated and verified; before Start
#     nothing is sent to erase or write the device, and the program ends as Cancel ends it.
#     The firmware is larger here (60 KiB, the device paced as on USB, an erase of 1.5 s), so
#     that each step lasts long enough to be caught. A window process stopped (SIGSTOP) says
#     nothing more: the updater counts it as gone after 10 s, and goes on as above.
# Exits 77 (skipped) where Xvfb, xdotool, objcopy or pgrep is missing.
set -euo pipefail

build=$1
kind=${2:-smoke}
step=${3:-}
case "$kind/$step" in
  smoke/ | server-gone/erase | server-gone/programming | server-gone/verification | server-gone/before-start) ;;
  windows-killed/erase | windows-killed/programming | windows-killed/verification | windows-killed/before-start) ;;
  windows-stopped/programming) ;;
  *) echo "usage: x11_smoke.sh BUILD [smoke | server-gone STEP | windows-killed STEP | windows-stopped programming]" >&2
     exit 2 ;;
esac
name="x11 $kind${step:+ $step}"
for tool in Xvfb xdotool objcopy pgrep; do
  command -v "$tool" >/dev/null || { echo "$name: $tool missing, skipped"; exit 77; }
done

fail() {
  echo "$name: $*" >&2
  show_state >&2
  exit 1
}

# Waits up to $1 seconds for a visible window of the program other than those listed after
# it, whose content is $2 pixels wide (any width: 0); prints its id.
wait_for_window() {
  local seconds=$1 width=$2
  shift 2
  local deadline=$((SECONDS + seconds)) id
  while ((SECONDS < deadline)); do
    for id in $(xdotool search --onlyvisible --class Updater 2>/dev/null); do
      [[ " $* " == *" $id "* ]] && continue
      # A window may be gone again by now (the search dialog closes as the main window opens).
      local geometry
      geometry=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null) || continue
      eval "$geometry"
      if ((width == 0 || WIDTH == width)); then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}

# What a failed step saw: whether the program still runs, what it said, and its windows.
show_state() {
  if [[ -n ${pid:-} ]] && kill -0 "$pid" 2>/dev/null; then echo "$name: the program is still running"; fi
  if [[ -s $work/updater.err ]]; then
    echo "$name: the program said:"
    cat "$work/updater.err"
  fi
  if [[ -n ${xvfb:-} ]] && kill -0 "$xvfb" 2>/dev/null; then
    local id
    for id in $(xdotool search --class Updater 2>/dev/null); do
      echo "$name: window $id \"$(xdotool getwindowname "$id" 2>/dev/null)\"" \
        "$(xdotool getwindowgeometry "$id" 2>/dev/null | tr '\n' ' ')"
    done
  fi
}

# How many reports of command code $1 (two hex digits) the device received in the traffic
# text on stdin; with $2 "after 06", only those after the first PROGRAM_COMPLETE.
count_reports() {
  awk -v code="OUT $1" -v after="${2:-}" '
    after != "" && index($0, "OUT 06") == 1 { counting = 1 }
    (after == "" || counting) && index($0, code) == 1 { n++ }
    END { print n + 0 }'
}

# Waits up to $1 seconds until the traffic so far passes the test $2 (a function's name).
wait_for_traffic() {
  local deadline=$((SECONDS + $1))
  until "$2" <"$work/traffic.txt"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.02
  done
}
erasing() { (($(count_reports 04) > 0)); }
programming() { (($(count_reports 05) >= 50)); }
verifying() { (($(count_reports 07 after) >= 50)); }

# The program finds its plug-ins and its window process beside itself and its resources in
# ../Resources.
work=$(mktemp -d /tmp/x11-XXXXXX)
mkdir "$work/bin" "$work/hid"
cp "$build/bin/Updater" "$build/bin/UpdaterWindows" "$build/bin/Orvane.so" "$build/bin/Tessik.so" "$work/bin/"
cp -r "$build/Resources" "$work/Resources"
touch "$work/traffic.txt"
simulator_options=(--name demo --vid 0x1234 --pid 0x5678 --memory "$work/memory.txt" --traffic "$work/traffic.txt")
firmware=("$build/tools/demo/code.bin" "$build/tools/demo/config.bin")
if [[ $kind != smoke && $step != before-start ]]; then
  # The demo update made larger, as tools/demo makes it: 60 KiB of code and the configuration.
  "$build/bin/demo_firmware" "$work/code.bin" 61440 1
  cp "$build/tools/demo/config.bin" "$work/config.bin"
  objcopy -I binary -O ihex --change-addresses 0x800 --add-section .config="$work/config.bin" \
    --set-section-flags .config=alloc,load,contents --change-section-address .config=0x10000 \
    "$work/code.bin" "$work/update.hex"
  "$build/bin/logopack" --hex "$work/update.hex" --version 1.0 --title "Trovak Demo Update" \
    --vid 0x1234 --pid 0x5678 --out "$work/Resources/logo.jpg"
  simulator_options+=(--region 0:0x800:0xF000 --region 1:0x10000:64 --pace --erase-ms 1500)
  firmware=("$work/code.bin" "$work/config.bin")
fi

export UPDATER_VIRTUAL_HID_DIR="$work/hid"
coproc SIMULATOR { exec "$build/bin/devsim" "${simulator_options[@]}"; }
simulator=$SIMULATOR_PID
cleanup() {
  [[ -z ${pid:-} ]] || kill -KILL "$pid" 2>/dev/null || true
  [[ -z ${xvfb:-} ]] || kill "$xvfb" 2>/dev/null || true
  kill "$simulator" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
read -r -t 10 ready <&"${SIMULATOR[0]}" && [[ $ready == READY* ]] || fail "no simulator"

# An X server of its own: it picks a free display and says which. -noreset: an X server
# resets when its last client leaves, and a client that connects meanwhile is refused; each
# xdotool call that looks for the windows is such a client.
Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "no X server: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n1 "$work/display")
unset UPDATER_FRONTEND QT_QPA_PLATFORM WAYLAND_DISPLAY

"$work/bin/Updater" 2>"$work/updater.err" &
pid=$!
main=$(wait_for_window 30 640) || fail "the main window did not appear"
eval "$(xdotool getwindowgeometry --shell "$main")"
echo "$name: main window $main is up, ${WIDTH}x${HEIGHT} (the content 640x200 below the menu bar)"
windows=$(pgrep -P "$pid" -x UpdaterWindows) || fail "no window process"

press_start() {
  # Start: 96 x 20 at 416, 160 of the content, which lies at the bottom of the window.
  xdotool mousemove --window "$main" $((416 + 48)) $((HEIGHT - 200 + 170)) click 1
}

# Waits up to $1 seconds for the program's end and sets status to its exit code.
wait_for_end() {
  # The watchdog keeps none of the test's outputs open: the test's runner waits for them.
  (exec >/dev/null 2>&1; sleep "$1"; kill -KILL "$pid") &
  local watchdog=$!
  status=0
  wait "$pid" || status=$?
  ended=$(date +%s.%N)
  last_report=$(date -r "$work/traffic.txt" +%s.%N)
  kill $(pgrep -P "$watchdog") "$watchdog" 2>/dev/null || true
  pid=
}

if [[ $kind == smoke ]]; then
  press_start
  box=$(wait_for_window 60 0 "$main") || fail "no final message"
  echo "$name: message $box is up; pressing Enter"
  xdotool windowfocus --sync "$box" key Return
  wait_for_end 60
else
  if [[ $step != before-start ]]; then
    press_start
    case $step in
      erase) wait_for_traffic 30 erasing ;;
      programming) wait_for_traffic 30 programming ;;
      verification) wait_for_traffic 60 verifying ;;
    esac || fail "the update did not reach its $step"
  fi
  seen=$(cat "$work/traffic.txt")
  if [[ $kind == server-gone ]]; then
    signal=TERM
    [[ $step == programming || $step == before-start ]] && signal=KILL
    kill -"$signal" "$xvfb"
    echo "$name: the X server ended by SIG$signal"
  elif [[ $kind == windows-stopped ]]; then
    kill -STOP "$windows"
    echo "$name: the window process stopped"
  else
    kill -KILL "$windows"
    echo "$name: the window process killed"
  fi
  # In the step it was meant for: the reports seen when the display went.
  case $step in
    erase) (($(count_reports 04 <<<"$seen") > 0 && $(count_reports 05 <<<"$seen") == 0)) ;;
    programming) (($(count_reports 05 <<<"$seen") > 0 && $(count_reports 06 <<<"$seen") == 0)) ;;
    verification) (($(count_reports 06 <<<"$seen") > 0)) ;;
    before-start) (($(count_reports 04 <<<"$seen") == 0)) ;;
  esac || fail "the display went outside the $step"
  wait_for_end 120
fi
echo "$name: the program ended with exit code $status"
((status == 0)) || fail "exit code $status"
! kill -0 "$windows" 2>/dev/null || fail "the window process outlived the program"
if [[ -n ${seen:-} && $step == verification ]]; then
  (($(count_reports 07 after <"$work/traffic.txt") > $(count_reports 07 after <<<"$seen"))) ||
    fail "the verification had ended before the display went"
fi

# The simulator saves its memory as it stops.
kill "$simulator"
wait "$simulator" 2>/dev/null || true
if [[ $step == before-start ]]; then
  (($(count_reports 04 <"$work/traffic.txt") == 0 && $(count_reports 05 <"$work/traffic.txt") == 0)) ||
    fail "the device was erased or written"
  echo "$name: nothing was sent to erase or write the device"
  exit 0
fi
if [[ $kind != smoke ]]; then
  # The update's end: the device's last report.
  late=$(awk -v a="$ended" -v b="$last_report" 'BEGIN { printf "%.2f", a - b }')
  echo "$name: the program ended ${late} s after the device's last report"
  # A stopped window process is given up after 10 s of silence, which may come after the end.
  limit=3
  [[ $kind != windows-stopped ]] || limit=13
  awk -v late="$late" -v limit="$limit" 'BEGIN { exit !(late < limit) }' || fail "the program ended too long after the update"
  (($(count_reports 07 after <"$work/traffic.txt") >= 61440 / 56)) || fail "the update was not read back to its end"
fi
hex_of() { od -An -tx1 -v "$@" | tr -d ' \n'; }
if [[ $(grep -v '^REGION' "$work/memory.txt" | tr -d '\n' | tr 'A-F' 'a-f') != $(hex_of "${firmware[@]}") ]]; then
  fail "the device does not hold the update's firmware"
fi
echo "$name: the device holds the update's firmware"
