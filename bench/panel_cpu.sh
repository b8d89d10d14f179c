#!/usr/bin/env bash
# Starts the simulator (at the 9600 bit/s line speed) and the panel connected to
# it on the offscreen platform, lets them run, and prints the panel's CPU use
# (per cent of one core, from /proc over the measured interval) and its resident
# memory at the start and the end of the interval.
#
#   bench/panel_cpu.sh [SECONDS] [BUILD_DIR]     (defaults: 60, build)
set -euo pipefail
KV840_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
build=${2:-$KV840_ROOT/build}
work=$(mktemp -d)
sim_log="$work/sim.log"

"$build/bin/kv840-sim" --tcp 127.0.0.1:0 --wire 9600,8,N,2 ${KV840_SIM_ARGS:-} >"$sim_log" 2>&1 &
sim_pid=$!
panel_pid=
cleanup() {
    [ -n "$panel_pid" ] && kill "$panel_pid" 2>/dev/null
    kill "$sim_pid" 2>/dev/null
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

port=
for _ in $(seq 1 100); do
    port=$(sed -n 's/^kv840-sim: TCP [0-9.]*:\([0-9]*\)$/\1/p' "$sim_log")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "the simulator did not start" >&2; exit 1; }

"$KV840_ROOT/scripts/prepare-demo" "$work/demo" "$build/bin" "$port" en >/dev/null
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" "$work/demo/KV-840" >/dev/null 2>&1 &
panel_pid=$!

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$panel_pid/stat"; }
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$panel_pid/status"; }

# Splash (4 s) and connect first: measure the steady state.
sleep 10
kill -0 "$panel_pid" 2>/dev/null || { echo "the panel ended early" >&2; exit 1; }
start_ticks=$(cpu_ticks)
start_rss=$(rss_kib)
start_time=$(date +%s.%N)
sleep "$seconds"
end_ticks=$(cpu_ticks)
end_rss=$(rss_kib)
end_time=$(date +%s.%N)

awk -v t0="$start_ticks" -v t1="$end_ticks" -v s0="$start_time" -v s1="$end_time" \
    -v hz="$ticks" -v r0="$start_rss" -v r1="$end_rss" 'BEGIN {
        printf "panel CPU: %.2f %% of one core over %.0f s\n", 100 * (t1 - t0) / hz / (s1 - s0), s1 - s0
        printf "panel memory (RSS): %.1f MiB at start, %.1f MiB at end\n", r0 / 1024, r1 / 1024
    }'
