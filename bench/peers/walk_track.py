#!/usr/bin/env python3
"""Writes the level-0 file of a walk of N points (1-10 m steps, a slowly
turning heading, the benchmarks' walk) into a stored zip as "t.0", for
kmz_tool import to turn into a whole track.
   walk_track.py N OUT.zip"""
import math
import struct
import sys
import zipfile

n, out = int(sys.argv[1]), sys.argv[2]
to_record = 4294967296.0 / 360.0
lon, lat, heading, seed = 24.9, 60.2, 1.57, 42
records = bytearray()
for _ in range(n):
    seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
    step = 1.0 + (seed >> 8) % 10
    heading += (((seed >> 16) & 0xFF) - 127.5) * 0.0001
    lat += step * math.cos(heading) / 111321.0
    lon += step * math.sin(heading) / (111321.0 * math.cos(lat * 0.017453292519943295))
    height = 20 + (seed >> 24) % 50
    records += struct.pack("<iii", int(lon * to_record), int(lat * to_record), int(height * 100))
    records += int(step * 100).to_bytes(3, "little") + bytes(17)
with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
    z.writestr("t.0", bytes(records))
