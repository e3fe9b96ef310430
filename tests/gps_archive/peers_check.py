#!/usr/bin/env python3
"""Round trip of a recorded track through KMZ, judged by outside readers.

A capture is recorded into a track (driver, filter, track files), exported
with three marks, checked with unzip/zipinfo, validated against the KML 2.1
schema (only the known departures of our format may show), read back by
gpsbabel, imported again (level 0 byte-identical, levels rebuilt), and the
marks listed back. The exporting process runs from a read-only folder, and no
stray Doc.kml may appear anywhere.
"""
import argparse
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

FAILS = []


def check(cond, what):
    print(("ok: " if cond else "FAIL: ") + what)
    if not cond:
        FAILS.append(what)


def run(cmd, cwd=None, ok_codes=(0,)):
    p = subprocess.run(cmd, cwd=cwd, capture_output=True, timeout=120)
    if p.returncode not in ok_codes:
        print("command failed:", " ".join(cmd), p.stderr.decode(errors="replace"), file=sys.stderr)
        sys.exit(1)
    return p.stdout.decode("utf-8", errors="replace"), p.stderr.decode("utf-8", errors="replace")


# Errors the schema may report for our Placemarks: "description" comes before
# "name", the Icon carries the palette cell (x, y, w, h) and an Icon of an icon
# outside the table is empty. Anything else is a fault.
ALLOWED = [
    re.compile(r"Element '\{http://earth\.google\.com/kml/2\.1\}name': This element is not expected"),
    re.compile(r"Element '\{http://earth\.google\.com/kml/2\.1\}[xywh]': This element is not expected"),
    re.compile(r"Element '\{http://earth\.google\.com/kml/2\.1\}Icon': Missing child element\(s\)\. "
               r"Expected is \( \{http://earth\.google\.com/kml/2\.1\}href \)"),
]


def schema_errors(xsd, path):
    p = subprocess.run(["xmllint", "--huge", "--noout", "--schema", xsd, path], capture_output=True, timeout=120)
    lines = [l for l in p.stderr.decode(errors="replace").splitlines()
             if "validity error" in l or "parser error" in l or "error" in l.lower() and "validates" not in l]
    return [l for l in lines if not l.endswith("fails to validate")]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--track-tool", required=True)
    ap.add_argument("--kmz-tool", required=True)
    ap.add_argument("--data", required=True)
    a = ap.parse_args()
    for tool in ("unzip", "zipinfo", "xmllint", "gpsbabel", "cmp"):
        if shutil.which(tool) is None:
            print("skipped: %s is not installed" % tool)
            return 0
    capture = os.path.join(a.data, "nmea", "telit-he910.log")
    xsd = os.path.join(a.data, "kml", "kml21.xsd")
    T = tempfile.mkdtemp(prefix="wr-peers-")
    try:
        os.makedirs(os.path.join(T, "t"))
        p = subprocess.run([a.track_tool, "record", "--from-nmea", capture, os.path.join(T, "t", "~")],
                           capture_output=True, timeout=120)
        if p.returncode != 0 and b"not available" in p.stderr:
            print("skipped: this build cannot record from NMEA")
            return 0
        check(p.returncode == 0, "track recorded from %s" % os.path.basename(capture))
        out, _ = run([a.track_tool, "check", os.path.join(T, "t", "~")])
        check(out.strip().startswith("ok: 10 levels, sizes whole, indexes valid, levels == rebuild"),
              "recorded track checks: " + out.strip())
        dump, _ = run([a.track_tool, "dump", os.path.join(T, "t", "~")])
        points = [tuple(map(float, l.split()[1:3])) for l in dump.splitlines()]
        check(len(points) > 50, "%d points recorded" % len(points))

        # The exporter runs from a read-only "program folder".
        app = os.path.join(T, "app")
        os.makedirs(app)
        os.chmod(app, stat.S_IRUSR | stat.S_IXUSR | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
        kmz = os.path.join(T, "out.kmz")
        marks = [("Oak", "a tree", "tree", 50.8402, 4.3471),
                 ("Caf\u00e9 & <bar> \u00fc", "\"q\" > x", "coffee", 50.85, 4.35),
                 ("Ctl\x01name", "bell\x07", "", -33.5, -70.25)]
        args = [a.kmz_tool, "export", os.path.join(T, "t", "~"), kmz]
        for m in marks:
            args += ["--mark", "%s|%s|%s|%f|%f" % m]
        run(args, cwd=app)
        os.chmod(app, stat.S_IRWXU)
        stray = [os.path.join(d, f) for d, _, fs in os.walk(T) for f in fs if f == "Doc.kml"]
        check(not stray, "no Doc.kml outside the archive " + repr(stray))

        out, _ = run(["unzip", "-t", kmz])
        check("No errors detected" in out, "unzip -t")
        out, _ = run(["zipinfo", "-1", kmz])
        check(out.split() == ["~.%d" % i for i in range(10)] + ["Doc.kml"], "entries " + " ".join(out.split()))
        out, _ = run(["zipinfo", "-v", kmz])
        check(out.count("compression method:                             deflated") == 11, "every entry deflated")
        check("no comment" in out and "1980 Jan 0" not in out, "entry comments and real dates")
        p = subprocess.run(["unzip", "-p", kmz, "~.0"], capture_output=True, timeout=60)
        with open(os.path.join(T, "t", "~.0"), "rb") as f:
            check(p.stdout == f.read(), "archived level 0 is byte-identical")

        p = subprocess.run(["unzip", "-p", kmz, "Doc.kml"], capture_output=True, timeout=60)
        doc = os.path.join(T, "d.kml")
        with open(doc, "wb") as f:
            f.write(p.stdout)
        # libxml2 stops checking a Placemark at its first error, so look
        # again with name and description swapped to see the Icon departures.
        text = p.stdout.decode("utf-8")
        swapped = re.sub(r"(<description>.*?</description>)(\s*)(<name>.*?</name>)", r"\3\2\1", text, flags=re.S)
        doc2 = os.path.join(T, "d2.kml")
        with open(doc2, "w", encoding="utf-8") as f:
            f.write(swapped)
        for path in (doc, doc2):
            errs = schema_errors(xsd, path)
            unknown = [e for e in errs if not any(r.search(e) for r in ALLOWED)]
            check(not unknown, "schema: only known deviations in %s %s" % (os.path.basename(path), unknown[:3]))
        errs2 = " ".join(schema_errors(xsd, doc2))
        check("}x'" in errs2 and "href" in errs2, "the Icon departures are the ones expected")

        out, _ = run(["gpsbabel", "-w", "-i", "kml", "-f", doc, "-o", "unicsv", "-F", "-"])
        rows = [r for r in out.splitlines()[1:] if r.strip()]
        check(len(rows) == 3, "gpsbabel reads 3 waypoints")
        for row, m in zip(rows, marks):
            name = m[0].replace("\x01", "")
            check(name.replace('"', '""') in row, "waypoint name %r" % name)
            nums = re.findall(r"-?\d+\.\d+", row)
            check(abs(float(nums[0]) - m[3]) < 5e-7 and abs(float(nums[1]) - m[4]) < 5e-7, "waypoint position %r" % name)
        out, _ = run(["gpsbabel", "-t", "-i", "kml", "-f", doc, "-o", "gpx", "-F", "-"])
        trk = [(float(b), float(a)) for a, b in re.findall(r'<trkpt lat="([-\d.]+)" lon="([-\d.]+)"', out)]
        check(len(trk) == len(points), "gpsbabel reads every track point (%d of %d)" % (len(trk), len(points)))
        worst = max((max(abs(p[0] - q[1]), abs(p[1] - q[0])) for p, q in zip(points, trk)), default=1)
        check(worst < 6e-7, "track points within 6e-7 deg (worst %.2g)" % worst)

        os.makedirs(os.path.join(T, "t2"))
        run([a.kmz_tool, "import", kmz, os.path.join(T, "t2")])
        p = subprocess.run(["cmp", os.path.join(T, "t2", "~.0"), os.path.join(T, "t", "~.0")], timeout=60)
        check(p.returncode == 0, "imported level 0 is identical")
        out, _ = run([a.track_tool, "check", os.path.join(T, "t2", "~")])
        check(out.startswith("ok:"), "imported track checks: " + out.strip())
        out, _ = run([a.kmz_tool, "marks", kmz])
        listed = [l.split("\t") for l in out.splitlines()]
        check([l[0] for l in listed] == [m[0].replace("\x01", "") for m in marks], "marks read back by name")
        check([l[1] for l in listed] == [m[2] for m in marks], "marks read back with their icons (tree stays tree)")

        # A track of marks alone (no point recorded yet) exports too: the
        # archive holds the mark and no line, so no reader makes up a track
        # point, and it imports again.
        os.makedirs(os.path.join(T, "e"))
        for level in range(10):
            open(os.path.join(T, "e", "~.%d" % level), "wb").close()
        empty_kmz = os.path.join(T, "marks_alone.kmz")
        run([a.kmz_tool, "export", os.path.join(T, "e", "~"), empty_kmz, "--mark", "Camp|a tent|tent|47.3|8.5"])
        out, _ = run(["unzip", "-t", empty_kmz])
        check("No errors detected" in out, "unzip -t, a track of marks alone")
        p = subprocess.run(["unzip", "-p", empty_kmz, "Doc.kml"], capture_output=True, timeout=60)
        empty_doc = os.path.join(T, "e.kml")
        with open(empty_doc, "wb") as f:
            f.write(p.stdout)
        errs = schema_errors(xsd, empty_doc)
        unknown = [e for e in errs if not any(r.search(e) for r in ALLOWED)]
        check(not unknown, "schema: only known deviations for a track of marks alone %s" % unknown[:3])
        out, err = run(["gpsbabel", "-i", "kml", "-f", empty_doc, "-o", "gpx", "-F", "-"])
        check(re.findall(r'<wpt lat="([-\d.]+)" lon="([-\d.]+)"', out) == [("47.300000000", "8.500000000")]
              and "<name>Camp</name>" in out, "gpsbabel reads the one mark of a track of marks alone")
        check("<trkpt" not in out and "<rtept" not in out, "gpsbabel finds no track point in a track of marks alone")
        check(not err.strip(), "gpsbabel reads a track of marks alone without a word: %r" % err.strip())
        os.makedirs(os.path.join(T, "e2"))
        out, _ = run([a.kmz_tool, "import", empty_kmz, os.path.join(T, "e2")])
        check("0 points, 1 marks" in out, "a track of marks alone imports: " + out.strip())
        out, _ = run([a.kmz_tool, "marks", empty_kmz])
        check([l.split("\t")[0] for l in out.splitlines()] == ["Camp"], "its mark read back")
    finally:
        for d, dirs, _ in os.walk(T):
            for x in dirs:
                os.chmod(os.path.join(d, x), stat.S_IRWXU)
        shutil.rmtree(T, ignore_errors=True)
    print("%d failed" % len(FAILS))
    return 1 if FAILS else 0


if __name__ == "__main__":
    sys.exit(main())
