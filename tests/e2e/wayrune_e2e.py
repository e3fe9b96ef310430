#!/usr/bin/env python3
"""End-to-end runs of the staged Wayrune, each in a private program folder,
registry store and runtime folder, headless with a script.

  wayrune_e2e.py --stage DIR --tools DIR --source DIR --data DIR CASE

Cases:
  first_view     the demo map's box and the first view fitted to it at 480 x 640
  first_view_no_saved_view  the map of the settings, no settings_tmp.ini: the
                 start shows it as the first view of the map newly opened
  restart_keeps_view  the run script twice: the second start keeps the view
                 and follow setting the first ended with
  main_road      a replayed receiver on a pseudo-terminal, the track resumed,
                 100 fixes, then "Wayrune close" from a second process; the
                 log, the track files, settings_tmp.ini and the shot are checked
  track_menu     export, the save question, background load/unload, import
  save_question  "Yes" to the save question with a cancelled file question or
                 an unwritable saved path keeps the track and shows a notice;
                 a failed export does too and keeps the track path setting
  map_marks      long-press marks of a track never saved survive a restart and
                 go into its export; the destination survives opening it
  subfolder_plugin  a plug-in of a sub-folder of plugins/ stays chosen over a restart
  gps_scan       GPS settings scan the offered ports and find the replayed
                 receiver; OK hands its driver over and the port is stored
  dialogs        About, the marks dialogs, skin, language and measure switches
  map_handover   a map path from a second start opens in the running program;
                 one with a command line over the hand-over's limit is refused
  close_alone    "Wayrune close" with nothing running: exit 0 at once, no
                 start-up line written
  close_then_start  "Wayrune close" and a start together, 20 times: each
                 start meets the closed copy as it ends, waits and runs
  shared_cache_folder  without XDG_RUNTIME_DIR, a cache folder inside a folder
                 other users may write: the start runs without the
                 single-instance rule and says why
  long_socket_path  a runtime folder whose socket path is longer than a Unix
                 socket takes: the rule holds, close reaches the running copy
  signal         SIGTERM, SIGINT and SIGHUP end a recording program as "close" does
  kill_1hz       a recording at 1 fix a second killed with SIGKILL after 4, 13
                 and 24 s: at most 10 s of fixes lost, the track files consistent
  kill_20hz      the same at 20 fixes a second
  missing_qzr    without plugins/qzr.so: the message, exit 0, no log
  invalid_qzr    qzr configured but not loadable: the empty plug-in with a log line
  both_invalid   neither default plug-in loads: the fatal report (status 70)
  gps_silence    a replayed receiver that stops sending falls back to none and
                 comes back when it sends again
  damaged_skin   a chosen skin that no longer loads: the start runs on the
                 shipped skin, logs it once, settings.ini still names the
                 chosen one; with the shipped skin damaged too, the fatal
                 report (status 70) names the chosen skin
  gps_lost_in_form  the receiver lost while GPS settings is open, then OK: the
                 light shows the fallen-back driver handed back
"""
import argparse
import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET
import zlib

ARGS = None


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def limit(seconds):
    """A time limit in seconds for this build: sanitizer builds run several
    times slower, and --time-scale says how much."""
    return seconds * ARGS.time_scale


def scaled_caps(script):
    """The script with the caps of its real-time waits (wait-fixes N S,
    wait-visible NAME S, serve S) grown for this build: a cap only bounds a
    wait that ends on an event, so a slower build gets more of it."""
    def grow(match):
        return "%s%d" % (match.group(1), int(math.ceil(limit(float(match.group(2))))))
    return re.sub(r"^((?:wait-fixes \S+|wait-visible \S+|serve) )(\d+(?:\.\d+)?)\s*$", grow, script, flags=re.M)


def tail(text, size=3000):
    text = text or ""
    return text if len(text) <= size else "..." + text[-size:]


class Running:
    """A started process whose standard output and error are read as they
    come, so that a wait that runs out says what it waited for and shows what
    the process (and its log) had written by then, instead of hanging or
    throwing it away. It runs in a session of its own, so that ending it on a
    time-out takes its children (a run script's replay) too."""

    def __init__(self, cmd, name, log=None, **popen):
        import queue
        import threading
        self.name = name
        self.log = log  # a function giving the log text so far, or None
        self.p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                  start_new_session=True, **popen)
        self.pid = self.p.pid
        self.lines = queue.Queue()
        self._out, self._err = [], []

        def read_out():
            for line in self.p.stdout:
                self._out.append(line)
                self.lines.put(line)
            self.lines.put(None)

        def read_err():
            for chunk in iter(lambda: self.p.stderr.read(4096), ""):
                self._err.append(chunk)

        self._readers = [threading.Thread(target=read_out, daemon=True), threading.Thread(target=read_err, daemon=True)]
        for t in self._readers:
            t.start()

    @property
    def out(self):
        return "".join(self._out)

    @property
    def err(self):
        return "".join(self._err)

    @property
    def returncode(self):
        return self.p.returncode

    def poll(self):
        return self.p.poll()

    def send_signal(self, sig):
        self.p.send_signal(sig)

    def report(self, message):
        """message, then what the process wrote so far."""
        text = "%s\n--- %s: status %s\n--- its standard output:\n%s\n--- its standard error:\n%s" % (
            message, self.name, self.p.poll(), tail(self.out), tail(self.err))
        if self.log is not None:
            try:
                text += "\n--- its log:\n%s" % tail(self.log())
            except Exception as e:  # the log is a help here, never a new failure
                text += "\n--- its log could not be read: %s" % e
        return text

    def fail(self, message):
        self.stop()
        fail(self.report(message))

    def line(self, seconds, waiting_for):
        """The next line of standard output; fails (saying what it waited
        for) when none comes within the limit or the output ends first."""
        import queue
        try:
            line = self.lines.get(timeout=limit(seconds))
        except queue.Empty:
            self.fail("%s: no line within %g s while waiting for %s" % (self.name, limit(seconds), waiting_for))
        if line is None:
            self.p.wait()
            self.fail("%s: its output ended while waiting for %s" % (self.name, waiting_for))
        return line

    def wait(self, seconds, waiting_for):
        """Waits for the end of the process; its exit status. Fails, saying
        what it waited for, when it runs past the limit."""
        try:
            self.p.wait(timeout=limit(seconds))
        except subprocess.TimeoutExpired:
            self.fail("%s did not end within %g s while waiting for %s" % (self.name, limit(seconds), waiting_for))
        for t in self._readers:
            t.join(timeout=limit(10))
        return self.p.returncode

    def stop(self):
        """Ends the process and its session now, if still running."""
        if self.p.poll() is None:
            try:
                os.killpg(self.p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.p.wait()
        for t in self._readers:
            t.join(timeout=5)


# ---- a private installation --------------------------------------------------

class Install:
    """A copy of the staged program folder with its own registry store."""

    def __init__(self, root):
        self.root = root
        self.app = os.path.join(root, "app")
        shutil.copytree(ARGS.stage, self.app, symlinks=True,
                        ignore=shutil.ignore_patterns("settings.ini", "settings_tmp.ini", "track", "track_bkgr",
                                                      "Wayrune.txt"))
        self.registry = os.path.join(root, "registry.reg")
        self.env = dict(os.environ)
        runtime = os.path.join(root, "runtime")
        os.makedirs(runtime, mode=0o700)
        os.makedirs(os.path.join(root, "docs"))
        self.env.update({"WAYRUNE_REGISTRY": self.registry, "XDG_RUNTIME_DIR": runtime, "HOME": root,
                         "XDG_DOCUMENTS_DIR": os.path.join(root, "docs"), "XDG_CONFIG_HOME": root,
                         "XDG_CACHE_HOME": root, "WAYRUNE_GPS_PORTS": "/dev/null/none"})
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.write_registry()

    def write_registry(self, port=None):
        text = "Windows Registry Editor Version 5.00\r\n\r\n"
        text += '[HKEY_CURRENT_USER\\Software\\Telka]\r\n"Log"=dword:00000001\r\n\r\n'
        if port:
            text += '[HKEY_CURRENT_USER\\Software\\Telka\\GPS]\r\n"port"="%s"\r\n"baudrate"=dword:000012c0\r\n' % port
        with open(self.registry, "w", newline="") as f:
            f.write(text)

    def forget_port(self):
        """Once its replay has stopped, the terminal it named may be handed to
        another test's replay running beside this one: later runs of this
        program must not read (and lock) that one."""
        with open(self.registry, newline="") as f:
            text = f.read()
        with open(self.registry, "w", newline="") as f:
            f.write(re.sub(r'"port"="[^"]*"', '"port"=""', text))

    def exe(self):
        return os.path.join(self.app, "Wayrune")

    def path(self, *parts):
        return os.path.join(self.app, *parts)

    def start(self, args, script=None, cwd=None, name="Wayrune"):
        cmd = [self.exe()]
        if script is not None:
            script_path = os.path.join(self.root, "script.txt")
            with open(script_path, "w") as f:
                f.write(scaled_caps(script))
            cmd += ["--backend", "headless", "--fonts", "test", "--script", script_path]
        return Running(cmd + args, ("%s %s" % (name, " ".join(args))).strip(), log=self.log_text_or_none, env=self.env,
                       cwd=cwd)

    def run(self, args, script=None, timeout=30, cwd=None, waiting_for="its script to end"):
        p = self.start(args, script, cwd)
        code = p.wait(timeout, waiting_for)
        return code, p.out, p.err

    def log_text_or_none(self):
        path = self.path("Wayrune.txt")
        if not os.path.exists(path):
            return "(no log)"
        return open(path, "rb").read()[2:].decode("utf-16-le", errors="replace")

    def log_text(self):
        path = self.path("Wayrune.txt")
        if not os.path.exists(path):
            return None
        data = open(path, "rb").read()
        check(data[:2] == b"\xff\xfe", "the log starts with the UTF-16LE byte-order mark")
        return data[2:].decode("utf-16-le")


def start_replay(install, fixes_hz=None, loop=False):
    """nmea_replay of a real capture moved onto the demo map; its terminal.
    With loop the capture starts again at its end, so a program that starts
    slowly (a sanitizer build on a busy machine) still hears fixes. Without a
    rate named, 50 fixes a second, slowed as much as the build is slow: a
    sanitizer build on a busy machine handles fewer, and a queue it never
    empties holds back the script's steps."""
    if fixes_hz is None:
        fixes_hz = max(2, int(round(50 / ARGS.time_scale)))
    capture = os.path.join(ARGS.data, "nmea", "telit-he910.log")
    moved = os.path.join(install.root, "drive.nmea")
    subprocess.run([sys.executable, os.path.join(ARGS.source, "scripts", "nmea-onto-map"), capture, "-o", moved,
                    "--step", "10"], check=True)
    replay = Running([os.path.join(ARGS.tools, "nmea_replay", "nmea_replay"), moved, "--hz", str(fixes_hz)] +
                     (["--loop"] if loop else []), "nmea_replay")
    port = replay.line(30, "nmea_replay to name its terminal").strip()
    check(port.startswith("/dev/"), "nmea_replay names its terminal (got %r)" % port)
    return replay, port


def checked_track(base):
    """The level-0 record count of the track at base, once track_tool found
    its files consistent."""
    result = subprocess.run([os.path.join(ARGS.tools, "track_tool", "track_tool"), "check", base],
                            capture_output=True, text=True)
    check(result.returncode == 0, "track_tool finds %s consistent: %s %s" % (base, result.stdout, result.stderr))
    return os.path.getsize(base + ".0") // 32


def stop(process):
    process.stop()


# ---- PNG pictures (8-bit RGB or RGBA, not interlaced) ----------------------------

def read_png(path):
    data = open(path, "rb").read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "%s is a PNG file" % path)
    pos, idat, width, height, kind = 8, b"", 0, 0, 0
    while pos < len(data):
        length, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if tag == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            check(depth == 8 and kind in (2, 6) and interlace == 0, "a plain 8-bit RGB(A) PNG")
        elif tag == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = 3 if kind == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return rows


def colour_count(rows, colour, tolerance=0):
    return sum(1 for row in rows for px in row if all(abs(px[i] - colour[i]) <= tolerance for i in range(3)))


# ---- the cases ---------------------------------------------------------------------

STARTUP_LINES = ["* DOC '", "* GPS '", "* PROPERTIES '", "* FORM '", "WinMain cmd_line = '"]


def startup_values(log):
    """The elapsed values of the start-up lines, in order; fails when one is missing."""
    values, pos = [], 0
    for line in STARTUP_LINES:
        at = log.find(line, pos)
        check(at >= 0, "the log holds %r after the lines before it" % line)
        if line.startswith("WinMain"):
            marker = "time_launch = '"
            at = log.find(marker, at)
            check(at >= 0, "the WinMain line gives time_launch")
            at += len(marker)
        else:
            at += len(line)
        end = log.find("'", at)
        values.append(int(log[at:end]))
        pos = end
    return values


def case_main_road(tmp):
    install = Install(tmp)
    # Looped: the program reads fixes from the moment it opens the port, so
    # how many of the capture's 224 are left once the script starts counting
    # depends on how fast the machine is.
    replay, port = start_replay(install, loop=True)
    install.write_registry(port)
    map_path = install.path("maps", "demo.qzr")
    shot = os.path.join(tmp, "shot.png")
    before = os.path.join(tmp, "before.png")
    script = "\n".join([
        "wait 100",
        "command mitTrackResume",
        "command mitView",
        "shot " + before,
        "wait-fixes 100 60",
        "command mitFollow",
        "zoom-in 5",
        "shot " + shot,
        "print",
        "serve 120",
    ]) + "\n"
    first = install.start([map_path], script)
    try:
        line = first.line(90, "the print after 100 fixes")
        if not line.startswith("fixes "):
            first.fail("the program reports its fixes after the shot (got %r)" % line)
        fixes = int(line.split()[1])
        check(fixes >= 100, "100 fixes were heard (%d)" % fixes)
        started = time.monotonic()
        code, _, err = install.run(["close"], timeout=10, waiting_for="the hand-over of close")
        check(code == 0, "the second start with close exits 0 (%d, %s)" % (code, err))
        first.wait(10, "the end of the program after close")
        took = time.monotonic() - started
    finally:
        stop(first)
        stop(replay)
    check(first.returncode == 0, first.report("the first instance exits 0 after close"))
    check(took < limit(5.0), "close ended the first instance within %g s (%.1f s)" % (limit(5.0), took))

    log = install.log_text()
    check(log is not None, "the log file was written")
    values = startup_values(log)
    check(values == sorted(values), "the start-up times never go down: %s" % values)
    check(log.count("WinMain cmd_line = '") == 1, "the second start wrote no start-up line")
    check("FormMain::on_other_instance_started = 'close'" in log, "the hand-over of close is logged:\n%s" % tail(log))

    base = install.path("track", "~")
    check(os.path.exists(base + ".0"), "the track's level-0 file exists")
    records = checked_track(base)
    check(records >= 90, "the track holds the fixes (%d records)" % records)
    dump = subprocess.run([os.path.join(ARGS.tools, "track_tool", "track_tool"), "dump", base, "--level", "0"],
                          capture_output=True, text=True, check=True)
    last = [l for l in dump.stdout.splitlines() if l.strip()][-1]

    root = ET.parse(install.path("settings_tmp.ini")).getroot()
    point = root.find("Last/GPSPoint")
    check(point is not None, "settings_tmp.ini holds the last position")
    lat, lon = float(point.get("altitude")), float(point.get("longitude"))
    numbers = [float(w) for w in last.replace(",", " ").split() if is_number(w)]
    check(any(abs(v - lat) < 1e-6 for v in numbers) and any(abs(v - lon) < 1e-6 for v in numbers),
          "the last position %f %f is the track's last fix (%s)" % (lat, lon, last))

    keep = os.environ.get("WR_E2E_SHOTS")
    if keep:
        shutil.copy(before, os.path.join(keep, "e2e-before.png"))
        shutil.copy(shot, os.path.join(keep, "e2e-after.png"))
    check_shot(before, shot)
    print("main_road: %d fixes, %d track records, close took %.2f s, start-up %s ms" % (fixes, records, took, values))


def is_number(word):
    try:
        float(word)
        return True
    except ValueError:
        return False


# The current track's colour in the default skin ("Track" of the map control).
TRACK_COLOUR = (200, 30, 30)


def check_shot(before_path, after_path):
    """After the fixes, with follow on and the view zoomed in: the track in its
    colour, which the map before the fixes did not have, the position arrow
    (blue) at the middle of the map view where follow put it, over a drawn map."""
    before, after = read_png(before_path), read_png(after_path)
    height, width = len(after), len(after[0])
    track_after = colour_count(after, TRACK_COLOUR, 3)
    track_before = colour_count(before, TRACK_COLOUR, 3)
    # The map's places have pins of about that colour, the whole town shows
    # before the fixes: the track adds its own.
    check(track_after >= track_before + 150,
          "the track is drawn (%d pixels of its colour, %d before the fixes)" % (track_after, track_before))
    cx, cy = width // 2, height // 2
    arrow = sum(1 for y in range(cy - 30, cy + 30) for x in range(cx - 25, cx + 25)
                if after[y][x][2] > 140 and after[y][x][0] < 90 and after[y][x][2] > after[y][x][1] + 40)
    check(arrow >= 40, "the position arrow is at the middle of the map view (%d blue pixels)" % arrow)
    colours = {}
    for row in after:
        for px in row:
            colours[px] = colours.get(px, 0) + 1
    check(len(colours) > 20, "the map is drawn under them (%d colours)" % len(colours))


def run_to_end(install, script, replay=None, forget_port=True):
    """Runs the program on a script that ends it (the replay stopped after,
    and its port taken out of the registry store unless forget_port is
    false); its standard output and error once it ended with 0."""
    try:
        code, out, err = install.run([], script, timeout=60)
    finally:
        if replay is not None:
            stop(replay)
            if forget_port:
                install.forget_port()
    check(code == 0, "the run ends with 0 (%d, %s)" % (code, err))
    return out, err


def print_lines(out):
    return [l for l in out.splitlines() if l.startswith("fixes ")]


def case_track_menu(tmp):
    """The track commands through the menu's ids, their file dialogs and the
    save question: export to a typed name, a dismissed question keeps the
    track, background load and unload, "Yes" exports before a new track,
    import of the archive."""
    import zipfile
    install = Install(tmp)
    replay, port = start_replay(install)
    install.write_registry(port)
    docs = os.path.join(tmp, "docs")
    script = "\n".join([
        "wait 100",
        "command mitTrackResume",
        "wait-fixes 40 60",
        "command mitTrackPause",
        "print",                                      # 1: points, logging off
        "command mitTrackExport",
        "filedialog %s/trip" % docs,                   # no extension typed: .kmz added
        "wait 100",
        "wait-quiet 0.5",                             # the replay has ended
        "command mitTrackNew",
        "close",                                      # the question closed without an answer
        "wait 100",
        "print",                                      # 2: the track is kept
        "command mitTrackBackgroundLoad",
        "filedialog %s/trip.kmz" % docs,
        "wait 200",
        "print",                                      # 3: background yes
        "command mitTrackBackgroundUnLoad",
        "print",                                      # 4: background no
        "command mitTrackNew",
        "tap-control btnYes",                         # saved to the exported file again, then new
        "wait 200",
        "print",                                      # 5: empty, logging on
        "command mitTrackImport",                     # an empty track: no question
        "filedialog %s/trip.kmz" % docs,
        "wait 300",
        "print",                                      # 6: points
        "command mitExit",
    ]) + "\n"
    out, err = run_to_end(install, script, replay)
    lines = print_lines(out)
    check(len(lines) == 6, "every print ran (%r)" % out)
    expect = [("track points", "logging off"), ("track points", "logging off"), ("background yes",),
              ("background no",), ("track empty", "logging on"), ("track points",)]
    for i, (line, words) in enumerate(zip(lines, expect)):
        for w in words:
            check(w in line, "print %d says %r (%r)" % (i + 1, w, line))
    archive = os.path.join(docs, "trip.kmz")
    check(os.path.exists(archive), "the export wrote the typed name with .kmz added")
    with zipfile.ZipFile(archive) as z:
        names = z.namelist()
        check("Doc.kml" in names, "the archive holds Doc.kml (%s)" % names)
        levels = [n for n in names if n[-2:] in [".%d" % d for d in range(10)]]
        check(any(n.endswith(".0") for n in levels), "the archive holds the level files (%s)" % names)
        ET.fromstring(z.read("Doc.kml"))
        level0 = [n for n in levels if n.endswith(".0")][0]
        exported = z.getinfo(level0).file_size // 32
    check(exported >= 40, "the archive holds the recording (%d points)" % exported)
    check(checked_track(install.path("track", "~")) == exported, "the import brought the recording back whole")


def recorded_then(install, steps, replay):
    """Records 40 fixes, pauses and prints, then runs steps (script lines)
    and exits; the print lines."""
    script = "\n".join(["wait 100", "command mitTrackResume", "wait-fixes 40 60", "command mitTrackPause", "print"] +
                       steps + ["command mitExit"]) + "\n"
    out, err = run_to_end(install, script, replay)
    return print_lines(out)


def case_save_question(tmp):
    """"Yes" to the save question followed by a cancelled file question, or by
    an archive that cannot be written to the saved path, keeps the recording
    and tells so in a notice; a failed "Save track as..." says so too and
    leaves the track path setting as it was."""
    # No track path yet: "Yes" asks for a file, and the question is cancelled.
    first = os.path.join(tmp, "cancelled")
    os.makedirs(first)
    install = Install(first)
    replay, port = start_replay(install, loop=True)
    install.write_registry(port)
    lines = recorded_then(install, [
        "command mitTrackNew",
        "tap-control btnYes",
        "filedialog cancel",
        "wait 100",
        "print",                                      # 2: the notice
        "tap-control btnOk",
        "wait 100",
        "print",                                      # 3: back in the program, the track as it was
    ], replay)
    check(len(lines) == 3, "every print ran (%r)" % lines)
    recorded = print_value(lines[0], "records")
    check(recorded >= 40, "the track was recorded (%r)" % lines[0])
    check(lines[1].endswith(" form MessageOk"), "a notice shows after the cancelled file question (%r)" % lines[1])
    check(" form " not in lines[2] and print_value(lines[2], "records") == recorded,
          "the recording is untouched after the notice (%r)" % lines[2])
    check(checked_track(install.path("track", "~")) == recorded, "the track files hold the whole recording")
    log = install.log_text()
    check("load track path=''" not in log.split("WinMain cmd_line")[1], "no new track was made")

    # A saved track path that cannot be written: "Yes" fails, and so does a
    # "Save track as..." to another such path.
    second = os.path.join(tmp, "unwritable")
    os.makedirs(second)
    install = Install(second)
    saved = "/dev/null/trips/saved.kmz"
    with open(install.path("settings.ini"), "w") as f:
        f.write('<?xml version="1.0"?>\n<Settings><Preference track="%s"/></Settings>\n' % saved)
    replay, port = start_replay(install, loop=True)
    install.write_registry(port)
    lines = recorded_then(install, [
        "command mitTrackNew",
        "tap-control btnYes",                         # written to the saved path, which fails
        "wait 100",
        "print",                                      # 2: the notice
        "tap-control btnOk",
        "wait 100",
        "print",                                      # 3: the track as it was
        "command mitTrackExport",
        "filedialog /dev/null/other/trip.kmz",
        "wait 100",
        "print",                                      # 4: the notice
        "tap-control btnOk",
        "command mitTrackExport",
        "filedialog cancel",                          # a plain cancel: no notice
        "wait 100",
        "print",                                      # 5
    ], replay)
    check(len(lines) == 5, "every print ran (%r)" % lines)
    recorded = print_value(lines[0], "records")
    check(lines[1].endswith(" form MessageOk"), "a failed save shows a notice (%r)" % lines[1])
    check(" form " not in lines[2] and print_value(lines[2], "records") == recorded and "track points" in lines[2],
          "the recording is untouched after the failed save (%r)" % lines[2])
    check(lines[3].endswith(" form MessageOk"), "a failed export shows a notice (%r)" % lines[3])
    check(" form " not in lines[4], "a cancelled export shows none (%r)" % lines[4])
    check(checked_track(install.path("track", "~")) == recorded, "the track files hold the whole recording")
    root = ET.parse(install.path("settings.ini")).getroot()
    check(root.find("Preference").get("track") == saved, "the track path setting is unchanged (%r)" %
          root.find("Preference").get("track"))
    print("save_question: %d records kept" % recorded)


def placemarks(archive):
    """The names of the placemarks with a point in the archive's Doc.kml."""
    import zipfile
    with zipfile.ZipFile(archive) as z:
        root = ET.fromstring(z.read("Doc.kml"))
    names = []
    for p in root.iter():
        if p.tag.endswith("Placemark") and any(c.tag.endswith("Point") for c in p):
            names += [c.text for c in p if c.tag.endswith("name")]
    return names


def case_map_marks(tmp):
    """Marks made on the map with a long press while recording a track never
    saved are there after a restart and go into the export; a destination
    made so survives opening the archive that holds it; a new track after
    "No" takes the track's marks away."""
    install = Install(tmp)
    # The map stays where it is while fixes come, so a second press finds
    # the mark the first one made.
    with open(install.path("settings.ini"), "w") as f:
        f.write('<?xml version="1.0"?>\n<Settings><Preference follow="false"/></Settings>\n')
    replay, port = start_replay(install, loop=True)
    install.write_registry(port)
    docs = os.path.join(tmp, "docs")
    new_mark_at = lambda x, y: ["hold %d %d" % (x, y), "wait 100", "tap-control btnOk", "wait 100"]
    destination_at = lambda x, y: ["hold %d %d" % (x, y), "wait 100", 'menu "Go here"', "wait 100"]
    out, err = run_to_end(install, "\n".join(
        ["wait 100", "command mitTrackResume", "command mitView", "wait-fixes 20 60"] +
        new_mark_at(120, 150) + destination_at(120, 150) + ["print", "command mitExit"]) + "\n",
        replay)
    lines = print_lines(out)
    check(len(lines) == 1 and " marks 1 " in lines[0] and " destination yes" in lines[0] and "track points" in lines[0],
          "a long press made a mark of the recording, and its menu the destination (%r)" % lines)

    # Restarted: the mark is back. A second one made now, the destination,
    # exported with the track; the archive opened as the current track.
    out, err = run_to_end(install, "\n".join(
        ["wait 100", "print", "command mitView"] + new_mark_at(70, 100) + destination_at(70, 100) +
        ["command mitTrackExport", "filedialog %s/trip.kmz" % docs, "wait 200",
         "command mitTrackImport", "tap-control btnNo", "filedialog %s/trip.kmz" % docs, "wait 300", "print",
         "command mitTrackNew", "tap-control btnNo", "wait 100", "print", "command mitExit"]) + "\n")
    lines = print_lines(out)
    check(len(lines) == 3, "every print ran (%r)" % out)
    check(" marks 1 " in lines[0] and " destination yes" in lines[0],
          "the mark and the destination are back after a restart (%r)" % lines[0])
    check(sorted(placemarks(os.path.join(docs, "trip.kmz"))) == ["New mark", "New mark"],
          "both marks went into the export (%r)" % placemarks(os.path.join(docs, "trip.kmz")))
    check(" marks 2 " in lines[1] and " destination yes" in lines[1],
          "opening the archive keeps its marks and the destination (%r)" % lines[1])
    check(" marks 0 " in lines[2] and " destination no" in lines[2] and "track empty" in lines[2],
          "a new track after No takes the marks away (%r)" % lines[2])

    out, err = run_to_end(install, "wait 100\nprint\ncommand mitExit\n")
    lines = print_lines(out)
    check(len(lines) == 1 and " marks 0 " in lines[0], "and they stay away after a restart (%r)" % lines)


def sanitized(exe):
    """Whether the program was built with AddressSanitizer or ThreadSanitizer
    (their shadow memory makes an address-space limit meaningless)."""
    with open(exe, "rb") as f:
        image = f.read()
    return b"__asan_init" in image or b"__tsan_init" in image


def case_hostile_marks(tmp):
    """Marks files of texts as long as a text may be (16 MiB): 16 such marks
    (525 KB), which once ended every start with std::bad_alloc, are refused
    and kept aside, and the program starts; one such mark (33 KB) is read and
    can be chosen as the destination. Each run in 384 MiB of address space."""
    import resource
    for count, kept in ((16, False), (1, True)):
        install = Install(os.path.join(tmp, "m%d" % count))
        marks = os.path.join(install.root, "docs", "marks.kmz")
        subprocess.run([sys.executable, os.path.join(ARGS.source, "tests", "support", "marks_kmz.py"), marks,
                        "--marks", str(count), "--text", str(16 << 20)], check=True, stdout=subprocess.DEVNULL)
        with open(marks, "rb") as f:
            original = f.read()
        check(len(original) < count * 34 * 1024, "the file is small (%d bytes)" % len(original))
        room = None if sanitized(install.exe()) else 384 << 20
        script = os.path.join(install.root, "script.txt")
        with open(script, "w") as f:
            f.write("wait 100\nprint\ncommand mitPushpinsChooseDirection\nwait 100\ntap-control btnOk\nwait 100\n"
                    "print\ncommand mitExit\n")
        p = subprocess.run([install.exe(), "--backend", "headless", "--fonts", "test", "--script", script],
                           env=install.env, capture_output=True, text=True, timeout=limit(120),
                           preexec_fn=(lambda: resource.setrlimit(resource.RLIMIT_AS, (room, room))) if room else None)
        check(p.returncode == 0, "%d marks: the program starts and ends with 0 (%d, %s)" % (count, p.returncode,
                                                                                           p.stderr[-500:]))
        lines = print_lines(p.stdout)
        check(len(lines) == 2, "every print ran (%r)" % p.stdout[-500:])
        if kept:
            check(" marks 1 " in lines[0] and " destination yes" in lines[1],
                  "the mark is read and becomes the destination (%r)" % lines)
            check(not os.path.exists(marks + ".bad"), "the file is not set aside")
            with open(marks, "rb") as f:
                check(f.read() == original, "the file is left as it was")
        else:
            check(" marks 0 " in lines[0] and " destination no" in lines[1], "no mark is read (%r)" % lines)
            with open(marks + ".bad", "rb") as f:
                check(f.read() == original, "the file is kept aside byte for byte")
            check("its marks hold more than 67108864 bytes of text" in install.log_text(), "the refusal is logged")


def case_subfolder_plugin(tmp):
    """A map plug-in found in a sub-folder of plugins/ and chosen from its menu
    entry is still the current one after a restart."""
    install = Install(tmp)
    os.makedirs(install.path("plugins", "extra"))
    shutil.copy(install.path("plugins", "none.so"), install.path("plugins", "extra", "blank.so"))
    out, err = run_to_end(install, "wait 100\ncommand \"mitMap2 0\"\nwait 100\nprint\ncommand mitExit\n")
    lines = print_lines(out)
    check(len(lines) == 1 and " plugin 2 " in lines[0], "the sub-folder's plug-in became current (%r)" % lines)
    check(ET.parse(install.path("settings.ini")).getroot().find("Preference").get("map").endswith(
        "plugins/extra/blank.so"), "the map plug-in setting names it")
    out, err = run_to_end(install, "wait 100\nprint\ncommand mitExit\n")
    lines = print_lines(out)
    check(len(lines) == 1 and " plugin 2 " in lines[0], "it is current after a restart (%r)" % lines)


def case_gps_scan(tmp):
    """GPS settings with no port stored: the scan finds the replayed receiver
    among the ports offered (a missing one first), OK hands its driver to the
    program, the fixes arrive and the port is stored for the next start."""
    install = Install(tmp)
    replay, port = start_replay(install, fixes_hz=10, loop=True)
    install.env["WAYRUNE_GPS_PORTS"] = "/dev/null/none:" + port
    script = "\n".join([
        "wait 100",
        "command mitSettingsGPS",
        "wait 100",
        "tap-control btnScan",
        "wait 100",
        "wait-visible btnScan 60",                     # real time: the scan reads the terminal until it ends
        "tap-control btnOk",
        "wait 100",
        "command mitTrackResume",
        "wait-fixes 20 60",
        "print",
        "command mitExit",
    ]) + "\n"
    out, err = run_to_end(install, script, replay, forget_port=False)
    lines = print_lines(out)
    check(len(lines) == 1, "the program went on to the end (%r, %s)" % (out, err))
    fixes = int(lines[0].split()[1])
    check(fixes >= 20, "the found receiver's fixes arrived (%d)" % fixes)
    registry = open(install.registry, encoding="utf-8", errors="replace").read()
    check('"port"="%s"' % port in registry, "the found port is stored (%r)" % registry)
    print("gps_scan: %d fixes from %s" % (fixes, port))


def case_dialogs(tmp):
    """The program's forms open from the menu's ids and close again, skin and
    language switches reload: every form exists in the default skins (a
    missing one would end the program through the fatal report, status 70)."""
    install = Install(tmp)
    about = os.path.join(tmp, "about.png")
    script = "\n".join([
        "wait 100",
        "command mitAbout",
        "wait 100",
        "shot " + about,
        "tap-control btnClose",
        "wait 100",
        "command mitPushpinsManager",
        "wait 100",
        "close",
        "wait 100",
        "command mitPushpinsChooseDirection",
        "wait 100",
        "close",
        "wait 100",
        "command mitSkinDefault.skin",
        "command mitLanguageEnglish.lng",
        "command mitMeasureSYSTEM_NAUTICAL",
        "wait 100",
        "print",
        "command mitExit",
    ]) + "\n"
    out, err = run_to_end(install, script)
    check(len(print_lines(out)) == 1, "the program went on to the end (%r)" % out)
    root = ET.parse(install.path("settings.ini")).getroot()
    preference = root.find("Preference")
    check(preference is not None and preference.get("measure") == "SYSTEM_NAUTICAL",
          "the measurement system is saved")
    check(root.find("Appearance").get("skin").endswith("skins/Default.skin"), "the skin is saved")
    colours = set(px for row in read_png(about) for px in row)
    check(len(colours) > 10, "the About form was drawn (%d colours)" % len(colours))


def case_map_handover(tmp):
    """A second start with a map path (relative to its own folder) while the
    empty plug-in is current: the running program opens it in qzr."""
    install = Install(tmp)
    first = install.start([], "wait 100\nprint\nserve 120\n")
    try:
        line = first.line(60, "the first print")
        check(" plugin 0 " in line, "the program starts on the empty plug-in (%r)" % line)
        code, _, err = install.run(["maps/demo.qzr"], cwd=install.app, waiting_for="the hand-over of the map path")
        check(code == 0, "the second start hands the path over and ends with 0 (%d, %s)" % (code, err))
        # A command line over the hand-over's 1 MiB (five words, each within
        # the system's limit for one): refused, and the start ends.
        code, out, err = install.run(["x" * 110000] * 5, waiting_for="the refusal of an oversized start")
        check(code == 1 and "the command line is longer than a running copy takes" in err,
              "an oversized second start is refused and ends with 1 (%d, %s)" % (code, err[-300:]))
        check(out == "", "the refused start ran nothing (%r)" % out[-300:])
        code, _, err = install.run(["close"], waiting_for="the hand-over of close")
        check(code == 0, "close is handed over (%d, %s)" % (code, err))
        first.wait(10, "the end of the program after close")
    finally:
        stop(first)
    check(first.returncode == 0, first.report("the program ends with 0"))
    absolute = install.path("maps", "demo.qzr")
    log = install.log_text()
    at = log.find("FormMain::on_other_instance_started = '%s'" % absolute)
    check(at >= 0, "the map path arrived as an absolute path")
    check(log.count("WinMain cmd_line = '") == 1, "one start wrote its log: the refused one never ran")
    check(log.find("LOAD NEW MAP", at) > at, "the new map is fitted into the view")
    check('"path"="%s"' % absolute in open(install.registry).read(), "the registry value names the map")
    root = ET.parse(install.path("settings.ini")).getroot()
    check(root.find("Preference").get("map").endswith("plugins/qzr.so"), "the map plug-in setting names qzr")


def print_view(line):
    """(scale, follow) of a print line."""
    words = line.split()
    return float(words[words.index("view") + 3]), words[words.index("follow") + 1]


# The demo map's colours: its blocks, streets and the text of its labels.
BLOCK_COLOUR = (222, 210, 198)
STREET_COLOUR = (150, 150, 150)


def case_first_view(tmp):
    """The demo map opened on a 480 x 640 screen: its box is a few km wide,
    the first view fitted to it is at most 10 m/px, and it shows the town's
    blocks and streets with their labels apart (no blot of piled-up text)."""
    install = Install(tmp)
    shot = os.path.join(tmp, "first.png")
    script = "\n".join(["wait 100", "command mitView", "wait 100", "shot " + shot, "print", "command mitExit"]) + "\n"
    code, out, err = install.run(["--device", "pocketpc:vga", install.path("maps", "demo.qzr")], script)
    check(code == 0, "the run ends with 0 (%d, %s)" % (code, err))
    lines = print_lines(out)
    check(len(lines) == 1, "one print line (%r)" % out)
    scale, follow = print_view(lines[0])
    check(scale <= 10, "the first view is at most 10 m/px (%g)" % scale)
    check(follow == "off", "a map newly opened is shown whole, follow off (%s)" % follow)
    log = install.log_text()
    at = log.find("bounded box = ")
    check(at >= 0, "the map's box is logged")
    a, b, c, d = (float(w) for w in log[at + len("bounded box = "):log.find("\n", at)].replace(",", " ")
                  .replace("-", " ").split())
    mid = math.radians((b + d) / 2)
    width_km = abs(c - a) * 111.32 * math.cos(mid)
    height_km = abs(d - b) * 111.32
    check(width_km <= 5 and height_km <= 6, "the box is a few km (%.1f x %.1f km)" % (width_km, height_km))
    rows = read_png(shot)
    map_rows = rows[60:580]  # below the title bar, above the soft keys
    area = len(map_rows) * len(map_rows[0])
    blocks = colour_count(map_rows, BLOCK_COLOUR, 2)
    streets = colour_count(map_rows, STREET_COLOUR, 2)
    dark = sum(1 for row in map_rows for px in row if max(px) < 60)
    check(blocks > area * 0.15, "the town's blocks fill the view (%d of %d pixels)" % (blocks, area))
    check(streets > area * 0.03, "its streets are drawn (%d pixels)" % streets)
    check(dark < area * 0.04, "the labels do not pile up into a blot (%d dark pixels of %d)" % (dark, area))
    keep = os.environ.get("WR_E2E_SHOTS")
    if keep:
        shutil.copy(shot, os.path.join(keep, "e2e-first-view.png"))
    print("first_view: %g m/px, box %.1f x %.1f km, blocks %d%%, dark %.1f%%" %
          (scale, width_km, height_km, 100 * blocks // area, 100.0 * dark / area))


def case_first_view_no_saved_view(tmp):
    """A start with a map in the settings and the registry but no saved view
    (settings_tmp.ini removed, as after an install that kept the settings)
    shows the map as it is shown when it is newly opened: the same view, the
    same screen, follow off."""
    install = Install(tmp)
    runs = []
    for n, args in enumerate(([install.path("maps", "demo.qzr")], [])):
        shot = os.path.join(tmp, "start%d.png" % n)
        script = "\n".join(["wait 100", "command mitView", "wait 100", "shot " + shot, "print",
                             "command mitExit"]) + "\n"
        if os.path.exists(install.path("settings_tmp.ini")):
            os.remove(install.path("settings_tmp.ini"))
        code, out, err = install.run(["--device", "pocketpc:vga"] + args, script)
        check(code == 0, "run %d ends with 0 (%d, %s)" % (n, code, err))
        lines = print_lines(out)
        check(len(lines) == 1, "one print line (%r)" % out)
        words = lines[0].split()
        at = words.index("view")
        runs.append((words[words.index("plugin") + 1], words[at + 1:at + 4], print_view(lines[0])[1], read_png(shot)))
    (plugin, view, follow, pixels), second = runs
    check(plugin == "1" and follow == "off", "the new map is shown in qzr with follow off (%s %s)" % (plugin, follow))
    check(second[:3] == runs[0][:3], "the start without a saved view shows the same view: %s, not %s" %
          (second[:3], runs[0][:3]))
    check(second[3] == pixels, "and the same screen")
    check("WinMain cmd_line = ''" in install.log_text(), "the second start was given no map")
    print("first_view_no_saved_view: view %s follow %s" % (" ".join(view), follow))


def run_script_env(tmp):
    """The environment of scripts/run-wayrune on folders of the test's own,
    with no display and the script's own screen."""
    runtime = os.path.join(tmp, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    env.pop("WAYRUNE_DEVICE", None)  # the script's own screen, 480 x 640
    env.update({"RUN_WAYRUNE_STAGE": ARGS.stage, "RUN_WAYRUNE_TOOLS": ARGS.tools,
                "RUN_WAYRUNE_FOLDER": os.path.join(tmp, "run"), "RUN_WAYRUNE_SHOTS": os.path.join(tmp, "shots"),
                "XDG_RUNTIME_DIR": runtime, "HOME": tmp, "XDG_CONFIG_HOME": tmp, "XDG_CACHE_HOME": tmp,
                "WAYRUNE_GPS_PORTS": "/dev/null/none",
                # Fewer fixes a second for a slower build, so that the program
                # is not kept busy with fixes all the time.
                "RUN_WAYRUNE_HZ": str(max(2, int(round(20 / ARGS.time_scale))))})
    return env


def run_script_log(tmp):
    path = os.path.join(tmp, "run", "Wayrune.txt")
    if not os.path.exists(path):
        return "(no log)"
    return open(path, "rb").read()[2:].decode("utf-16-le", errors="replace")


def run_script_running(env, name, tmp, args=("--headless",)):
    """scripts/run-wayrune started with env (in a session of its own, so that
    a run cut short takes its replayed receiver with it)."""
    return Running([os.path.join(ARGS.source, "scripts", "run-wayrune")] + list(args), name,
                   log=lambda: run_script_log(tmp), env=env)


def case_restart_keeps_view(tmp):
    """./run.sh twice in a row (its run script, headless, on its own screen of
    480 x 640 and on folders of the test's own): the first start opens the
    demo map fitted into the view at 10 m/px or finer, the second is not given
    the map and starts with the scale and the follow setting the first ended
    with."""
    env = run_script_env(tmp)
    views = []
    for run in (1, 2):
        p = run_script_running(env, "run %d of the run script" % run, tmp)
        p.wait(200, "the end of its headless script")
        out = p.out
        check(p.returncode == 0, p.report("run %d ends with 0" % run))
        lines = print_lines(out)
        check(len(lines) == 2, p.report("run %d prints at its start and its end" % run))
        views.append([print_view(line) for line in lines])
    (first_start, first_end), (second_start, _) = views
    check("the map, view and follow setting of the last run are kept" in p.out,
          p.report("the second run hands the program no map"))
    check(first_start[0] <= 10 and first_start[1] == "off",
          "the first start shows the new map whole, at most 10 m/px, follow off (%s)" % (first_start,))
    check(first_end[1] == "on" and first_end[0] < first_start[0],
          "the first run ends following, zoomed in (%s)" % (first_end,))
    check(second_start == first_end, "the second start keeps the first's end: %s, not %s" % (second_start, first_end))
    log = run_script_log(tmp)
    check("WinMain cmd_line = ''" in log, "the second start was given no map: its log's start-up lines %r, the log "
          "ends with\n%s" % ([l for l in log.splitlines() if "WinMain" in l or l.startswith("*")], tail(log)))
    print("restart_keeps_view: %g m/px follow %s, kept" % first_end)


def wait_for_text(read, text, seconds, what, running=None):
    """Waits until read() holds text (a file the program writes); fails,
    saying what it waited for, when the limit passes first."""
    deadline = time.monotonic() + limit(seconds)
    while True:
        got = read() or ""
        if text in got:
            return got
        if time.monotonic() > deadline:
            message = "no %r within %g s while waiting for %s" % (text, limit(seconds), what)
            if running is not None:
                running.fail(message)
            fail(message + "\n--- so far:\n" + tail(got))
        time.sleep(0.05)


def case_second_run_script(tmp):
    """A second run of the run script while the first one's Wayrune runs in
    its window: the second leaves the program folder and its registry store
    alone (the running program's receiver port stays), tells that Wayrune is
    already running, hands its start over to it as a second Wayrune does,
    and ends; the first goes on until closed."""
    env = run_script_env(tmp)
    # A window on SDL's dummy video driver: no display is needed. (The
    # AddressSanitizer build is told which system libraries keep memory to
    # the end.)
    env.update({"DISPLAY": ":wayrune-e2e-none", "SDL_VIDEODRIVER": "dummy",
                "LSAN_OPTIONS": "suppressions=" + os.path.join(ARGS.source, "tests", "e2e", "sdl_leaks.supp")})
    first = run_script_running(env, "the first run of the run script", tmp, args=())
    try:
        line = first.line(120, "the first run to start Wayrune in its window")
        while "Wayrune in a window" not in line:
            line = first.line(120, "the first run to start Wayrune in its window")
        log = lambda: run_script_log(tmp)
        wait_for_text(log, "WinMain cmd_line", 120, "the first Wayrune to be up", first)
        registry = os.path.join(tmp, "run", "registry.reg")
        port = re.findall(r'"port"="([^"]*)"', open(registry).read())
        check(len(port) == 1 and port[0].startswith("/dev/"), "the first run named its replayed receiver's port (%r)"
              % port)
        second = run_script_running(env, "the second run of the run script", tmp, args=())
        code = second.wait(60, "the second run to hand over and end")
        check(code == 0, second.report("the second run ends with 0"))
        check("already running" in second.out, second.report("the second run says that Wayrune is already running"))
        check("replayed receiver" not in second.out, second.report("the second run started no receiver of its own"))
        check(re.findall(r'"port"="([^"]*)"', open(registry).read()) == port,
              "the second run left the running program's port in the registry store (%r)" % open(registry).read())
        wait_for_text(log, "FormMain::on_other_instance_started = ''", 60, "the hand-over of the second start",
                      first)
        check(first.poll() is None, first.report("the first Wayrune still runs"))
        closing = run_script_running(env, "run-wayrune close", tmp, args=("close",))
        check(closing.wait(60, "the hand-over of close") == 0, closing.report("close ends with 0"))
        code = first.wait(60, "the first run to end after close")
        check(code == 0, first.report("the first run ends with 0 after close"))
    finally:
        stop(first)
    print("second_run_script: the store kept, the start handed over")


def case_slow_replay(tmp):
    """The run script with a replayed receiver that is slow to start (longer
    than the script used to wait for its terminal) and deaf to TERM (as when
    the script's TERM reaches it before it became nmea_replay): the run ends
    with 0 and takes the replay with it."""
    tools = os.path.join(tmp, "tools")
    os.makedirs(os.path.join(tools, "nmea_replay"))
    os.symlink(os.path.join(ARGS.tools, "track_tool"), os.path.join(tools, "track_tool"))
    pid_file = os.path.join(tmp, "replay.pid")
    wrapper = os.path.join(tools, "nmea_replay", "nmea_replay")
    with open(wrapper, "w") as f:
        f.write("#!/bin/sh\necho $$ > '%s'\ntrap '' TERM\nsleep 6\nexec '%s' \"$@\"\n" %
                (pid_file, os.path.join(ARGS.tools, "nmea_replay", "nmea_replay")))
    os.chmod(wrapper, 0o755)
    env = run_script_env(tmp)
    env["RUN_WAYRUNE_TOOLS"] = tools
    p = run_script_running(env, "the run script", tmp)
    code = p.wait(180, "the end of its headless script")
    check(code == 0, p.report("the run ends with 0 with a replay slow to start"))
    check(len(print_lines(p.out)) == 2, p.report("the run printed at its start and its end"))
    pid = int(open(pid_file).read())
    try:
        os.kill(pid, 0)
        alive = True
    except ProcessLookupError:
        alive = False
    check(not alive, "the replay that ignored TERM was ended with the run (pid %d)" % pid)


def case_no_display(tmp):
    """Wayrune with no display and no script (or asked for the headless
    backend with no script) says there is no display and how to run headless,
    and ends with a status that is not 0, writing no log; --help prints the
    usage and ends with 0."""
    install = Install(tmp)  # no DISPLAY, no WAYLAND_DISPLAY
    for args in ([], ["--backend", "headless"]):
        code, out, err = install.run(args, timeout=10, waiting_for="a start with nothing to show to end")
        check(code != 0, "Wayrune %s ends with a status that is not 0 (%d, %r)" % (" ".join(args), code, err))
        check("--script" in err, "it says how to run headless (%r)" % err)
        check(install.log_text() is None, "nothing was logged")
    check("no display" in install.run([], timeout=10)[2], "it says there is no display")
    code, out, err = install.run(["--help"], timeout=10, waiting_for="--help to end")
    check(code == 0 and out.startswith("usage: Wayrune") and "--backend" in out, "--help prints the usage (%r)" % out)
    # The start that was refused held nothing: a start with a script runs.
    code, out, err = install.run([], "wait 100\nprint\ncommand mitExit\n", waiting_for="a start after the refusals")
    check(code == 0 and len(print_lines(out)) == 1, "a later start runs (%d, %r)" % (code, err))


def recording_ended_by(tmp, what, after_print="", act=None):
    """A recording of a replayed receiver that prints after 40 fixes, then is
    ended by what follows the print in its script (after_print) or by
    act(program): it ends with status 0 and its recording reached the disk.
    The install."""
    install = Install(tmp)
    replay, port = start_replay(install, loop=True)
    install.write_registry(port)
    script = "wait 100\ncommand mitTrackResume\nwait-fixes 40 60\nprint\n%sserve 120\n" % after_print
    first = install.start([], script)
    try:
        line = first.line(120, "the print after 40 fixes")
        if not line.startswith("fixes "):
            first.fail("the program reports its fixes (got %r)" % line)
        if act is not None:
            act(first)
        first.wait(30, "the end of the program after %s" % what)
    finally:
        stop(first)
        stop(replay)
    check(first.returncode == 0, first.report("%s ends the program with status 0" % what))
    records = checked_track(install.path("track", "~"))
    check(records >= print_value(line, "records"),
          "the recording reached the disk after %s (%d records, %r)" % (what, records, line))
    return install


def case_window_close(tmp):
    """The desktop window's close button ends a recording program as a
    second start's close does: status 0, the recording on disk, the settings
    saved. (The device's own close request, WM_CLOSE to a form, is not this.)"""
    install = recording_ended_by(tmp, "the window's close button", after_print="window-close\n")
    check("WinMain window closed: closing" in install.log_text(), "the close request is logged")
    check(os.path.exists(install.path("settings_tmp.ini")), "the last position and view were saved")


def case_close_alone(tmp):
    install = Install(tmp)
    started = time.monotonic()
    code, out, err = install.run(["close"], timeout=10, waiting_for="close with nothing running to end")
    took = time.monotonic() - started
    check(code == 0, "close with nothing running exits 0 (%d, %s)" % (code, err))
    check(took < limit(3.0), "and at once (%.1f s)" % took)
    log = install.log_text() or ""
    for line in STARTUP_LINES:
        check(line not in log, "no start-up line %r" % line)
    check(not os.path.exists(install.path("settings.ini")), "nothing was built (no settings.ini)")


def wait_until(condition, seconds, what):
    """Waits, at most the scaled limit, until condition() holds; fails
    saying what it waited for."""
    give_up = time.monotonic() + limit(seconds)
    while not condition():
        if time.monotonic() > give_up:
            fail("no %s within %g s" % (what, limit(seconds)))
        time.sleep(0.002)


def queued_at(socket_path):
    """Whether a connection waits in the queue of the socket listening at
    socket_path (listed under its path in /proc/net/unix beside it)."""
    with open("/proc/net/unix") as f:
        return sum(1 for line in f if line.rstrip("\n").endswith(" " + socket_path)) >= 2


def waits_for_a_lock(pid):
    """Whether process pid waits for a lock another process holds."""
    with open("/proc/locks") as f:
        return any(" -> " in line and line.split()[5] == str(pid) for line in f)


def case_close_then_start(tmp):
    """"Wayrune close" and a start together, twenty times over. The close
    comes first; the start waits for the lock that the close holds while it
    hands over, and so asks the running copy just as that copy is ending
    (once it was refused one time in ten, or handed to the window that was
    going away). To meet that moment every time, the running copy is stopped
    until the close's request and the start both wait for it. The start
    waits for the closed copy's end and runs as the one instance, serving
    until the next round's close; every closed copy ends with 0."""
    install = Install(tmp)
    socket_path = os.path.join(install.root, "runtime", "wayrune", "SkinnerClass_Wayrune.sock")
    script = "wait 100\nprint\nserve 120\n"
    running = install.start([], script, name="Wayrune (start 0)")
    try:
        line = running.line(60, "the first start's print")
        check(line.startswith("fixes "), running.report("the first start runs (%r)" % line))
        for n in range(1, 21):
            os.kill(running.pid, signal.SIGSTOP)
            closing = install.start(["close"], name="Wayrune close (round %d)" % n)
            started = None
            try:
                wait_until(lambda: queued_at(socket_path), 30, "close's request at the running copy, round %d" % n)
                started = install.start([], script, name="Wayrune (start %d)" % n)
                wait_until(lambda: waits_for_a_lock(started.pid), 30, "start %d waiting behind the close" % n)
                os.kill(running.pid, signal.SIGCONT)
                check(closing.wait(30, "close, round %d" % n) == 0,
                      closing.report("close is handed over, round %d" % n))
                line = started.line(60, "start %d to run after the close" % n)
                check(line.startswith("fixes "), started.report("start %d runs (%r)" % (n, line)))
                check(running.wait(30, "the copy closed in round %d to end" % n) == 0,
                      running.report("the copy closed in round %d ends with 0" % n))
            except BaseException:
                stop(closing)
                if started is not None:
                    stop(started)
                raise
            running = started
        code, _, err = install.run(["close"], timeout=30, waiting_for="the last close")
        check(code == 0, "the last close is handed over (%d, %s)" % (code, err))
        check(running.wait(30, "the last copy to end") == 0, running.report("the last copy ends with 0"))
    finally:
        if running.poll() is None:
            os.kill(running.pid, signal.SIGCONT)
        stop(running)


def case_shared_cache_folder(tmp):
    """Without XDG_RUNTIME_DIR the lock and the channel live below the cache
    folder. One inside a folder other users may write (not sticky) is not
    private: another user could move the lock away, or put their own socket
    in its place. The start runs without the single-instance rule, says so
    on stderr and in its log, and names the folder."""
    install = Install(tmp)
    shared = os.path.join(tmp, "shared")
    cache = os.path.join(shared, "cache")
    os.makedirs(cache, mode=0o700)
    os.chmod(shared, 0o777)
    install.env.pop("XDG_RUNTIME_DIR")
    install.env["XDG_CACHE_HOME"] = cache
    code, out, err = install.run([], "wait 100\nprint\ncommand mitExit\n", waiting_for="a start below a shared folder")
    check(code == 0 and len(print_lines(out)) == 1, "the start runs (%d, %r)" % (code, err))
    said = "single-instance guard is not set up (no private folder for locks: %s is writable by other users)" % shared
    check(said in err, "it says why it runs without the rule (%r)" % err)
    check(said in install.log_text(), "and so does its log")
    check(not os.path.exists(os.path.join(cache, "wayrune", "run-" + os.uname().nodename)),
          "no lock folder was made there")


def case_long_socket_path(tmp):
    """A runtime folder so deep that its socket's path is longer than a Unix
    socket takes (107 bytes): the copy still serves its channel, says nothing
    about the guard, and "Wayrune close" reaches it."""
    install = Install(tmp)
    runtime = os.path.join(tmp, "r" * 60, "s" * 60)
    os.makedirs(runtime, mode=0o700)
    install.env["XDG_RUNTIME_DIR"] = runtime
    check(len(os.path.join(runtime, "wayrune", "SkinnerClass_Wayrune.sock")) > 107, "the socket path is too long")
    first = install.start([], "wait 100\nprint\nserve 120\n")
    try:
        line = first.line(60, "the first print")
        check(line.startswith("fixes "), first.report("the copy runs (%r)" % line))
        code, _, err = install.run(["close"], timeout=30, waiting_for="the hand-over of close")
        check(code == 0, "close is handed over (%d, %s)" % (code, err))
        check(first.wait(30, "the end of the program after close") == 0, first.report("the program ends with 0"))
    finally:
        stop(first)
    check("guard is not set up" not in first.err, first.report("the copy holds the rule"))
    check(os.path.exists(os.path.join(runtime, "wayrune", "SkinnerClass_Wayrune.run.lock")), "its lock is there")


def case_signal(tmp):
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        folder = os.path.join(tmp, sig.name)
        os.makedirs(folder)
        signal_ends_recording(folder, sig)


def signal_ends_recording(tmp, sig):
    install = recording_ended_by(tmp, sig.name, act=lambda program: program.send_signal(sig))
    check("termination signal" in install.log_text(), "the signal is logged")


def print_value(line, word):
    """The number after word in a print line."""
    words = line.split()
    check(word in words, "the print line names %r (%r)" % (word, line))
    return int(words[words.index(word) + 1])


# The recording is made durable at least every 10 s of fixes.
FLUSH_INTERVAL = 10.0


def kill_while_recording(tmp, hz, fixes, results):
    """Records at hz fixes a second until fixes were heard, prints, and is
    killed with SIGKILL at once; results gets (records in memory at the
    print, records on disk) or a failure text."""
    try:
        install = Install(tmp)
        replay, port = start_replay(install, fixes_hz=hz, loop=True)
        install.write_registry(port)
        script = "wait 100\ncommand mitTrackResume\nwait-fixes %d 90\nprint\nserve 60\n" % fixes
        first = install.start([], script)
        try:
            line = first.line(120, "the print after %d fixes" % fixes)
            if line.startswith("fixes "):
                first.send_signal(signal.SIGKILL)
            first.wait(10, "the end of the killed program")
        finally:
            stop(first)
            stop(replay)
        if not line.startswith("fixes "):
            results[tmp] = first.report("no print line (got %r)" % line)
            return
        if first.returncode != -signal.SIGKILL:
            results[tmp] = "the program was killed while recording (status %s)" % first.returncode
            return
        base = install.path("track", "~")
        check_run = subprocess.run([os.path.join(ARGS.tools, "track_tool", "track_tool"), "check", base],
                                   capture_output=True, text=True)
        if check_run.returncode != 0:
            results[tmp] = "track_tool finds the killed recording inconsistent: %s %s" % (check_run.stdout,
                                                                                        check_run.stderr)
            return
        stored = os.path.getsize(base + ".0") // 32 if os.path.exists(base + ".0") else 0
        results[tmp] = (print_value(line, "records"), stored)
    except BaseException as e:  # a failed check ends the thread, not the case
        results[tmp] = "%s: %s" % (type(e).__name__, e)


def kills_at(tmp, hz, moments):
    """A recording at hz killed with SIGKILL after each of the moments (seconds
    of fixes), all at once: at most the flush interval of fixes is lost, and
    the track files stay consistent."""
    import threading
    results, threads = {}, []
    for seconds in moments:
        folder = os.path.join(tmp, "at%g" % seconds)
        os.makedirs(folder)
        t = threading.Thread(target=kill_while_recording, args=(folder, hz, int(seconds * hz), results))
        t.start()
        threads.append((seconds, folder, t))
    allowed = int(FLUSH_INTERVAL * hz) + max(2, hz // 2)  # a fix in flight and the pacing's jitter
    report = []
    for seconds, folder, t in threads:
        t.join()
        result = results.get(folder, "no result")
        check(isinstance(result, tuple), "killed after %g s at %d Hz: %s" % (seconds, hz, result))
        recorded, stored = result
        check(recorded >= seconds * hz * 0.9, "the recording ran %g s (%d records)" % (seconds, recorded))
        check(recorded - stored <= allowed,
              "killed after %g s at %d Hz: %d of %d records on disk, at most %d may be lost" %
              (seconds, hz, stored, recorded, allowed))
        report.append("%gs %d/%d" % (seconds, stored, recorded))
    print("kill at %d Hz: %s" % (hz, ", ".join(report)))


def case_kill_1hz(tmp):
    kills_at(tmp, 1, [4, 13, 24])


def case_kill_20hz(tmp):
    kills_at(tmp, 20, [3, 12.5, 21.5])


def case_missing_qzr(tmp):
    install = Install(tmp)
    os.remove(install.path("plugins", "qzr.so"))
    code, out, err = install.run([], "wait 100\n")
    check(code == 0, "exit status 0 (%d)" % code)
    check("One of default component is absent!" in err, "the message is shown (%r)" % err)
    check(install.log_text() is None, "nothing is logged")
    check(not os.path.exists(install.path("settings.ini")), "nothing is built")


def write_settings(install, map_name):
    with open(install.path("settings.ini"), "w") as f:
        f.write('<?xml version="1.0"?>\n<Settings><Preference map="%%app_path%%/plugins/%s"/></Settings>\n'
                % map_name)


def case_invalid_qzr(tmp):
    install = Install(tmp)
    with open(install.path("plugins", "qzr.so"), "wb") as f:
        f.write(b"not a library")
    write_settings(install, "qzr.so")
    code, out, err = install.run([], "wait 200\nprint\ncommand mitExit\n")
    check(code == 0, "the program starts and ends with 0 (%d, %s)" % (code, err))
    check(" plugin 0 " in out, "the empty plug-in is current (%r)" % out)
    log = install.log_text()
    check("No map plugin has selected" in log and "is not usable; the empty plugin" in log,
          "the fall-back is logged")


def case_both_invalid(tmp):
    install = Install(tmp)
    for name in ("qzr.so", "none.so"):
        with open(install.path("plugins", name), "wb") as f:
            f.write(b"not a library")
    code, out, err = install.run([], "wait 200\ncommand mitExit\n")
    check(code == 70, "no usable plug-in ends through the fatal report (%d)" % code)
    check("No map plugin selected" in install.log_text(), "the fatal report is logged")


def prints_with_replay_held(install, script, replay, steps):
    """Runs the program on script with a replayed receiver that the test
    holds and lets go: steps is one (signal or None, what the print shows)
    for each print of the script, in order; after each print line the signal
    goes to the replay (SIGSTOP: the receiver stops sending; SIGCONT: it
    sends again). The print lines, once the program ended with 0."""
    program = install.start([], script)
    lines = []
    try:
        for step, what in steps:
            line = program.line(90, what)
            if not line.startswith("fixes "):
                program.fail("a print line while waiting for %s (got %r)" % (what, line))
            lines.append(line)
            if step is not None:
                replay.send_signal(step)
        program.wait(30, "the end of the program")
    finally:
        stop(program)
        replay.send_signal(signal.SIGCONT)
        stop(replay)
    check(program.returncode == 0, program.report("the program ends with 0"))
    return lines


def case_gps_silence(tmp):
    """A replayed receiver that stops sending (the replay held with SIGSTOP):
    a few seconds later the driver, the GPS light and the sky fall back to a
    receiver that sends nothing; when it sends again (SIGCONT) the fixes and
    the light come back."""
    install = Install(tmp)
    replay, port = start_replay(install, fixes_hz=5, loop=True)
    install.write_registry(port)
    script = "\n".join([
        "wait 100",
        "wait-fixes 5 60",
        "print",                                      # 1: live; the replay is stopped
        "wait-quiet 7",                               # past the driver's 5 s of silence
        "print",                                      # 2: fallen back; the replay goes on
        "wait-fixes 3 60",
        "print",                                      # 3: live again
        "command mitExit",
    ]) + "\n"
    lines = prints_with_replay_held(install, script, replay,
                                    ((signal.SIGSTOP, "the first print, live"),
                                     (signal.SIGCONT, "the print after the silence"),
                                     (None, "the print after the receiver sent again")))
    live, gone, back = lines
    check(print_value(live, "gps") == 4 and print_value(live, "light") == 4, "a live fix first (%r)" % live)
    check(print_value(gone, "gps") == 0 and print_value(gone, "light") == 0 and print_value(gone, "satellites") == 0,
          "the silent receiver shows as none (%r)" % gone)
    check(print_value(back, "gps") == 4 and print_value(back, "light") == 4, "live again (%r)" % back)
    check(print_value(back, "fixes") > print_value(gone, "fixes"), "fixes arrive again (%r)" % back)
    log = install.log_text()
    check(log.count("the receiver is taken for gone") == 1, "the fall back is logged once")
    print("gps_silence: %s | %s | %s" % (live.strip(), gone.strip(), back.strip()))


def case_damaged_skin(tmp):
    install = Install(tmp)
    chosen = "%app_path%/skins/Night/Night.skin"
    os.makedirs(install.path("skins", "Night"))
    with open(install.path("skins", "Default.skin"), "rb") as f:
        shipped = f.read()
    with open(install.path("skins", "Night", "Night.skin"), "wb") as f:
        f.write(shipped[:len(shipped) // 2])
    with open(install.path("settings.ini"), "w") as f:
        f.write('<?xml version="1.0"?>\n<Settings><Appearance skin="%s"/></Settings>\n' % chosen)
    for run in range(2):
        code, out, err = install.run([], "wait 200\nprint\ncommand mitExit\n")
        check(code == 0, "run %d: the start runs on the shipped skin (%d, %s)" % (run + 1, code, err))
        check(out.startswith("fixes "), "run %d: the script ran on the main form (%r)" % (run + 1, out))
        log = install.log_text()
        check(log.count("cannot be used") == 1 and "the default skin '%app_path%/skins/Default.skin' is shown" in log,
              "run %d: the fall-back is logged once:\n%s" % (run + 1, tail(log)))
        with open(install.path("settings.ini")) as f:
            settings = f.read()
        check('skin="%s"' % chosen in settings, "run %d: settings.ini still names the chosen skin:\n%s"
              % (run + 1, settings))
    with open(install.path("skins", "Default.skin"), "wb") as f:
        f.write(shipped[:len(shipped) // 2])
    code, out, err = install.run([], "wait 200\ncommand mitExit\n")
    check(code == 70, "with the shipped skin damaged too the start ends with 70 (%d)" % code)
    check("Gluck: Skin file {%s} was invalid" % chosen in err, "the fatal report names the chosen skin (%r)" % err)


def case_gps_lost_in_form(tmp):
    """The receiver stops sending while GPS settings is open; after the
    driver took it for gone the user presses OK. The fallen-back driver comes
    back to the program, whose GPS light and sky then show a receiver that
    sends nothing, not the fix they showed before the form opened; when the
    receiver sends again, the fixes and the light come back."""
    install = Install(tmp)
    replay, port = start_replay(install, fixes_hz=5, loop=True)
    install.write_registry(port)
    script = "\n".join([
        "wait 100",
        "wait-fixes 5 60",
        "print",                                      # 1: live
        "command mitSettingsGPS",
        "wait 100",
        "print",                                      # 2: the form open on the receiver; the replay is stopped
        "wait-quiet 9",                               # real time: past the driver's 5 s of silence
        "tap-control btnOk",
        "wait 100",
        "print",                                      # 3: the fallen-back driver handed back; the replay goes on
        "wait-fixes 3 60",
        "print",                                      # 4: live again
        "command mitExit",
    ]) + "\n"
    live, open_, back, again = prints_with_replay_held(install, script, replay,
                                                       ((None, "the first print, live"),
                                                        (signal.SIGSTOP, "the print with the form open"),
                                                        (signal.SIGCONT, "the print after OK"),
                                                        (None, "the print after the receiver sent again")))
    check(print_value(live, "gps") == 4 and print_value(live, "light") == 4, "a live fix first (%r)" % live)
    check(" form GPSSettings" in open_, "the form is open (%r)" % open_)
    check(" form " not in back, "the form has closed (%r)" % back)
    check(print_value(back, "gps") == 0, "the driver handed back has fallen back (%r)" % back)
    check(print_value(back, "light") == 0 and print_value(back, "satellites") == 0,
          "the light and sky show the fallen-back driver (%r)" % back)
    check(print_value(again, "gps") == 4 and print_value(again, "light") == 4, "live again (%r)" % again)
    check(print_value(again, "fixes") > print_value(live, "fixes"), "fixes arrive again (%r)" % again)
    print("gps_lost_in_form: %s | %s" % (back.strip(), again.strip()))


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    for option in ("--stage", "--tools", "--source", "--data"):
        ap.add_argument(option, required=True)
    ap.add_argument("--time-scale", type=float, default=1.0,
                    help="how much slower than the default build this build runs (sanitizers)")
    ap.add_argument("case", choices=sorted(CASES))
    ARGS = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        CASES[ARGS.case](tmp)
    print("%s: ok" % ARGS.case)


if __name__ == "__main__":
    main()
