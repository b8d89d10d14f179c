#!/usr/bin/env python3
"""kv840d against simulated plants, measured from outside as an operator would.

  bench/kv840d_bench.py bus [--seconds N]
      32 relays on one simulated RS-485 line at 9600 bit/s 8N2 (the simulator
      on a pseudo-terminal). The simulator logs every request and answer; their
      arrival times give the time of each device's poll pass and of each round
      over all 32, beside the wire limit of the same frames: every character
      takes 1 + 8 + 2 bits at 9600 bit/s, and every request and every answer is
      followed by the 3.5 characters of silence that end a frame.

  bench/kv840d_bench.py converters [--minutes N | --short]
      100 relays behind 10 simulated RS-485 to Ethernet converters (10
      simulator processes, each a converter of 10 devices at the 9600 bit/s
      line speed), publishing to a private mosquitto broker and logging every
      device. kv840d's processor time (utime + stime of /proc/PID/stat) over
      the run, as a share of one core, and its resident memory (VmRSS) sampled
      through the run. Targets: below 5 % of one core, memory flat.

Everything runs on the loopback interface or a pseudo-terminal, in a temporary
folder, and every process started here is stopped here by its pid. The
programs come from --build (default: build/ of this checkout); --kv840d names
another service program (one that takes --config FILE).

Exit status: 0 when the figures are measured and within their targets, 1 when
a target is missed, 2 when the run could not be made.
"""

import argparse
import os
import re
import signal
import socket
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# The relay's line as delivered: 9600 bit/s, 8 data bits, no parity, 2 stop bits.
BAUD = 9600
BITS_PER_CHAR = 1 + 8 + 0 + 2
FRAME_GAP_CHARS = 3.5


class RunError(Exception):
    """The run could not be made (a program missing, not starting, not polling)."""


def wire_seconds(request_bytes, answer_bytes, gaps=2):
    """What one transaction occupies a 9600 8N2 line: both frames and the
    silence that ends each (gaps=2, the Modbus limit). The simulator paces
    the request, its gap and the answer (gaps=1): the master's wait after the
    answer is the master's own."""
    chars = request_bytes + answer_bytes + gaps * FRAME_GAP_CHARS
    return chars * BITS_PER_CHAR / BAUD


def free_loopback_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Processes:
    """The processes of one run; stops each by its pid, the service first so
    that it does not log the simulators' disappearance."""

    def __init__(self):
        self.started = []

    def start(self, args, **kwargs):
        proc = subprocess.Popen(args, **kwargs)
        self.started.append(proc)
        return proc

    def stop_all(self):
        for proc in reversed(self.started):
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise RunError(f"{what} within {seconds} s")


def start_simulator(procs, sim, args, work, name):
    """Starts kv840-sim; returns (process, its first stdout line of each
    transport, e.g. 'kv840-sim: TCP 127.0.0.1:40123')."""
    out = open(work / f"{name}.out", "w+")
    err_path = work / f"{name}.err"
    proc = procs.start([str(sim), *args], stdout=out, stderr=open(err_path, "w"))

    def announced():
        if proc.poll() is not None:
            raise RunError(f"{name} ended at start: {err_path.read_text().strip()}")
        out.seek(0)
        return out.read().strip()

    return proc, wait_for(announced, 10, f"{name} did not start")


def start_broker(procs, work):
    port = free_loopback_port()
    config = work / "mosquitto.conf"
    config.write_text("persistence false\nlog_dest stderr\nlog_type error\n"
                      f"allow_anonymous true\nlistener {port} 127.0.0.1\n")
    procs.start(["mosquitto", "-c", str(config)], stdout=subprocess.DEVNULL,
                stderr=open(work / "mosquitto.err", "w"))

    def accepts():
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return True
        except OSError:
            return False

    wait_for(accepts, 10, "mosquitto did not listen")
    return port


def start_service(procs, kv840d, config, work):
    err_path = work / "kv840d.err"
    proc = procs.start([str(kv840d), "--config", str(config)], stdout=subprocess.DEVNULL,
                       stderr=open(err_path, "w"))
    time.sleep(0.5)
    if proc.poll() is not None:
        raise RunError(f"kv840d ended at start with {proc.returncode}: "
                       f"{err_path.read_text().strip()[-2000:]}")
    return proc


def alive(proc, work):
    if proc.poll() is not None:
        raise RunError(f"kv840d ended with {proc.returncode}: "
                       f"{(work / 'kv840d.err').read_text().strip()[-2000:]}")


# --- One bus ----------------------------------------------------------------------------------

class BusLog:
    """The simulator's --verbose lines, each stamped on arrival. Requests are
    'kv840-sim: rx AA FF ...', answers 'kv840-sim: tx ...', and a request left
    unanswered '(no answer)'."""

    def __init__(self, stream):
        self.lines = []
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for raw in stream:
            stamp = time.monotonic()
            with self.lock:
                self.lines.append((stamp, raw.decode(errors="replace").rstrip("\n")))

    def since(self, start):
        with self.lock:
            return [entry for entry in self.lines if entry[0] >= start]

    def addresses_seen(self):
        with self.lock:
            return {int(text.split()[2], 16) for _, text in self.lines
                    if text.startswith("kv840-sim: rx ")}


def transactions(lines):
    """[(time of request, address, request bytes, answer bytes or 0)]"""
    result = []
    for stamp, text in lines:
        parts = text.split()
        if text.startswith("kv840-sim: rx ") and len(parts) > 2:
            result.append([stamp, int(parts[2], 16), len(parts) - 2, 0])
        elif text.startswith("kv840-sim: tx ") and result:
            result[-1][3] = len(parts) - 2
    return result


def passes(trans):
    """Runs of consecutive transactions to one address: (address, start, next
    pass's start, wire limit, simulator's floor, requests). The last run, whose
    end is unknown, is left out."""
    runs = []
    for stamp, address, request, answer in trans:
        if not runs or runs[-1][0] != address:
            runs.append([address, stamp, 0.0, 0.0, 0])
        runs[-1][2] += wire_seconds(request, answer)
        runs[-1][3] += wire_seconds(request, answer, gaps=1)
        runs[-1][4] += 1
    return [(a, start, runs[i + 1][1], wire, floor, count)
            for i, (a, start, wire, floor, count) in enumerate(runs[:-1])]


def summary(values):
    values = sorted(values)
    if not values:
        return "none"
    p95 = values[min(len(values) - 1, int(0.95 * len(values)))]
    return (f"mean {1000 * statistics.fmean(values):7.1f} ms, median "
            f"{1000 * statistics.median(values):7.1f} ms, 95th {1000 * p95:7.1f} ms")


def run_bus(args, work, procs):
    devices = args.devices
    sim_args = ["--pty", str(work / "bus"), "--devices", f"1-{devices}",
                "--wire", "9600,8,N,2", "--verbose"]
    # The verbose log is read live from stderr, each line stamped on arrival.
    sim = procs.start([str(args.sim), *sim_args], stdout=subprocess.DEVNULL,
                      stderr=subprocess.PIPE)
    log = BusLog(sim.stderr)
    wait_for(lambda: (work / "bus").exists(), 10, "the simulator made no pseudo-terminal")

    config = work / "kv840d.conf"
    text = ["[link bus]", "type = serial", f"path = {work / 'bus'}", "speed = 9600",
            "data_bits = 8", "parity = none", "stop_bits = 2", ""]
    for address in range(1, devices + 1):
        text += [f"[device relay{address:02d}]", "link = bus", f"address = {address}",
                 "period_s = 60", f"log_file = {work / f'relay{address:02d}.mdb'}", ""]
    config.write_text("\n".join(text))
    service = start_service(procs, args.kv840d, config, work)

    # Identification and the first pass of every device come first: measure
    # the steady rounds after them.
    wait_for(lambda: alive(service, work) or len(log.addresses_seen()) == devices,
             120, f"kv840d did not reach all {devices} devices")
    time.sleep(3)
    start = time.monotonic()
    print(f"measuring {args.seconds} s of polling ...", flush=True)
    time.sleep(args.seconds)
    alive(service, work)
    trans = transactions(log.since(start))
    runs = passes(trans)
    if len({run[0] for run in runs}) < devices:
        raise RunError("not every device was polled in the measured time")

    pass_times = [end - begin for _, begin, end, _, _, _ in runs]
    pass_wire = [run[3] for run in runs]
    pass_floor = [run[4] for run in runs]
    requests = [run[5] for run in runs]
    # A round: from one pass of the first device to its next one.
    first = min(run[0] for run in runs)
    starts = [i for i, run in enumerate(runs) if run[0] == first]
    rounds, rounds_wire = [], []
    for a, b in zip(starts, starts[1:]):
        rounds.append(runs[b][1] - runs[a][1])
        rounds_wire.append(sum(run[3] for run in runs[a:b]))
    # The last request may still be waiting for its answer.
    silent = sum(1 for t in trans[:-1] if t[3] == 0)

    print(f"\n{devices} devices on one 9600 bit/s 8N2 line, {args.seconds} s measured")
    print(f"transactions {len(trans)} ({silent} without answer), passes {len(runs)}, "
          f"rounds {len(rounds)}, requests per pass {statistics.fmean(requests):.2f}")
    print(f"pass time per device    {summary(pass_times)}")
    print(f"  its wire limit        {summary(pass_wire)}")
    print(f"  the simulator's floor {summary(pass_floor)}")
    if rounds:
        print(f"round over all devices  {summary(rounds)}")
        print(f"  its wire limit        {summary(rounds_wire)}")
    measured = sum(pass_times)
    print(f"measured / wire limit: {measured / sum(pass_wire):.3f}; kv840d's own share of "
          f"each pass (beyond the simulator's floor): "
          f"{1000 * (measured - sum(pass_floor)) / len(runs):.1f} ms")
    print("(wire limit: requests and answers at 11 bits a character and 9600 bit/s, each "
          "frame followed by 3.5 characters of silence;\n the simulator paces the request, "
          "its silence and the answer, and leaves the silence after the answer to the master)")
    return 0


# --- A plant behind converters ----------------------------------------------------------------

def proc_cpu_seconds(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the line, 12 and 13 after "(comm)".
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def proc_rss_kib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    raise RunError("no VmRSS")


def slope_per_minute(samples):
    """Least-squares slope of (seconds, KiB) samples, in KiB per minute."""
    xs = [s for s, _ in samples]
    ys = [v for _, v in samples]
    mx, my = statistics.fmean(xs), statistics.fmean(ys)
    den = sum((x - mx) ** 2 for x in xs)
    return 60 * sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / den if den else 0.0


def log_rows(path):
    try:
        with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as db:
            return db.execute("select count(*) from KV840_table").fetchone()[0]
    except sqlite3.Error:
        return 0


def retained_online(port, prefix):
    """The devices whose retained availability is online: what a subscriber
    arriving now learns."""
    try:
        out = subprocess.run(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(port), "-t",
                              f"{prefix}/+/availability", "-v", "-W", "3"],
                             capture_output=True, text=True, timeout=10).stdout
    except (OSError, subprocess.TimeoutExpired):
        return None
    return sum(1 for line in out.splitlines()
               if line.endswith(" online") and "/service/" not in line)


def run_converters(args, work, procs):
    converters, per = args.converters, args.per_converter
    ports = []
    for i in range(converters):
        _, text = start_simulator(
            procs, args.sim,
            ["--tcp", "127.0.0.1:0", "--converter", "--devices", f"1-{per}", "--wire",
             "9600,8,N,2"], work, f"converter{i + 1:02d}")
        match = re.search(r"TCP 127\.0\.0\.1:(\d+)", text)
        if not match:
            raise RunError(f"converter {i + 1} named no port: {text}")
        ports.append(int(match.group(1)))
    broker = start_broker(procs, work)
    prefix = "bench/plant"

    config = work / "kv840d.conf"
    text = []
    for i, port in enumerate(ports, 1):
        text += [f"[link conv{i:02d}]", "type = tcp", "host = 127.0.0.1", f"port = {port}", ""]
        for address in range(1, per + 1):
            name = f"c{i:02d}d{address:02d}"
            text += [f"[device {name}]", f"link = conv{i:02d}", f"address = {address}",
                     f"period_s = {args.period}", f"log_file = {work / (name + '.mdb')}", ""]
    text += ["[mqtt]", "host = 127.0.0.1", f"port = {broker}", f"topic_prefix = {prefix}",
             "client_id = kv840d-bench", ""]
    config.write_text("\n".join(text))
    service = start_service(procs, args.kv840d, config, work)

    print(f"warming up {args.warmup} s ...", flush=True)
    time.sleep(args.warmup)
    alive(service, work)
    total = args.minutes * 60
    interval = min(10.0, max(1.0, total / 60))
    rows_before = sum(log_rows(p) for p in work.glob("*.mdb"))
    t0, cpu0 = time.monotonic(), proc_cpu_seconds(service.pid)
    samples = [(0.0, proc_rss_kib(service.pid))]
    print(f"measuring {args.minutes:g} min, a sample every {interval:g} s ...", flush=True)
    while time.monotonic() - t0 < total:
        time.sleep(min(interval, total - (time.monotonic() - t0)))
        alive(service, work)
        samples.append((time.monotonic() - t0, proc_rss_kib(service.pid)))
    elapsed = time.monotonic() - t0
    cpu = proc_cpu_seconds(service.pid) - cpu0
    rows = sum(log_rows(p) for p in work.glob("*.mdb")) - rows_before
    online = retained_online(broker, prefix)

    share = 100 * cpu / elapsed
    fifth = max(1, len(samples) // 5)
    first = statistics.fmean(v for _, v in samples[:fifth])
    last = statistics.fmean(v for _, v in samples[-fifth:])
    growth = last - first
    slope = slope_per_minute(samples)
    # Flat: what the last fifth holds more than the first stays within 2 % of
    # it and 2 MiB, whatever the length of the run.
    flat = growth <= max(0.0, min(0.02 * first, 2048))
    devices = converters * per

    print(f"\n{devices} devices behind {converters} converters (9600 bit/s lines), "
          f"{elapsed / 60:.1f} min measured")
    print(f"kv840d processor time: {cpu:.2f} s = {share:.2f} % of one core "
          f"(target below 5 %): {'ok' if share < 5 else 'MISSED'}")
    print(f"kv840d memory (VmRSS): {samples[0][1] / 1024:.1f} MiB at the start, "
          f"{samples[-1][1] / 1024:.1f} MiB at the end, "
          f"{max(v for _, v in samples) / 1024:.1f} MiB highest; "
          f"last fifth {growth:+.0f} KiB over the first, slope {slope:+.1f} KiB/min: "
          f"{'flat' if flat else 'GROWING'}")
    expected = devices * elapsed / args.period
    print(f"log rows written meanwhile: {rows} (one per device and period: about "
          f"{expected:.0f})")
    print("devices online on the broker: "
          f"{'unknown (no mosquitto_sub)' if online is None else online} of {devices}")
    if not online and not rows:
        raise RunError("kv840d neither logged nor published anything: it is not polling")
    return 0 if share < 5 and flat else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=Path, default=ROOT / "build",
                        help="the build tree with bin/kv840d and bin/kv840-sim")
    parser.add_argument("--kv840d", type=Path, help="the service program (default: BUILD/bin/kv840d)")
    modes = parser.add_subparsers(dest="mode", required=True)
    bus = modes.add_parser("bus", help="32 devices on one 9600 8N2 line: pass time against the wire limit")
    bus.add_argument("--devices", type=int, default=32, choices=range(2, 248), metavar="N")
    bus.add_argument("--seconds", type=int, default=120, help="measured time (default 120)")
    conv = modes.add_parser("converters",
                            help="100 devices behind 10 converters: processor time and memory")
    conv.add_argument("--minutes", type=float, default=10, help="measured time (default 10)")
    conv.add_argument("--short", action="store_true", help="1 minute after a 10 s warm-up")
    conv.add_argument("--warmup", type=float, default=30, help="seconds before measuring (default 30)")
    conv.add_argument("--period", type=int, default=10, help="logging period of every device (default 10 s)")
    conv.add_argument("--converters", type=int, default=10)
    conv.add_argument("--per-converter", type=int, default=10)
    args = parser.parse_args()
    if getattr(args, "short", False):
        args.minutes, args.warmup = 1, 10
    args.sim = args.build / "bin" / "kv840-sim"
    args.kv840d = args.kv840d or args.build / "bin" / "kv840d"
    for program in (args.sim, args.kv840d):
        if not os.access(program, os.X_OK):
            print(f"kv840d_bench: {program} is missing; build kv840d and kv840-sim", file=sys.stderr)
            return 2

    procs = Processes()
    with tempfile.TemporaryDirectory(prefix="kv840d-bench-") as folder:
        work = Path(folder)
        try:
            return (run_bus if args.mode == "bus" else run_converters)(args, work, procs)
        except RunError as error:
            print(f"kv840d_bench: {error}", file=sys.stderr)
            return 2
        finally:
            procs.stop_all()


if __name__ == "__main__":
    sys.exit(main())
