#!/usr/bin/env python3
"""Runs one command (output discarded) under GNU time and prints its wall
seconds and peak resident memory in KiB: "SECONDS KIB". Exits 1 when the
command failed. --stdin FILE feeds the file to the command."""
import os
import subprocess
import sys
import tempfile

stdin = subprocess.DEVNULL
args = sys.argv[1:]
if len(args) >= 2 and args[0] == "--stdin":
    stdin = open(args[1], "rb")
    args = args[2:]
with tempfile.NamedTemporaryFile("r", prefix="wr-measure-") as report:
    rc = subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", report.name] + args, stdin=stdin,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    seconds, peak = report.read().split()[-2:]
print(f"{float(seconds):.6f} {int(peak)}")
sys.exit(0 if rc == 0 else 1)
