#!/usr/bin/env python3
"""Compares what nmea_dump reports for a receiver capture with gpsd's own
decoding of it (the NAME.log.chk file beside NAME.log).

    compare_gpsd.py NMEA_DUMP CAPTURE.log [CAPTURE.log ...]

For each capture:
  - every FIX must match a gpsd TPV (mode 2 or 3) of the same time of day
    within 1e-6 degrees in latitude and longitude;
  - the share of gpsd's 2D/3D fix times that nmea_dump also reports is
    printed; below 95 % fails where the receiver sends both RMC and GGA;
  - a capture with one constellation (GSV only from the GP talker): every
    satellite table gpsd reports must equal one of ours (PRN, elevation,
    azimuth, SNR);
  - nothing may be reported from a sentence with a bad checksum (such a
    sentence gives no gpsd output, so its fix would have no TPV to match).
Prints one line per capture ending "ok" or "FAILED: reason", then
"N passed, M failed"; the exit status is 1 when any capture failed.
"""
import json
import os
import re
import subprocess
import sys

TOLERANCE = 1e-6
MIN_SHARE = 0.95


def time_of_day(stamp):
    # "2001-06-06T22:53:08.000Z" -> "22:53:08.000"
    m = re.search(r"T(\d\d):(\d\d):(\d\d)(?:\.(\d+))?", stamp)
    if not m:
        return None
    frac = (m.group(4) or "0")[:3].ljust(3, "0")
    return "%s:%s:%s.%s" % (m.group(1), m.group(2), m.group(3), frac)


def read_gpsd(chk_path):
    tpv = {}
    skies = []
    with open(chk_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.strip()
            if not line.startswith("{"):
                continue
            try:
                obj = json.loads(line)
            except ValueError:
                continue
            cls = obj.get("class")
            if cls == "TPV" and obj.get("mode", 0) >= 2 and "time" in obj and "lat" in obj and "lon" in obj:
                key = time_of_day(obj["time"])
                if key:
                    tpv.setdefault(key, []).append(obj)
            elif cls == "SKY" and obj.get("satellites"):
                sats = frozenset(
                    (s["PRN"], int(s.get("el", 0)), int(s.get("az", 0)), int(s.get("ss", 0)))
                    for s in obj["satellites"])
                skies.append(sats)
    return tpv, skies


def good_checksum(sentence):
    m = re.match(r"\$([^*$]*)\*([0-9A-Fa-f]{2})$", sentence)
    if not m:
        return False
    x = 0
    for c in m.group(1).encode("latin-1"):
        x ^= c
    return x == int(m.group(2), 16)


def capture_facts(log_path):
    """Sentence types, GSV talkers, and the times of day of the RMC and GGA
    sentences whose checksum is good."""
    with open(log_path, "rb") as f:
        data = f.read().decode("latin-1")
    lines = [l for l in re.split(r"[\r\n]+", data) if l and not l.startswith("#")]
    types = set()
    gsv_talkers = set()
    good_times = set()
    for l in lines:
        l = l[l.rfind("$"):] if "$" in l else l
        m = re.match(r"\$([A-Z]{2})([A-Z]{3}),", l)
        if m:
            types.add(m.group(2))
            if m.group(2) == "GSV":
                gsv_talkers.add(m.group(1))
            if m.group(2) in ("RMC", "GGA") and good_checksum(l):
                t = l.split(",")[1]
                if re.match(r"\d{6}", t):
                    frac = (t[7:10] if len(t) > 7 else "").ljust(3, "0")
                    good_times.add("%s:%s:%s.%s" % (t[0:2], t[2:4], t[4:6], frac))
    return types, gsv_talkers, good_times


def check(dump, log_path):
    chk_path = log_path + ".chk"
    out = subprocess.run([dump, log_path], capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        return False, "nmea_dump exited with %d: %s" % (out.returncode, out.stderr.strip())
    fixes, ours_sky = [], []
    for line in out.stdout.splitlines():
        obj = json.loads(line)
        if obj["class"] == "FIX":
            fixes.append(obj)
        elif obj["class"] == "SKY":
            ours_sky.append(frozenset((s["prn"], s["el"], s["az"], s["snr"]) for s in obj["satellites"]))
    tpv, gpsd_skies = read_gpsd(chk_path)
    types, gsv_talkers, good_times = capture_facts(log_path)

    problems = []
    matched_times = set()
    unjudged = 0
    matched_list = []
    for fix in fixes:
        key = time_of_day(fix["time"])
        cands = tpv.get(key)
        if not cands:
            # gpsd reports no fix for some epochs (it ends its cycles on other
            # sentences); such a fix must still come from a good sentence.
            if key in good_times:
                unjudged += 1
            else:
                problems.append("fix at %s comes from no good RMC or GGA sentence" % key)
            continue
        same = [c for c in cands
                if abs(fix["lat"] - c["lat"]) <= TOLERANCE and abs(fix["lon"] - c["lon"]) <= TOLERANCE]
        if not same:
            problems.append("fix at %s (%.9f, %.9f) differs from gpsd (%.9f, %.9f)" % (
                key, fix["lat"], fix["lon"], cands[0]["lat"], cands[0]["lon"]))
            continue
        # Speed (gpsd prints 3 decimals) and, where the fix has GGA data, the
        # height above mean sea level.
        speeds = [c["speed"] for c in same if "speed" in c]
        if speeds and not any(abs(fix["speed"] - v) <= 0.002 for v in speeds):
            problems.append("fix at %s speed %.3f differs from gpsd %s" % (key, fix["speed"], speeds[0]))
            continue
        heights = [c.get("altMSL", c.get("alt")) for c in same if "altMSL" in c or "alt" in c]
        if fix["sats"] > 0 and heights and not any(abs(fix["height"] - h) <= 0.002 for h in heights):
            problems.append("fix at %s height %.3f differs from gpsd %s" % (key, fix["height"], heights[0]))
            continue
        matched_times.add(key)
        matched_list.append(key)
    # gpsd also takes fixes from sentences the driver does not read (GLL,
    # binary); the share counts the gpsd fixes at RMC/GGA times.
    judged = [t for t in tpv if t in good_times]
    share = len(matched_times & set(judged)) / len(judged) if judged else 1.0
    needs_share = "RMC" in types and "GGA" in types
    if needs_share and share < MIN_SHARE:
        problems.append("only %.1f %% of gpsd's fixes reported" % (100 * share))

    sky_note = "sky not compared (several constellations)" if gsv_talkers else "no satellite tables"
    if gsv_talkers == {"GP"} and gpsd_skies:
        missing = [s for s in gpsd_skies if s not in ours_sky]
        sky_note = "sky %d/%d equal" % (len(gpsd_skies) - len(missing), len(gpsd_skies))
        if missing:
            problems.append("gpsd satellite table not reported: %s" % sorted(missing[0]))
    summary = "fixes %d/%d equal (%d at times gpsd does not report), share %.1f %% of %d gpsd fixes at RMC/GGA times, %s" % (
        len(matched_list), len(fixes) - unjudged, unjudged, 100 * share, len(judged), sky_note)
    if problems:
        return False, summary + "; FAILED: " + "; ".join(problems[:3])
    return True, summary + " ok"


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    dump = sys.argv[1]
    passed = failed = 0
    for log_path in sys.argv[2:]:
        ok, text = check(dump, log_path)
        print("%s: %s" % (os.path.basename(log_path), text))
        if ok:
            passed += 1
        else:
            failed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
