# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the end-to-end scripts tools/e2e-*, which source it. They set:
#   name       the script's name, for its messages
#   logs       the files in $work whose last lines a failure shows
#   work       their temporary folder (once made)
#   frames101  the frames of 101 bytes that zavaz3 live must decode
#   deadline   the value of $SECONDS after which no wait goes on
# and call `python3 "$e2e/frames.py" make|check ...` (tools/e2e/frames.py) for the frames.

e2e=$(dirname "${BASH_SOURCE[0]}")

fail() {
  echo "$name: FAILED: $*" >&2
  local log
  for log in "${logs[@]}"; do
    log=${work:-/nonexistent}/$log
    if [[ -s $log ]]; then
      echo "--- ${log##*/} (last lines)" >&2
      tail -n 20 "$log" >&2
    fi
  done
  exit 1
}

# Waits until the command succeeds or the seconds (or the deadline) run out.
wait_for() {
  local seconds=$1
  shift
  local until=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < until && SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

monitor_lines() {
  local n=0
  [[ -f $work/monitor.txt ]] && n=$(grep -c . "$work/monitor.txt" || true)
  echo "${n:-0}"
}

all_received() { (($(monitor_lines) >= frames101)); }

# A free TCP port on loopback that Dire Wolf accepts too: it takes 1024..49151 only, below the
# ephemeral ports.
free_port() {
  python3 -c '
import random, socket
for _ in range(100):
    port = random.randint(20000, 49151)
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            continue
    print(port)
    break'
}
