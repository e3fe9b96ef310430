#!/usr/bin/env python3
"""Runs one command (output discarded) and prints its wall seconds and peak
resident memory in KiB: "SECONDS KIB". Exits 1 when the command failed."""
import os
import resource
import subprocess
import sys
import time

stdin = subprocess.DEVNULL
args = sys.argv[1:]
if len(args) >= 2 and args[0] == "--stdin":
    stdin = open(args[1], "rb")
    args = args[2:]
start = time.monotonic()
rc = subprocess.run(args, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
seconds = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
print(f"{seconds:.6f} {peak}")
sys.exit(0 if rc == 0 else 1)
