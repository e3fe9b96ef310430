#!/usr/bin/env python3
"""What a kill costs a recording on a slow disk: track_tool records fixes fed
live on its standard input (a receiver at --hz, driving north), flushing every
--interval seconds, every sync of a level file made --sync-delay seconds
slower; it is killed with SIGKILL at each of the --kill-at moments (seconds
after the first fix, one recorder each, all at once). Prints, per kill, the
fixes sent and on disk, and the loss window: the age, at the kill, of the
oldest fix lost (the driver and the filter hold the last two fixes back, so
0.5 s at 4 Hz is the least), and whether the check passed.
  bench/track_kill_loss.py [--track-tool PATH] [--hz 1] [--interval 10]
                           [--sync-delay 0.8] [--kill-at 21,23,25,27,29,31]
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time


def sentence(body):
    x = 0
    for c in body.encode():
        x ^= c
    return f"${body}*{x:02X}\r\n"


def epoch(k, hz):
    cs = round(k * 100.0 / hz)
    hh, mm, ss, hs = 10 + cs // 360000 % 10, cs // 6000 % 60, cs // 100 % 60, cs % 100
    minutes = (20.0 * k / hz) / 1852.0
    t = f"{hh:02d}{mm:02d}{ss:02d}.{hs:02d}"
    lat = f"60{minutes:09.6f}"
    return (sentence(f"GPRMC,{t},A,{lat},N,02400.000000,E,38.877,0.0,150524,,") +
            sentence(f"GPGGA,{t},{lat},N,02400.000000,E,1,08,0.9,25.0,M,0.0,M,,"))


def points_on_disk(name):
    try:
        return os.path.getsize(name + ".0") // 32
    except OSError:
        return 0


def one_kill(tool, folder, hz, interval, delay, kill_at, out):
    name = os.path.join(folder, f"~{kill_at}")
    rec = subprocess.Popen([tool, "record", "--from-nmea", "-", name, "--flush-interval", str(interval),
                            "--sync-delay", str(delay)], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    while not os.path.exists(name + ".0"):
        time.sleep(0.01)
    start = time.monotonic()
    sent = 0
    while True:
        due = start + sent / hz
        if due - start > kill_at:
            break
        time.sleep(max(0.0, due - time.monotonic()))
        rec.stdin.write(epoch(sent, hz).encode())
        rec.stdin.flush()
        sent += 1
    time.sleep(max(0.0, start + kill_at - time.monotonic()))
    rec.send_signal(signal.SIGKILL)
    rec.wait()
    on_disk = points_on_disk(name)
    check = subprocess.run([tool, "check", name], capture_output=True, text=True)
    # Fix k was sent at k / hz; the oldest fix lost is the first not on disk.
    window = kill_at - on_disk / hz
    out.append((kill_at, sent, on_disk, window, check.returncode == 0))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--track-tool", default=os.path.join(here, "..", "build", "tools", "track_tool", "track_tool"))
    ap.add_argument("--hz", type=float, default=1.0)
    ap.add_argument("--interval", type=float, default=10.0)
    ap.add_argument("--sync-delay", type=float, default=0.8)
    ap.add_argument("--kill-at", default="21,23,25,27,29,31")
    a = ap.parse_args()
    kills = [float(k) for k in a.kill_at.split(",")]
    results = []
    with tempfile.TemporaryDirectory() as folder:
        threads = [threading.Thread(target=one_kill, args=(a.track_tool, folder, a.hz, a.interval, a.sync_delay, k,
                                                           results)) for k in kills]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    print(f"{a.hz:g} Hz, flush every {a.interval:g} s, {a.sync_delay:g} s a sync")
    print(" kill at   sent  on disk  loss window  check")
    for kill_at, sent, on_disk, window, ok in sorted(results):
        print(f"{kill_at:7.1f} s {sent:6d} {on_disk:8d} {window:10.1f} s  {'ok' if ok else 'BAD'}")
    print(f"largest loss window: {max(r[3] for r in results):.1f} s")
    return 0 if all(r[4] for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
