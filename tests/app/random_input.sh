#!/usr/bin/env bash
# Random input into a running program through the X server, as a person's
# hands give it: clicks, double clicks, drags, right clicks, typing and
# Escape over the whole window, on a private X display of its own.
#
#   random_input.sh PROGRAM SEED ACTIONS OUTDIR [XPING BOUND_MS]
#
# With XPING (testing/xinput's kavro_xping), the window must answer the
# window manager's ping within BOUND_MS after every action: a process that
# is there but whose GUI thread hangs fails the run. At the end the program
# is asked to quit as a session would (SIGTERM) and what it leaves at exit
# (a leak report, a non-zero exit) is read too.
#
# A normal exit (the close button, the tray's exit) starts the program
# again; a crash, a non-zero exit or a sanitizer report fails the run with
# the action that caused it. The seed is printed: the same seed gives the
# same actions. Qt's messages go to OUTDIR/log (KAVRO-simulated prints them
# with KAVRO_SIMULATED_LOG set); the distinct warnings are listed at the end.
set -u
prog=$1; seed=$2; actions=$3; out=$4; xping=${5:-}; bound=${6:-2000}
for tool in Xvfb xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "random_input: $tool is missing"; exit 1; }
done
rm -rf "$out"; mkdir -p "$out"
# The program's folders in memory where the machine has it: with other tests
# writing at once, a settings save's sync to disk can take seconds.
base=${TMPDIR:-/tmp}; [ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
home=$(mktemp -d "$base/random-input.XXXXXX")
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/run"; chmod 700 "$home/run"
export XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/run
export KAVRO_SIMULATED_LOG=1 QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY XAUTHORITY
# The sanitizers write their reports here, one file per process.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:log_path=$out/sanitizer:abort_on_error=0"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-}:log_path=$out/sanitizer:print_stacktrace=1"
# Leaks of the system's libraries are not ours: the file says which and why.
export LSAN_OPTIONS="${LSAN_OPTIONS:-}:suppressions=$(dirname "$0")/../lsan-system.supp:print_suppressions=0"

# A display of our own; the server names its number when it is ready.
fifo=$out/display.fifo; mkfifo "$fifo"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1080x24 3>"$fifo" >"$out/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 20 number <"$fifo" || { echo "random_input: Xvfb did not start"; kill $xvfb 2>/dev/null; exit 1; }
export DISPLAY=:$number
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; kill $xvfb 2>/dev/null; rm -rf "$home"' EXIT

echo "random_input: $(basename "$prog"), seed $seed, $actions actions, display $DISPLAY"
RANDOM=$seed
pid=
start() {
  "$prog" >>"$out/log" 2>&1 &
  pid=$!
  geo=
  for _ in $(seq 120); do
    sleep 0.25
    geo=$(xwininfo -root -tree 2>/dev/null | awk '/"KAVRO"/ { if (match($0, / [0-9]+x[0-9]+\+[0-9]+\+[0-9]+/)) { g=substr($0, RSTART+1, RLENGTH-1); split(g, a, /[x+]/); if (a[1]+0 >= 1000 && a[1]+0 <= 1920) { print a[1], a[2], a[3], a[4], $1; exit } } }')
    [ -n "$geo" ] && break
    kill -0 "$pid" 2>/dev/null || break
  done
  if [ -z "$geo" ]; then
    wait "$pid"; echo "random_input: no window appeared (exit $?)"; tail -n 5 "$out/log"; exit 1
  fi
  read -r W H X Y WID <<<"$geo"
  sleep 1
}
# The window answers its ping in time, or the run fails with the action
# before it. The longest answer is kept for the summary.
longest=0
answers() {
  [ -n "$xping" ] || return 0
  kill -0 "$pid" 2>/dev/null || return 0
  local ms
  if ! ms=$("$xping" "$WID" "$bound"); then
    kill -0 "$pid" 2>/dev/null || return 0
    echo "random_input: the window did not answer within $bound ms after: $1 (action $n)"
    # Where the GUI thread is, while it still keeps the window waiting.
    command -v gdb >/dev/null && timeout 30 gdb -p "$pid" -batch -ex 'thread apply 1 bt 30' 2>/dev/null | grep '^#'
    tail -n 5 "$out/log"; exit 1
  fi
  [ "$ms" -gt "$longest" ] && longest=$ms
  return 0
}
reports() { ls "$out"/sanitizer.* 2>/dev/null | head -n 1; }
check() {
  if [ -n "$(reports)" ]; then
    echo "random_input: sanitizer report after: $1 (action $n)"; head -n 30 "$(reports)"; exit 1
  fi
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"; rc=$?
    if [ $rc -ne 0 ]; then
      echo "random_input: exit $rc after: $1 (action $n)"; tail -n 5 "$out/log"; exit 1
    fi
    restarts=$((restarts + 1))
    start
  fi
}

n=0; restarts=0
start
for _ in $(seq "$actions"); do
  n=$((n + 1))
  x=$((X + RANDOM % W)); y=$((Y + RANDOM % H))
  case $((RANDOM % 10)) in
    0|1|2|3|4) a="click $((x - X)),$((y - Y))"; xdotool mousemove $x $y click 1 ;;
    5) a="double click $((x - X)),$((y - Y))"; xdotool mousemove $x $y click --repeat 2 --delay 80 1 ;;
    6) x2=$((X + RANDOM % W)); y2=$((Y + RANDOM % H)); a="drag $((x - X)),$((y - Y)) to $((x2 - X)),$((y2 - Y))"
       xdotool mousemove $x $y mousedown 1
       xdotool mousemove $(((x + x2) / 2)) $(((y + y2) / 2))
       xdotool mousemove $x2 $y2 mouseup 1 ;;
    7) a="right click $((x - X)),$((y - Y))"; xdotool mousemove $x $y click 3 ;;
    8) a="type at $((x - X)),$((y - Y))"; xdotool mousemove $x $y click 1 type --delay 5 "a1 ~" ;;
    9) a="Escape"; xdotool key Escape ;;
  esac
  echo "$n $a" >>"$out/actions"
  sleep 0.15
  check "$a"
  answers "$a"
done
# The program must still be there and answer: one more look at its window.
check "the last action"
answers "the last action"
# Asked to quit as a session ends it; what it leaves at exit counts too.
kill -TERM "$pid" 2>/dev/null
for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "random_input: still running 20 s after SIGTERM"; exit 1
fi
wait "$pid"; rc=$?
if [ -n "$(reports)" ]; then
  echo "random_input: sanitizer report at exit"; head -n 40 "$(reports)"; exit 1
fi
[ $rc -eq 0 ] || { echo "random_input: exit $rc after SIGTERM"; tail -n 5 "$out/log"; exit 1; }
[ -n "$xping" ] && echo "random_input: longest ping answer $longest ms"
messages=$(grep -v '^\[sim\]' "$out/log" | sed -E 's/[0-9]+/N/g' | sort | uniq -c | sort -rn | head -n 25)
[ -n "$messages" ] && { echo "random_input: distinct messages in the log:"; echo "$messages"; }
echo "random_input: ok, $n actions, $restarts restarts"
