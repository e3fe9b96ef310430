#!/usr/bin/env python3
"""Writes marks files (KMZ archives holding one Doc.kml) for tests and
measurements, without building their text in memory.

  marks_kmz.py OUT.kmz --marks N --text BYTES
      N marks, each with a name and a description of BYTES bytes ("a"
      repeated), each in a place of its own: the hostile files, whose texts
      are made of a piece deflated once and written over and over (16 MiB of
      text cost about 16 KB).
  marks_kmz.py OUT.kmz --ordinary N
      N ordinary marks ("mark I", "comment I % 97", icons in turn, places a
      metre or so apart), as the program writes them.

Prints the size of the file and the bytes of text it holds.
"""
import argparse
import struct
import sys
import zlib

PIN = b"<Style><IconStyle><Icon/></IconStyle></Style>"
HEAD = b'<?xml version="1.0" encoding="UTF-8"?>\n<kml xmlns="http://earth.google.com/kml/2.1"><Document>'
TAIL = b"</Document></kml>\n"
PALETTE = [(2, x, y) for x in (0, 32, 64) for y in (0, 32)]


class Entry:
    """One deflated entry, written piece by piece; a repeated piece is
    deflated once (a full flush makes its bytes stand alone)."""

    def __init__(self, out):
        self.out = out
        self.deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
        self.crc = 0
        self.size = 0
        self.packed = 0
        self.pieces = {}

    def _write(self, data):
        self.out.write(data)
        self.packed += len(data)

    def add(self, text, times=1):
        if times == 0 or not text:
            return
        piece = self.pieces.get(text)
        if piece is None:
            piece = self.deflate.compress(text) + self.deflate.flush(zlib.Z_FULL_FLUSH)
            if len(text) > 4096:
                self.pieces[text] = piece
        for _ in range(times):
            self._write(piece)
            self.crc = zlib.crc32(text, self.crc)
            self.size += len(text)

    def finish(self):
        self._write(self.deflate.flush(zlib.Z_FINISH))


def write_kmz(path, fill):
    """A zip archive with the one entry Doc.kml, its text written by fill(entry)."""
    name = b"Doc.kml"
    with open(path, "wb") as out:
        local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x2821, 0, 0, 0, len(name), 0)
        out.write(local + name)
        entry = Entry(out)
        fill(entry)
        entry.finish()
        if entry.size >= 1 << 32 or entry.packed >= 1 << 32:
            sys.exit("marks_kmz.py: the entry is too large for a plain zip archive")
        at = out.tell()
        central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x2821, entry.crc, entry.packed,
                              entry.size, len(name), 0, 0, 0, 0, 0, 0)
        out.write(central + name)
        end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, 46 + len(name), at, 0)
        out.write(end)
        out.seek(14)
        out.write(struct.pack("<III", entry.crc, entry.packed, entry.size))
    return entry.size


def hostile(entry, marks, text):
    held = 0
    filler = b"a" * text
    for i in range(marks):
        for tag in (b"name", b"description"):
            entry.add(b"<Placemark>" if tag == b"name" else b"")
            entry.add(b"<" + tag + b">")
            entry.add(filler)
            entry.add(b"</" + tag + b">")
            held += text
        # Each mark in a place of its own: no two are the same mark.
        entry.add(PIN + b"<Point><coordinates>24.%06d,60.0,0</coordinates></Point></Placemark>" % i)
    return held


def ordinary(entry, marks):
    held = 0
    batch = []
    for i in range(marks):
        name = b"mark %d" % i
        comment = b"comment %d" % (i % 97)
        n, x, y = PALETTE[i % len(PALETTE)]
        batch.append(b"<Placemark><description>" + comment + b"</description><name>" + name +
                     b"</name><Style><IconStyle><Icon><href>root://icons/palette-%d.png</href>"
                     b"<x>%d</x><y>%d</y><w>32</w><h>32</h></Icon></IconStyle></Style>"
                     b"<Point><coordinates>%.6f,%.6f,0</coordinates></Point></Placemark>" %
                     (n, x, y, 24.0 + (i % 1000) * 1e-5, 60.0 + (i // 1000) * 1e-5))
        held += len(name) + len(comment)
        if len(batch) == 4096:
            entry.add(b"".join(batch))
            batch = []
    entry.add(b"".join(batch))
    return held


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--marks", type=int)
    parser.add_argument("--text", type=int)
    parser.add_argument("--ordinary", type=int)
    args = parser.parse_args()
    held = [0]

    def fill(entry):
        entry.add(HEAD)
        if args.ordinary is not None:
            held[0] = ordinary(entry, args.ordinary)
        else:
            held[0] = hostile(entry, args.marks, args.text)
        entry.add(TAIL)

    if args.ordinary is None and (args.marks is None or args.text is None):
        parser.error("give --marks N --text BYTES, or --ordinary N")
    size = write_kmz(args.out, fill)
    import os
    print("%s: %d bytes, %d bytes of KML, %d bytes of text" % (args.out, os.path.getsize(args.out), size, held[0]))


if __name__ == "__main__":
    main()
