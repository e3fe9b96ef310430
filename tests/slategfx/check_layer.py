#!/usr/bin/env python3
"""An outside reader of layer files, written from the format's table alone.

check_layer.py FILE [--extract N OUT]

Checks that the header is a valid layer header, that the frame table has one
entry per frame, that the bodies follow the table back to back to the end of
the file, and that each body is a whole JPEG stream (SOI ... EOI). With
--extract, writes frame N's body to OUT. Prints a summary; exit status 1 when
a check fails.
"""
import struct
import sys


def fail(text):
    print("check_layer: " + text)
    sys.exit(1)


def main(argv):
    if len(argv) not in (2, 5) or (len(argv) == 5 and argv[2] != "--extract"):
        print(__doc__)
        return 2
    data = open(argv[1], "rb").read()
    if len(data) < 276:
        fail("shorter than the 276-byte header")
    (layer_type,) = struct.unpack_from("<i", data, 0)
    min_lat, max_lat, min_lon, max_lon = struct.unpack_from("<4d", data, 24)
    transform = struct.unpack_from("<12d", data, 72)
    width, height = struct.unpack_from("<2i", data, 248)
    rows, columns, frame_h, frame_w = struct.unpack_from("<4i", data, 260)
    if layer_type != 2001:
        fail("layer type %d" % layer_type)
    for name, v in (("rows", rows), ("columns", columns), ("frame height", frame_h), ("frame width", frame_w)):
        if v <= 0:
            fail("%s %d" % (name, v))
    if columns * frame_w != width or rows * frame_h != height:
        fail("grid %dx%d of %dx%d does not make %dx%d" % (columns, rows, frame_w, frame_h, width, height))
    for v in (min_lat, max_lat, min_lon, max_lon):
        if not -180.0 <= v <= 180.0:
            fail("bound %r" % v)
    n = rows * columns
    table_end = 276 + 8 * n
    if len(data) < table_end:
        fail("the frame table runs past the end")
    expected = table_end
    bodies = []
    for i in range(n):
        offset, size = struct.unpack_from("<2i", data, 276 + 8 * i)
        if size == 0:
            bodies.append(b"")
            continue
        if offset != expected:
            fail("frame %d at %d, expected %d" % (i, offset, expected))
        body = data[offset:offset + size]
        if len(body) != size:
            fail("frame %d runs past the end" % i)
        if body[:2] != b"\xff\xd8" or body[-2:] != b"\xff\xd9":
            fail("frame %d is not a whole JPEG stream" % i)
        bodies.append(body)
        expected += size
    if expected != len(data):
        fail("%d bytes after the last body" % (len(data) - expected))
    print("layer %dx%d, %d x %d frames of %dx%d, %d bytes, direct %s" %
          (width, height, columns, rows, frame_w, frame_h, len(data), " ".join("%g" % t for t in transform[:6])))
    if len(argv) == 5:
        open(argv[4], "wb").write(bodies[int(argv[3])])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
