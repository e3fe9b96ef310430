#!/usr/bin/env python3
"""The data layer from outside: doc_replay records a real receiver capture
through the Document, and readers we did not write judge what it left.

replay  the track's level 0 holds 32 bytes per accepted fix and its first
        record is the first accepted fix; settings_tmp.ini (read by xmllint)
        holds the last one; settings.ini the defaults; the exported archive
        is read whole by gpsbabel and kmz_tool brings back level 0 unchanged;
        an old ".cvx" track cut short imports its whole records only.
kill    a paced recording killed with SIGKILL leaves consistent track files
        (track_tool check) missing at most one flush interval of fixes.
"""
import argparse
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

FAILS = []


def check(cond, what):
    print(("ok: " if cond else "FAIL: ") + what)
    if not cond:
        FAILS.append(what)


def run(cmd, env=None):
    p = subprocess.run(cmd, capture_output=True, timeout=120, env=env)
    if p.returncode != 0:
        print("command failed:", " ".join(cmd), p.stdout.decode(errors="replace"),
              p.stderr.decode(errors="replace"), file=sys.stderr)
        sys.exit(1)
    return p.stdout.decode("utf-8", errors="replace")


def environment(T):
    env = dict(os.environ)
    env["XDG_DOCUMENTS_DIR"] = os.path.join(T, "docs")
    env["WAYRUNE_REGISTRY"] = os.path.join(T, "registry.reg")
    env["XDG_RUNTIME_DIR"] = T
    return env


def fixes_of(out):
    return [(float(m.group(1)), float(m.group(2))) for m in re.finditer(r"^fix \d+ (\S+) (\S+)", out, re.M)]


def xpath(path, expr):
    return subprocess.run(["xmllint", "--xpath", expr, path], capture_output=True, timeout=60).stdout.decode().strip()


def level0(path):
    data = open(path, "rb").read()
    return [(lat * 360.0 / 2**32, lon * 360.0 / 2**32)
            for lon, lat in (struct.unpack_from("<ii", data, i) for i in range(0, len(data), 32))]


def replay(a, T):
    env = environment(T)
    app = os.path.join(T, "app")
    kmz = os.path.join(T, "t.kmz")
    out = run([a.doc_replay, "--app-path", app, "--nmea", a.capture, "--logging", "on", "--export", kmz, "--save"],
              env)
    fixes = fixes_of(out)
    check(len(fixes) > 100, "%d fixes accepted" % len(fixes))
    check(("accepted=%d points=%d" % (len(fixes), len(fixes))) in out, "every accepted fix was stored")
    track0 = os.path.join(app, "track", "~.0")
    check(os.path.getsize(track0) == 32 * len(fixes), "32 bytes per accepted fix in level 0")
    stored = level0(track0)
    check(abs(stored[0][0] - fixes[0][0]) < 1e-6 and abs(stored[0][1] - fixes[0][1]) < 1e-6,
          "first record is the first accepted fix")
    last = os.path.join(app, "settings_tmp.ini")
    lat = float(xpath(last, "string(/Settings/Last/GPSPoint/@altitude)") or "nan")
    lon = float(xpath(last, "string(/Settings/Last/GPSPoint/@longitude)") or "nan")
    check(abs(lat - fixes[-1][0]) < 1e-6 and abs(lon - fixes[-1][1]) < 1e-6,
          "settings_tmp.ini holds the last accepted fix (%s, %s)" % (lat, lon))
    ini = os.path.join(app, "settings.ini")
    check(xpath(ini, "string(/Settings/Preference/@max_speed)") == "100", "settings.ini max_speed 100")
    check(xpath(ini, "string(/Settings/Dashboard/Tool[@id='Up']/@panel)") == "speedometer",
          "settings.ini dashboard Up = speedometer")

    names = run(["unzip", "-Z1", kmz]).split()
    check("Doc.kml" in names and all("~.%d" % l in names for l in range(10)), "archive lists Doc.kml and ~.0..~.9")
    doc = os.path.join(T, "Doc.kml")
    with open(doc, "wb") as f:
        f.write(subprocess.run(["unzip", "-p", kmz, "Doc.kml"], capture_output=True, timeout=60).stdout)
    gpx = run(["gpsbabel", "-t", "-i", "kml", "-f", doc, "-o", "gpx", "-F", "-"])
    trk = [(float(la), float(lo)) for la, lo in re.findall(r'<trkpt lat="([-\d.]+)" lon="([-\d.]+)"', gpx)]
    check(len(trk) == len(fixes), "gpsbabel reads every track point (%d of %d)" % (len(trk), len(fixes)))
    worst = max((max(abs(p[0] - q[0]), abs(p[1] - q[1])) for p, q in zip(fixes, trk)), default=1)
    check(worst < 1e-6, "gpsbabel's points are the accepted fixes (worst %.2g deg)" % worst)
    back = os.path.join(T, "back")
    os.makedirs(back)
    run([a.kmz_tool, "import", kmz, back])
    check(open(os.path.join(back, "~.0"), "rb").read() == open(track0, "rb").read(),
          "kmz_tool import brings back an identical level 0")

    # The exported archive imported again by the program: the same points.
    out = run([a.doc_replay, "--app-path", os.path.join(T, "app2"), "--nmea", a.empty, "--import", kmz], env)
    check(("points=%d" % len(fixes)) in out, "the archive imports as the current track")

    # An old track cut in its fourth record: three points.
    cvx = os.path.join(T, "old.cvx")
    with open(cvx, "wb") as f:
        f.write(struct.pack("<iiiiid", 0, 0, 0, 0, 0, 0.0)[:20] + struct.pack("<i", 9))
        for i in range(4):
            f.write(struct.pack("<ddd", 0.8 + i * 1e-5, 0.07, 50.0) + b"\0" * 40)
        f.truncate(24 + 3 * 64 + 20)
    out = run([a.doc_replay, "--app-path", os.path.join(T, "app3"), "--nmea", a.empty, "--import", cvx], env)
    check("points=3" in out, "a cut .cvx imports its whole records")
    check(xpath(os.path.join(T, "app3", "settings.ini"), "string(/Settings/Preference/@track)") == cvx,
          "settings.ini names the imported file")


def kill(a, T):
    env = environment(T)
    app = os.path.join(T, "app")
    hz, interval = 40.0, 0.5
    p = subprocess.Popen([a.doc_replay, "--app-path", app, "--nmea", a.capture, "--logging", "on",
                          "--hz", str(hz), "--flush-interval", str(interval)],
                         stdout=subprocess.PIPE, env=env)
    printed = 0
    deadline = time.time() + 60
    while printed < 60 and time.time() < deadline:
        line = p.stdout.readline()
        if not line:
            break
        if line.startswith(b"fix "):
            printed += 1
    p.send_signal(signal.SIGKILL)
    rest = p.stdout.read()
    p.wait()
    printed += sum(1 for l in rest.splitlines() if l.startswith(b"fix "))
    check(p.returncode == -signal.SIGKILL, "doc_replay was killed while recording")
    out = subprocess.run([a.track_tool, "check", os.path.join(app, "track", "~")], capture_output=True,
                         timeout=60).stdout.decode()
    check(out.startswith("ok"), "track files consistent after the kill: " + out.strip())
    stored = os.path.getsize(os.path.join(app, "track", "~.0")) // 32
    lost = printed - stored
    check(stored <= printed and lost <= hz * interval + 2,
          "%d of %d fixes on disk: at most one flush interval lost" % (stored, printed))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("what", choices=["replay", "kill"])
    ap.add_argument("--doc-replay", required=True)
    ap.add_argument("--kmz-tool", required=True)
    ap.add_argument("--track-tool", required=True)
    ap.add_argument("--data", required=True)
    a = ap.parse_args()
    for tool in ("unzip", "xmllint", "gpsbabel"):
        if shutil.which(tool) is None:
            print("FAIL: %s is not installed (scripts/install-deps)" % tool)
            return 1
    a.capture = os.path.join(a.data, "nmea", "telit-he910.log")
    T = tempfile.mkdtemp(prefix="wr-doc-replay-")
    try:
        a.empty = os.path.join(T, "empty.nmea")
        open(a.empty, "w").close()
        (replay if a.what == "replay" else kill)(a, T)
    finally:
        shutil.rmtree(T, ignore_errors=True)
    print("%d passed, %d failed" % (0 if FAILS else 1, 1 if FAILS else 0))
    return 1 if FAILS else 0


if __name__ == "__main__":
    sys.exit(main())
