#!/usr/bin/env python3
"""qzrgen: writes qzr map files for tests, benchmarks and the demo.

Written from the byte tables of the map format alone (Python standard
library only), so that the maps it makes check the program's reader rather
than repeat it. All values are little-endian; a colour is four bytes R, G, B, 0.

  qzrgen.py town    [--version N] [--place NAME] [--demo] -o FILE [--probes FILE.txt]
                                    (--demo: a larger town for the program's demo, no probes)
  qzrgen.py runs    -o FILE         one polyline part of 3,000 points
  qzrgen.py minimal -o FILE         version 5, one polyline layer, one cell, one part, two points
  qzrgen.py dense   -o FILE         about 100,000 segments and 1,000 polygons (benchmarks)
  qzrgen.py cases   DIR             small maps for the reader's edge cases (one file each)
  qzrgen.py fixtures DIR            the committed test set (town v2-v5 and the places, runs,
                                    minimal, and the cases in DIR/cases)
  qzrgen.py places                  the place names and centres
  qzrgen.py raster  --mklayer PROG [--layers one|two|same-id|mixed|bench] -o FILE [--probes FILE.txt]
                                    tiled raster maps whose frames mklayer makes, each frame with a
                                    corner marker of its own colour (--probes: the layers' geometry
                                    and every marker's picture pixel, position and colour)
  qzrgen.py testmaps DIR --mklayer PROG  the raster and picture maps of the tests, with probes
  qzrgen.py picture [--format bmp|gif|jpeg] [--mklayer PROG] -o FILE [--probes FILE.txt]
                                    a picture map whose pixels tell where they came from, with a
                                    line over the picture
  qzrgen.py hostile layers|attributes|icons|one-icon [--megabytes N] -o FILE
                                    maps of about N MB (default 1) that ask for work or memory
                                    out of proportion to their size, for the benchmarks and the
                                    fuzz targets' seeds: "layers" declares as many layers as the
                                    smallest (eight bytes) would fill and holds none; "attributes" is one point
                                    layer whose attributes (one integer, the rest of a type that
                                    carries no bytes) fill half the file; "icons" is an icon table
                                    of empty icons and one 16 x 16 icon filling 60% of the file,
                                    then point layers of one point showing that icon; "one-icon"
                                    the same point layers with only the one icon

The town is laid out in metres east and north of its centre and placed at a
real position with a local equirectangular approximation. --probes writes
points whose colour on a map drawn at 10 metres per pixel, angle 0, is known:
the inside of blocks, parks and water away from every edge, label and icon,
points on streets, and icon centres; one per line as
"LONGITUDE LATITUDE RRGGBB KIND" (KIND: area, line or icon).
"""

import argparse
import math
import os
import random
import struct
import subprocess
import sys
import tempfile

SFT_POINT, SFT_POLYLINE, SFT_POLYGON = 1, 3, 5
SFT_ICONS, SFT_IMAGE, SFT_RRE = 1000, 2000, 2003

# Centre longitude, latitude of each place the town can be put at.
PLACES = {
    "moscow": (37.615, 55.750),
    "tokyo": (139.700, 35.680),
    "sydney": (151.200, -33.870),
    "buenos_aires": (-58.400, -34.600),
    "east180": (179.965, -16.800),
    "west180": (-179.965, 51.800),
}

# Half size of the town in metres (3 km x 2 km) and the street spacing.
HALF_W, HALF_H = 1500.0, 1000.0
STREET = 200.0

# Colours (R, G, B).
LAND = (242, 239, 233)
LAND_PEN = (200, 196, 190)
WATER = (170, 211, 223)
WATER_PEN = (110, 160, 200)
PARK = (200, 230, 180)
PARK_PEN = (130, 180, 110)
BLOCK = (222, 210, 198)
BLOCK_PEN = (180, 165, 150)
PLAZA = (250, 215, 120)
PLAZA_PEN = (200, 160, 60)
MINOR = (150, 150, 150)
MAIN = (225, 120, 30)
RAIL = (60, 60, 60)
POI_PEN = (200, 30, 30)
STOP_PEN = (30, 110, 200)
NAME_PEN = (150, 150, 150)
HEIGHT_PEN = (120, 60, 160)


# ---------------------------------------------------------------- writing


class Out:
    """A growing byte string with the format's little-endian fields."""

    def __init__(self):
        self.b = bytearray()

    def i32(self, v):
        self.b += struct.pack("<i", v)

    def u32(self, v):
        self.b += struct.pack("<I", v)

    def f64(self, v):
        self.b += struct.pack("<d", v)

    def u8(self, v):
        self.b += struct.pack("<B", v)

    def u16(self, v):
        self.b += struct.pack("<H", v)

    def raw(self, data):
        self.b += data

    def colour(self, rgb):
        self.b += bytes((rgb[0], rgb[1], rgb[2], 0))

    def name20(self, text):
        data = text.encode("latin-1")[:20]
        self.b += data + bytes(20 - len(data))

    def box(self, box):
        for v in box:
            self.f64(v)


def bbox(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (min(xs), min(ys), max(xs), max(ys))


def union(a, b):
    if a is None:
        return b
    if b is None:
        return a
    return (min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3]))


class Part:
    """A line or ring: kind, part_count, the part values and the points (lon, lat)."""

    def __init__(self, points, part_count=1, kind=None, values=None):
        self.points = points
        self.part_count = part_count
        self.kind = kind
        self.values = values if values is not None else [0] * part_count


class VectorLayer:
    def __init__(self, kind, name, pen, brush, nx=1, ny=1):
        self.kind = kind
        self.name = name
        self.pen = pen
        self.brush = brush
        self.nx, self.ny = nx, ny
        self.items = []  # parts (lines, polygons) or points (id, lon, lat, values)
        self.icon_id = 0
        self.attributes = []  # (type, name)
        self.label = -1
        self.reserved = 0

    def box(self):
        b = None
        for it in self.items:
            pts = it.points if isinstance(it, Part) else [(it[1], it[2])]
            b = union(b, bbox(pts))
        return b if b is not None else (0.0, 0.0, 0.0, 0.0)

    def cells(self):
        """Items grouped into nx x ny cells by the grid cell of their first point."""
        box = self.box()
        w = (box[2] - box[0]) or 1.0
        h = (box[3] - box[1]) or 1.0
        cells = [[] for _ in range(self.nx * self.ny)]
        for it in self.items:
            p = it.points[0] if isinstance(it, Part) else (it[1], it[2])
            cx = min(self.nx - 1, max(0, int((p[0] - box[0]) / w * self.nx)))
            cy = min(self.ny - 1, max(0, int((p[1] - box[1]) / h * self.ny)))
            cells[cy * self.nx + cx].append(it)
        out = []
        for i, items in enumerate(cells):
            b = None
            for it in items:
                pts = it.points if isinstance(it, Part) else [(it[1], it[2])]
                b = union(b, bbox(pts))
            if b is None:  # an empty cell: the grid cell's own rectangle
                cx, cy = i % self.nx, i // self.nx
                b = (box[0] + w * cx / self.nx, box[1] + h * cy / self.ny,
                     box[0] + w * (cx + 1) / self.nx, box[1] + h * (cy + 1) / self.ny)
            out.append((b, items))
        return out


class IconLayer:
    def __init__(self, icons):
        self.kind = SFT_ICONS
        self.icons = icons  # (id, width, height, [rgb565 values, rows top to bottom])


def write_vector_header(o, version, layer, flag=0):
    o.i32(layer.kind)
    o.name20(layer.name)
    o.box(layer.box())
    o.colour(layer.pen)
    if version >= 3:
        o.colour(layer.brush)
    if version == 3:
        o.u8(flag)
    o.i32(layer.reserved)
    o.i32(layer.nx)
    o.i32(layer.ny)


def write_part(o, part, default_kind):
    o.i32(part.kind if part.kind is not None else default_kind)
    o.i32(part.part_count)
    o.i32(len(part.points))
    for v in part.values:
        o.u32(v)
    for x, y in part.points:
        o.f64(x)
        o.f64(y)


def write_line_cells(o, cells, kind):
    for box, items in cells:
        o.box(box)
        o.i32(0)  # reserved
        o.i32(len(items))
        for part in items:
            write_part(o, part, kind)


def value_bytes(atype, value):
    if atype == 1:
        return struct.pack("<i", value)
    if atype == 2:
        return struct.pack("<d", value)
    if atype == 3:
        units = value.encode("utf-16-le")[:100]
        return units + bytes(100 - len(units))
    return b""


def write_layer(o, version, layer):
    if isinstance(layer, IconLayer):
        o.i32(SFT_ICONS)
        o.i32(len(layer.icons))
        for icon_id, w, h, _ in layer.icons:
            o.i32(icon_id)
            o.i32(w)
            o.i32(h)
        for _, w, h, pixels in layer.icons:
            assert len(pixels) == w * h
            for v in pixels:
                o.u16(v)
        return
    write_vector_header(o, version, layer, flag=1)
    cells = layer.cells()
    if layer.kind == SFT_POLYLINE:
        o.i32(0)
        o.i32(0)
        write_line_cells(o, cells, 3)
    elif layer.kind == SFT_POLYGON:
        o.i32(0)
        o.i32(0)
        # Below 3 the cells are polyline records; from 3 polygon records; above 3
        # the polygon records are followed by the same cells again as outlines.
        write_line_cells(o, cells, 5)
        if version > 3:
            o.i32(0)
            o.i32(0)
            write_line_cells(o, cells, 3)
    elif layer.kind == SFT_POINT:
        o.i32(layer.icon_id)
        for box, items in cells:
            o.box(box)
            o.i32(0)
            o.i32(len(items))
            for pid, x, y, _ in items:
                o.i32(pid)
                o.f64(x)
                o.f64(y)
        if not layer.attributes:
            o.i32(0)  # has_attributes
            return
        o.i32(1)
        o.u32(len(layer.attributes))
        if version >= 5:
            o.i32(layer.label)
        for atype, _ in layer.attributes:
            o.i32(atype)
        for _, name in layer.attributes:
            o.name20(name)
        for _, items in cells:
            for _, _, _, values in items:
                for (atype, _), v in zip(layer.attributes, values):
                    o.raw(value_bytes(atype, v))
    else:
        raise ValueError("layer type %d" % layer.kind)


def write_map(version, layers):
    o = Out()
    o.raw(b"QZR")
    o.u32(version)
    o.u32(len(layers))
    for layer in layers:
        write_layer(o, version, layer)
    return bytes(o.b)


# ---------------------------------------------------------------- icons


def rgb565(r, g, b):
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


def icon_pin(size=16):
    """A red disc with a white centre dot, on a dark red ring."""
    px = []
    c = (size - 1) / 2.0
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - c, y - c)
            if d <= 2.0:
                px.append(rgb565(255, 255, 255))
            elif d <= size / 2.0 - 1.5:
                px.append(rgb565(220, 40, 40))
            elif d <= size / 2.0:
                px.append(rgb565(120, 10, 10))
            else:
                px.append(rgb565(242, 239, 233))
    return px


def icon_square(size=8):
    """A purple square with a lighter middle (a height mark)."""
    px = []
    for y in range(size):
        for x in range(size):
            edge = x in (0, size - 1) or y in (0, size - 1)
            px.append(rgb565(80, 30, 120) if edge else rgb565(170, 120, 220))
    return px


def icon_stop(size=16):
    """A blue bus-stop sign on white (0xFFFF pixels around it)."""
    px = []
    for y in range(size):
        for x in range(size):
            if 3 <= x <= 12 and 2 <= y <= 10:
                px.append(rgb565(30, 110, 200) if not (6 <= x <= 9 and 4 <= y <= 8) else rgb565(255, 255, 255))
            elif 7 <= x <= 8 and y > 10:
                px.append(rgb565(60, 60, 60))
            else:
                px.append(0xFFFF)
    return px


# ---------------------------------------------------------------- the town


class Place:
    """Metres east/north of a centre to degrees, equirectangular."""

    def __init__(self, lon, lat):
        self.lon, self.lat = lon, lat
        self.m_per_deg_lat = 111320.0
        self.m_per_deg_lon = 111320.0 * math.cos(math.radians(lat))

    def geo(self, e, n):
        return (self.lon + e / self.m_per_deg_lon, self.lat + n / self.m_per_deg_lat)

    def ring(self, pts):
        return [self.geo(e, n) for e, n in pts]


def river_north(e):
    """Northern bank of the river at easting e (metres)."""
    return -380.0 + 120.0 * math.sin(e / 450.0)


RIVER_WIDTH = 110.0


def river_ring():
    top = [(e, river_north(e)) for e in range(-2200, 2201, 100)]
    bottom = [(e, river_north(e) - RIVER_WIDTH) for e in range(2200, -2201, -100)]
    return top + bottom


PARK_L = [(-1300, 750), (-700, 750), (-700, 550), (-1100, 550), (-1100, 150), (-1300, 150)]
LAKE_C, LAKE_R = (-1180, 630), 45.0
PLAZA_C, PLAZA_R = (500, 500), 90.0  # the star's centre and outer radius (metres)
HUGE_R = 9000.0  # the land polygon reaches well past any view at 5 m/px


def star_points(c, r):
    """Five points joined to the next but one: a star drawn as one path."""
    outer = [(c[0] + r * math.sin(2 * math.pi * k / 5), c[1] + r * math.cos(2 * math.pi * k / 5)) for k in range(5)]
    return [outer[(2 * k) % 5] for k in range(5)]


def circle(c, r, n):
    return [(c[0] + r * math.cos(2 * math.pi * k / n), c[1] + r * math.sin(2 * math.pi * k / n)) for k in range(n)]


def inside(pt, ring):
    """Even-odd point in polygon."""
    x, y = pt
    hit = False
    n = len(ring)
    for i in range(n):
        x1, y1 = ring[i - 1]
        x2, y2 = ring[i]
        if (y1 > y) != (y2 > y):
            xc = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
            if xc > x:
                hit = not hit
    return hit


def seg_dist(p, a, b):
    ax, ay = a
    bx, by = b
    px, py = p
    dx, dy = bx - ax, by - ay
    L = dx * dx + dy * dy
    t = 0.0 if L == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / L))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def ring_dist(p, ring, closed=True):
    n = len(ring)
    segs = range(n) if closed else range(1, n)
    return min(seg_dist(p, ring[i - 1], ring[i]) for i in segs) if n > 1 else math.hypot(p[0] - ring[0][0], p[1] - ring[0][1])


def blocks(half_w=HALF_W, half_h=HALF_H, parks=(PARK_L,), plazas=((500, 500),), park_boxes=((-1300, 150, -700, 750),)):
    """Rectangles between the streets, left out where water, a park (a corner in
    it, or the middle in its box) or a plaza is."""
    out = []
    inset = 30.0
    e = -half_w
    while e < half_w - 1:
        n = -half_h
        while n < half_h - 1:
            rect = [(e + inset, n + inset), (e + STREET - inset, n + inset),
                    (e + STREET - inset, n + STREET - inset), (e + inset, n + STREET - inset)]
            corners = rect + [(e + STREET / 2, n + STREET / 2)]
            wet = any(river_north(x) - RIVER_WIDTH - 20 < y < river_north(x) + 20 for x, y in corners)
            mid = (e + STREET / 2, n + STREET / 2)
            green = any(inside(c, park) for park in parks for c in corners) or any(
                b[0] <= mid[0] <= b[2] and b[1] <= mid[1] <= b[3] for b in park_boxes)
            plaza = any(math.hypot(mid[0] - c[0], mid[1] - c[1]) < 150 for c in plazas)
            if not wet and not green and not plaza:
                out.append(rect)
            n += STREET
        e += STREET
    return out


STREET_NAMES = ["Garden St", "Mill Rd", "Church Ln", "Market St", "Bridge St", "Station Rd",
                "Park Ave", "High St", "River Rd", "Elm St", "Oak Ave", "King St"]
POIS = [("Museum", 300, 300), ("Town Hall", 100, 700), ("Library", -500, 100),
        ("Station", 900, -100), ("Hospital", 1100, 500), ("School", -300, -700),
        ("Market", 700, 820)]
STOPS = [(-100, 100), (900, 300), (300, -700), (-900, -100)]
HEIGHTS = [(1300, -800, 152.5), (-1400, -900, 148.25), (1200, 900, 161.0)]
LONG_LABEL = "A label of exactly fifty UTF-16 units, no ending.."


def town_icons():
    return IconLayer([(5, 16, 16, icon_pin()), (9, 8, 8, icon_square()), (11, 16, 16, icon_stop())])


def polygon_layer(P, name, pen, brush, rings, nx=1, ny=1):
    """A polygon layer of rings given in metres."""
    layer = VectorLayer(SFT_POLYGON, name, pen, brush, nx, ny)
    for ring in rings:
        layer.items.append(Part(P.ring(ring)))
    return layer


def line_layer(P, name, pen, lines, nx=1, ny=1):
    """A polyline layer of lines given in metres."""
    layer = VectorLayer(SFT_POLYLINE, name, pen, pen, nx, ny)
    for line in lines:
        layer.items.append(Part(P.ring(line)))
    return layer


def street_grid(half_w, half_h):
    """North-south and east-west streets every STREET metres, in metres."""
    lines = []
    e = -half_w
    while e <= half_w + 1:
        lines.append([(e, -half_h), (e, half_h)])
        e += STREET
    n = -half_h
    while n <= half_h + 1:
        lines.append([(-half_w, n), (half_w, n)])
        n += STREET
    return lines


def point_layer(P, name, pen, icon_id, points, first_id, attributes=(), label=-1, nx=1, ny=1):
    """A point layer; points are (easting, northing, [values])."""
    layer = VectorLayer(SFT_POINT, name, pen, pen, nx, ny)
    layer.icon_id = icon_id
    layer.attributes = list(attributes)
    layer.label = label
    for i, (e, n, values) in enumerate(points):
        lon, lat = P.geo(e, n)
        layer.items.append((first_id + i, lon, lat, values))
    return layer


def railway(P, far=40000.0):
    """One long straight line across the whole map and far beyond (kept within +-180)."""
    a = P.geo(-far, -far * 0.45)
    b = P.geo(far, far * 0.45)
    layer = VectorLayer(SFT_POLYLINE, "railway", RAIL, RAIL)
    layer.items.append(Part([(max(-180.0, min(180.0, a[0])), a[1]), (max(-180.0, min(180.0, b[0])), b[1])]))
    return layer


def town(place):
    """The layers of the test town at a place; returns (layers, shapes in metres for probes)."""
    P = place
    block_rects = blocks()
    blk = polygon_layer(P, "blocks", BLOCK_PEN, BLOCK, block_rects, 2, 2)
    # A ring of two parts is kept but never drawn.
    blk.items.append(Part(P.ring([(1320, -960), (1380, -960), (1380, -900), (1320, -900)]), part_count=2))
    minor = line_layer(P, "streets", MINOR, street_grid(HALF_W, HALF_H), 2, 2)
    minor.items.append(Part(P.ring([(-1450, -950), (-1350, -850), (-1250, -950)]), part_count=2))
    minor.items.append(Part(P.ring([(1450, 950)])))  # a single point
    main_roads = [[(-HALF_W - 400, 100), (-600, 100), (-100, 300), (HALF_W + 400, 300)],
                  [(300, -HALF_H - 400), (300, HALF_H + 400)]]
    spots = [(-1500 + STREET * k + 60, -HALF_H + STREET * (k % 5 + 1) + 4) for k in range(0, 15, 3)]
    spots += [(-1400 + 520 * k, -HALF_H + STREET * (2 + 3 * (k % 3)) + 4) for k in range(6)]
    spots = spots[: len(STREET_NAMES)]
    places = [(pe, pn, [1000 + i, 140.0 + i, name, None, i]) for i, (name, pe, pn) in enumerate(POIS)]
    places.append((-1200, -500, [1099, 0.0, LONG_LABEL, None, 0]))
    layers = [
        town_icons(),
        polygon_layer(P, "land", LAND_PEN, LAND, [circle((0, 0), HUGE_R, 32)]),
        polygon_layer(P, "water", WATER_PEN, WATER, [river_ring()], 2, 1),  # one cell stays empty
        polygon_layer(P, "parks", PARK_PEN, PARK, [PARK_L]),
        # The lake lies in the park, so it is painted after it.
        polygon_layer(P, "lake", WATER_PEN, WATER, [circle(LAKE_C, LAKE_R, 24)]),
        blk,
        polygon_layer(P, "plaza", PLAZA_PEN, PLAZA, [star_points(PLAZA_C, PLAZA_R)]),
        minor,
        line_layer(P, "main roads", MAIN, main_roads),
        railway(P),
        # Icon 77 is not in the icon table: single dots, labels at +3.
        point_layer(P, "street names", NAME_PEN, 77, [(e, n, [STREET_NAMES[i]]) for i, (e, n) in enumerate(spots)],
                    100, [(3, "name")], 0),
        point_layer(P, "places", POI_PEN, 5, places, 1,
                    [(1, "id"), (2, "height"), (3, "name"), (4, "unknown"), (1, "twenty_byte_name_xyz")], 2, 2, 1),
        point_layer(P, "bus stops", STOP_PEN, 11, [(e, n, []) for e, n in STOPS], 200),
        point_layer(P, "heights", HEIGHT_PEN, 9, [(e, n, [h]) for e, n, h in HEIGHTS], 300, [(2, "metres")], 0),
    ]
    far = 40000.0
    shapes = {
        "blocks": block_rects,
        "park": PARK_L,
        "lake": circle(LAKE_C, LAKE_R, 24),
        "river": river_ring(),
        "star": star_points(PLAZA_C, PLAZA_R),
        "points": [(pe, pn, 8, len(name)) for name, pe, pn in POIS]
        + [(se, sn, 3, len(STREET_NAMES[i])) for i, (se, sn) in enumerate(spots)]
        + [(se, sn, 8, 0) for se, sn in STOPS]
        + [(he, hn, 8, len("%g" % h)) for he, hn, h in HEIGHTS]
        + [(-1200, -500, 8, 50)],
        "minor_e": [-HALF_W + STREET * k for k in range(16)],
        "minor_n": [-HALF_H + STREET * k for k in range(11)],
        "main": main_roads,
        "rail": [(-far, -far * 0.45), (far, far * 0.45)],
    }
    return layers, shapes


def probes(place, shapes, mpp=10.0):
    """Points whose colour is known when the town is drawn at mpp metres per pixel."""
    px = mpp  # metres per pixel
    clear_lines = 4 * px  # keep 4 pixels from every edge and line

    def near_lines(p):
        for e in shapes["minor_e"]:
            if abs(p[0] - e) < clear_lines and -HALF_H - clear_lines < p[1] < HALF_H + clear_lines:
                return True
        for n in shapes["minor_n"]:
            if abs(p[1] - n) < clear_lines and -HALF_W - clear_lines < p[0] < HALF_W + clear_lines:
                return True
        for line in shapes["main"] + [shapes["rail"]]:
            if ring_dist(p, line, closed=False) < clear_lines:
                return True
        return False

    def near_marks(p):
        for pe, pn, d, chars in shapes["points"]:
            # icon (up to 16 x 16 around the point) and the label below-right of it
            if abs(p[0] - pe) < 12 * px and abs(p[1] - pn) < 12 * px:
                return True
            if chars and pe - 2 * px < p[0] < pe + (d + 8 * chars + 8) * px and pn - (d + 18) * px < p[1] < pn + 2 * px:
                return True
        return False

    def near_edges(p):
        rings = shapes["blocks"] + [shapes["park"], shapes["lake"], shapes["river"], shapes["star"]]
        return any(ring_dist(p, r) < clear_lines for r in rings)

    def colour_at(p):
        c = LAND
        if inside(p, shapes["river"]):
            c = WATER
        if inside(p, shapes["park"]):
            c = PARK
        if inside(p, shapes["lake"]):
            c = WATER
        if any(inside(p, r) for r in shapes["blocks"]):
            c = BLOCK
        if inside(p, shapes["star"]):
            c = PLAZA
        return c

    out = []

    def add(p, colour, kind):
        lon, lat = place.geo(*p)
        out.append("%.9f %.9f %02X%02X%02X %s" % (lon, lat, colour[0], colour[1], colour[2], kind))

    areas = []
    for r in shapes["blocks"][::3]:
        xs = [q[0] for q in r]
        ys = [q[1] for q in r]
        areas.append(((min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2))
    areas += [(-1200, 350), (-800, 650), (-1180, 630), (PLAZA_C[0], PLAZA_C[1]), (PLAZA_C[0], PLAZA_C[1] + 70),
              (0, river_north(0) - RIVER_WIDTH / 2), (-700, river_north(-700) - RIVER_WIDTH / 2),
              (700, river_north(700) - RIVER_WIDTH / 2), (500, 390), (350, 500)]
    for p in areas:
        if near_lines(p) or near_marks(p) or near_edges(p):
            continue
        add(p, colour_at(p), "area")
    # Points on the north-south streets, halfway between two cross streets.
    for e in shapes["minor_e"][1::3]:
        for n in shapes["minor_n"][:-1:3]:
            p = (e, n + STREET / 2)
            if near_marks(p) or any(ring_dist(p, line, closed=False) < clear_lines for line in shapes["main"] + [shapes["rail"]]):
                continue
            add(p, MINOR, "line")
    for name, pe, pn in POIS:
        add((pe, pn), (248, 252, 248), "icon")  # the pin's white centre, as RGB565 brings it back
    return out


# ---------------------------------------------------------------- other presets


def runs_map():
    """One polyline part of 3,000 points: read in runs of 1,024 doubles."""
    P = Place(*PLACES["moscow"])
    layer = VectorLayer(SFT_POLYLINE, "long line", RAIL, RAIL)
    pts = [P.geo(-1400 + k * (2800 / 2999.0), 600 * math.sin(k / 300.0)) for k in range(3000)]
    layer.items.append(Part(pts))
    return write_map(5, [layer])


def minimal_map():
    """Version 5, one polyline layer of one cell, one part, two points: 183 bytes."""
    layer = VectorLayer(SFT_POLYLINE, "streets", (255, 0, 0), (0, 0, 255))
    layer.items.append(Part([(37.6, 55.74), (37.63, 55.76)]))
    return write_map(5, [layer])


def dense_map(seed=18):
    """About 100,000 segments in 1,000 lines and 1,000 polygons over 60 km x 40 km."""
    rnd = random.Random(seed)
    P = Place(*PLACES["moscow"])
    lines = VectorLayer(SFT_POLYLINE, "dense lines", MINOR, MINOR, 16, 16)
    for _ in range(1000):
        e = (rnd.random() - 0.5) * 60000
        n = (rnd.random() - 0.5) * 40000
        pts = []
        for _ in range(101):
            pts.append((e, n))
            e += (rnd.random() - 0.5) * 120
            n += (rnd.random() - 0.5) * 120
        lines.items.append(Part(P.ring(pts)))
    polys = VectorLayer(SFT_POLYGON, "dense areas", PARK_PEN, PARK, 16, 16)
    for _ in range(1000):
        c = ((rnd.random() - 0.5) * 60000, (rnd.random() - 0.5) * 40000)
        r = 50 + rnd.random() * 400
        polys.items.append(Part(P.ring(circle(c, r, 12))))
    return write_map(5, [polys, lines])


# ---------------------------------------------------------------- edge cases


def write_image_layer(o, width, height, data, georeference):
    """A picture layer: type, 20-byte name, 22 doubles, width, height, size, the bytes."""
    o.i32(SFT_IMAGE)
    o.name20("picture")
    assert len(georeference) == 22
    for v in georeference:
        o.f64(v)
    o.i32(width)
    o.i32(height)
    o.i32(len(data))
    o.raw(data)


def write_raster_block(o, text, cache_id, block):
    """A tiled raster layer around a whole layer block (a layer file's bytes):
    type, text, cache id, the size of the frame bodies, then the block, whose
    frame offsets count from its first byte."""
    rows, columns = struct.unpack_from("<2i", block, 260)
    frames = rows * columns if rows > 0 and columns > 0 else 0
    o.i32(SFT_RRE)
    o.u32(len(text))
    o.raw(text.encode("latin-1"))
    o.i32(cache_id)
    o.u32(len(block) - 276 - 8 * frames)
    o.raw(block)


def write_raster_layer(o, text, cache_id, columns, rows, frame_w, frame_h, bounds, transform, bodies):
    """A tiled raster layer built field by field: an embedded layer block
    (276-byte header, frame table with offsets from the header's first byte)
    followed by the frame bodies."""
    h = Out()
    h.i32(2001)                     # 0 layer_type
    h.raw(bytes(20))                # 4 reserved
    min_lon, min_lat, max_lon, max_lat = bounds
    for v in (min_lat, max_lat, min_lon, max_lon):  # 24..55
        h.f64(v)
    h.raw(bytes(16))                # 56 reserved
    for v in transform:             # 72 twelve transform values
        h.f64(v)
    h.raw(bytes(80))                # 168 reserved
    h.i32(columns * frame_w)        # 248 width
    h.i32(rows * frame_h)           # 252 height
    h.raw(bytes(4))                 # 256 reserved
    h.i32(rows)                     # 260 count_longitude_frames (rows)
    h.i32(columns)                  # 264 count_latitude_frames (columns)
    h.i32(frame_h)                  # 268 size_longitude_frame (height)
    h.i32(frame_w)                  # 272 size_latitude_frame (width)
    assert len(h.b) == 276
    offset = 276 + 8 * len(bodies)
    for b in bodies:
        h.i32(offset if b else 0)
        h.i32(len(b))
        offset += len(b)
    for b in bodies:
        h.raw(b)
    write_raster_block(o, text, cache_id, bytes(h.b))


def small_bmp(w, h):
    """An uncompressed 24-bit BMP with a colour ramp."""
    row = (w * 3 + 3) // 4 * 4
    pixels = bytearray()
    for y in range(h):
        line = bytearray()
        for x in range(w):
            line += bytes((x * 255 // max(1, w - 1), y * 255 // max(1, h - 1), 128))
        pixels += line + bytes(row - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


def tail_layer():
    """A polyline layer read after the layer under test: it only reads right
    when the layer before it ended at the right byte."""
    layer = VectorLayer(SFT_POLYLINE, "after", (1, 2, 3), (4, 5, 6))
    layer.items.append(Part([(10.0, 20.0), (10.5, 20.5)]))
    return layer


def cases():
    """Small maps, each showing one rule of the layout; name -> bytes."""
    out = {}

    def with_layers(version, layers, extra=None):
        o = Out()
        o.raw(b"QZR")
        o.u32(version)
        o.u32(len(layers) + (1 if extra else 0))
        if extra:
            extra(o)
        for layer in layers:
            write_layer(o, version, layer)
        return bytes(o.b)

    out["empty_v5"] = write_map(5, [])
    a = VectorLayer(SFT_POLYLINE, "a", MINOR, MINOR)
    a.items.append(Part([(30.0, 50.0), (31.0, 51.0)]))
    b = VectorLayer(SFT_POLYLINE, "b", MINOR, MINOR)
    b.items.append(Part([(29.0, 50.5), (30.5, 52.0)]))
    icons = IconLayer([(5, 16, 16, icon_pin()), (9, 8, 8, icon_square())])
    out["icons_first_v5"] = write_map(5, [icons, a, b])
    for version in (2, 3, 4, 5):
        pts = VectorLayer(SFT_POINT, "points", POI_PEN, POI_PEN)
        pts.icon_id = 9
        pts.items.append((1, 30.1, 50.1, []))
        pts.items.append((2, 30.2, 50.2, []))
        out["points_no_attributes_v%d" % version] = write_map(version, [pts, tail_layer()])
    out["icons_zero_v5"] = write_map(5, [IconLayer([]), tail_layer()])

    def zero_attributes(o):
        o.i32(SFT_POINT)
        o.name20("zero attributes")
        o.box((30.0, 50.0, 30.0, 50.0))
        o.colour(POI_PEN)
        o.colour(POI_PEN)
        o.i32(0)          # reserved
        o.i32(1)          # nx
        o.i32(1)          # ny
        o.i32(5)          # icon_id
        o.box((30.0, 50.0, 30.0, 50.0))
        o.i32(0)          # reserved
        o.i32(1)          # one point
        o.i32(7)
        o.f64(30.0)
        o.f64(50.0)
        o.i32(1)          # has_attributes
        o.u32(0)          # attribute_count 0: nothing follows
    out["points_zero_attributes_v5"] = with_layers(5, [tail_layer()], zero_attributes)

    for version in (4, 5):
        pts = VectorLayer(SFT_POINT, "labelled", POI_PEN, POI_PEN)
        pts.icon_id = 5
        pts.attributes = [(3, "name"), (1, "rank"), (7, "odd type"), (2, "height")]
        pts.label = 0
        pts.items.append((1, 30.1, 50.1, ["First", 1, None, 1.5]))
        pts.items.append((2, 30.2, 50.2, [LONG_LABEL, -2, None, -0.25]))
        out["points_attributes_v%d" % version] = write_map(version, [pts, tail_layer()])

    def type7(o):
        o.i32(7)
        o.name20("seven")
        o.box((0.0, 0.0, 1.0, 1.0))
        o.colour(MINOR)
        o.colour(MINOR)
        o.i32(0)
        o.i32(1)
        o.i32(1)
        o.i32(0)          # bytes that a type 7 payload never gets to
    out["type7_v5"] = with_layers(5, [], type7)

    # A version 4 polygon cell read twice: the outline record's box differs
    # from the polygon record's and is the one kept.
    def polygon_boxes(o):
        o.i32(SFT_POLYGON)
        o.name20("two boxes")
        o.box((30.0, 50.0, 31.0, 51.0))
        o.colour(PARK_PEN)
        o.colour(PARK)
        o.i32(0)
        o.i32(1)
        o.i32(1)
        o.i32(0)
        o.i32(0)
        ring = Part([(30.0, 50.0), (31.0, 50.0), (31.0, 51.0)])
        for box, kind in (((30.0, 50.0, 31.0, 51.0), 5), ((29.5, 49.5, 31.5, 51.5), 3)):
            o.box(box)
            o.i32(kind)       # reserved: tells the records apart
            o.i32(1)
            write_part(o, ring, kind)
            if kind == 5:
                o.i32(0)
                o.i32(0)
    out["polygon_boxes_v4"] = with_layers(4, [], polygon_boxes)

    geo = [37.605, 1e-4, 0.0, 37.605, 0.0, 55.755, 0.0, -1e-4, 55.755, 1e-4,
           1e4, 0.0, -376050.0, -1e-4, 0.0, -1e4, 557550.0, 0.0, 0.0, 0.0, 0.0, 0.0]
    out["image_v5"] = with_layers(5, [tail_layer()], lambda o: write_image_layer(o, 64, 48, small_bmp(64, 48), geo))
    t = [0.03 / 1024, 0.0, 37.60, 0.0, -0.02 / 600, 55.76,
         1024 / 0.03, 0.0, -37.60 * 1024 / 0.03, 0.0, -600 / 0.02, 55.76 * 600 / 0.02]
    bodies = [("frame %d placeholder body" % i).encode() for i in range(12)]
    bodies[5] = b""  # a frame with no body
    out["raster_v5"] = with_layers(5, [tail_layer()], lambda o: write_raster_layer(
        o, "raster text", 42, 4, 3, 256, 200, (37.60, 55.74, 37.63, 55.76), t, bodies))
    # Every kind of layer in one small map, for sweeps over every prefix.
    for version in (4, 5):
        poly = VectorLayer(SFT_POLYGON, "areas", PARK_PEN, PARK, 2, 1)
        poly.items.append(Part([(30.0, 50.0), (30.2, 50.0), (30.1, 50.2)]))
        poly.items.append(Part([(30.5, 50.0), (30.7, 50.0), (30.7, 50.2)], part_count=2, values=[3, 0]))
        line = VectorLayer(SFT_POLYLINE, "lines", MINOR, MINOR)
        line.items.append(Part([(30.0, 50.1), (30.3, 50.15), (30.6, 50.1)]))
        pts = VectorLayer(SFT_POINT, "labelled", POI_PEN, POI_PEN)
        pts.icon_id = 9
        pts.attributes = [(3, "name"), (1, "rank"), (4, "none"), (2, "height")]
        pts.label = 0
        pts.items.append((1, 30.1, 50.1, ["First", 1, None, 1.5]))

        def extra(o, version=version):
            write_layer(o, version, IconLayer([(9, 2, 2, [0xF800, 0x07E0, 0x001F, 0xFFFF])]))
            write_image_layer(o, 4, 3, small_bmp(4, 3), geo)
            write_raster_layer(o, "r", 7, 2, 1, 8, 8, (30.0, 50.0, 30.7, 50.2), t, [b"ab", b"cde"])
        o = Out()
        o.raw(b"QZR")
        o.u32(version)
        o.u32(6)
        extra(o)
        for layer in (poly, line, pts):
            write_layer(o, version, layer)
        out["all_kinds_v%d" % version] = bytes(o.b)
    return out


# ---------------------------------------------------------------- raster and picture maps

MARKER_LEVELS = (20, 90, 160, 230)
MARKER_SIDE = 32


def marker_colour(marker_set, index):
    """The corner marker mklayer --markers paints on frame `index` of a set."""
    k = 32 * marker_set + index
    return (MARKER_LEVELS[k % 4], MARKER_LEVELS[(k // 4) % 4], MARKER_LEVELS[(k // 16) % 4])


def chord_distance(a, b):
    """Metres between two (longitude, latitude) points in degrees, on the sphere
    the map reader measures raster pictures with (its radius shrinks with the
    latitude taken in degrees), truncated toward zero."""
    f = 0.01745329251388889

    def xyz(p):
        r = 6378245.0 - (abs(p[1]) / 3.141592653589793) * 0.5 * 21382.0
        return (r * math.cos(p[1] * f) * math.cos(p[0] * f), r * math.cos(p[1] * f) * math.sin(p[0] * f),
                r * math.sin(p[1] * f))

    pa, pb = xyz(a), xyz(b)
    return int(math.sqrt(sum((u - v) ** 2 for u, v in zip(pa, pb))))


class RasterBlock:
    """A layer file made by mklayer, with what its header says."""

    def __init__(self, mklayer, folder, name, columns, rows, frame_w, frame_h, bbox, marker_set, quality=90):
        path = os.path.join(folder, name + ".layer")
        subprocess.run([mklayer, "--grid", "%dx%d" % (columns, rows), "--frame", "%dx%d" % (frame_w, frame_h),
                        "--bbox", ",".join("%.10g" % v for v in bbox), "--markers", str(marker_set),
                        "--quality", str(quality), "-o", path], check=True, stdout=subprocess.DEVNULL)
        with open(path, "rb") as f:
            self.block = f.read()
        self.transform = struct.unpack_from("<12d", self.block, 72)
        self.width, self.height = struct.unpack_from("<2i", self.block, 248)
        self.rows, self.columns, self.frame_h, self.frame_w = struct.unpack_from("<4i", self.block, 260)
        self.marker_set = marker_set

    def geo(self, x, y):
        t = self.transform
        return (t[0] * x + t[1] * y + t[2], t[3] * x + t[4] * y + t[5])

    def perfect_scale(self):
        """Metres per picture pixel: the picture's width along the parallel half a picture above it."""
        w, h = float(self.width), float(self.height)
        a = self.geo(-w / 2, -h / 2)
        b = (self.geo(w / 2, -h / 2)[0], a[1])
        return chord_distance(a, b) / w

    def probes(self, layer_index):
        """The centre of every frame's marker: picture pixel, position and colour."""
        out = []
        side = min(MARKER_SIDE, self.frame_w, self.frame_h)
        for i in range(self.rows * self.columns):
            px = (i % self.columns) * self.frame_w + side // 2
            py = (i // self.columns) * self.frame_h + side // 2
            lon, lat = self.geo(px + 0.5, py + 0.5)
            out.append("marker %d %d %d %d %.12f %.12f %02X%02X%02X" % (
                layer_index, i, px, py, lon, lat, *marker_colour(self.marker_set, i)))
        return out

    def describe(self, layer_index):
        t = " ".join("%.17g" % v for v in self.transform)
        return ["layer %d %d %d %d %d %d %d %.17g %s" % (
            layer_index, self.width, self.height, self.columns, self.rows, self.frame_w, self.frame_h,
            self.perfect_scale(), t)]


RASTER_BOX_A = (37.60, 55.74, 37.63, 55.76)
RASTER_BOX_B = (37.62, 55.74, 37.65, 55.76)  # overlaps A from 37.62 to 37.63
OVERLAY = (255, 0, 255)  # vector lines over a raster: nowhere in the frames


def raster_map(mklayer, variant):
    """A raster map; returns (bytes, probe lines).

    one      one layer of 4 x 3 frames of 256 x 200 (markers of set 0)
    two      that layer, then an overlapping one to the east (set 1), cache ids 1 and 2
    same-id  the same two layers, both with cache id 1
    mixed    the first layer under vector lines (colour FF00FF) and a polygon
    small    one layer of 2 x 2 frames of 32 x 24 under the lines of 'mixed' (a few KB)
    bench    one layer of 20 x 14 frames of 256 x 200 (a view of 1920 x 1080 at zoom 0.5)
    """
    with tempfile.TemporaryDirectory() as folder:
        if variant == "bench":
            blocks = [RasterBlock(mklayer, folder, "bench", 20, 14, 256, 200, (37.55, 55.72, 37.70, 55.78), 0, 75)]
        elif variant == "small":
            blocks = [RasterBlock(mklayer, folder, "small", 2, 2, 32, 24, RASTER_BOX_A, 0, 50)]
        else:
            blocks = [RasterBlock(mklayer, folder, "a", 4, 3, 256, 200, RASTER_BOX_A, 0)]
            if variant in ("two", "same-id"):
                blocks.append(RasterBlock(mklayer, folder, "b", 4, 3, 256, 200, RASTER_BOX_B, 1))
    o = Out()
    o.raw(b"QZR")
    o.u32(5)
    vectors = []
    if variant in ("mixed", "small"):
        lon0, lat0, lon1, lat1 = RASTER_BOX_A
        lines = VectorLayer(SFT_POLYLINE, "overlay", OVERLAY, OVERLAY)
        for k in range(1, 6):  # north-south lines at sixths of the box
            lon = lon0 + (lon1 - lon0) * k / 6
            lines.items.append(Part([(lon, lat0 - 0.01), (lon, lat1 + 0.01)]))
        area = VectorLayer(SFT_POLYGON, "overlay area", OVERLAY, OVERLAY)
        area.items.append(Part([(37.6125, 55.7475), (37.6175, 55.7475), (37.6175, 55.7525), (37.6125, 55.7525)]))
        vectors = [area, lines]
    o.u32(len(blocks) + len(vectors))
    probe_lines = ["# raster map '%s': layer INDEX WIDTH HEIGHT COLUMNS ROWS FRAME_W FRAME_H PERFECT_SCALE T0..T11" % variant,
                   "# marker LAYER FRAME PX PY LONGITUDE LATITUDE RRGGBB (the centre of the frame's corner marker)"]
    for i, block in enumerate(blocks):
        cache_id = 1 if variant == "same-id" else i + 1
        write_raster_block(o, "raster %d" % i, cache_id, block.block)
        probe_lines += block.describe(i) + block.probes(i)
    for layer in vectors:
        write_layer(o, 5, layer)
    return bytes(o.b), probe_lines


PICTURE_W, PICTURE_H = 200, 150
PICTURE_ORIGIN = (37.605, 55.755)  # longitude, latitude of picture pixel (0, 0)
PICTURE_STEP = (1e-4, -1e-4)       # degrees per pixel across and down


def picture_colour(x, y):
    """The picture's pixel (x, y): red x, green y, blue 77, so a pixel tells where it came from."""
    return (x & 255, y & 255, 77)


def bmp24(w, h, colour):
    """An uncompressed 24-bit bottom-up BMP."""
    row = (w * 3 + 3) // 4 * 4
    pixels = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for x in range(w):
            r, g, b = colour(x, y)
            line += bytes((b, g, r))
        pixels += line + bytes(row - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


def gif(w, h, colour):
    """A GIF of at most 256 colours, LZW-coded with a clear code before every
    code-size change is needed (simple and valid)."""
    colours = []
    index = {}
    pixels = []
    for y in range(h):
        for x in range(w):
            c = colour(x, y)
            if c not in index:
                index[c] = len(colours)
                colours.append(c)
            pixels.append(index[c])
    assert len(colours) <= 256
    bits = 8
    table = b"".join(bytes(c) for c in colours) + bytes(3 * (256 - len(colours)))
    clear, end = 1 << bits, (1 << bits) + 1
    code_size = bits + 1
    out, acc, nacc = bytearray(), 0, 0

    def emit(code):
        nonlocal acc, nacc
        acc |= code << nacc
        nacc += code_size
        while nacc >= 8:
            out.append(acc & 255)
            acc >>= 8
            nacc -= 8

    # Every pixel as its own code, with a clear code often enough that the
    # decoder's table never makes it widen the codes.
    emit(clear)
    for i, p in enumerate(pixels):
        if i and i % 250 == 0:
            emit(clear)
        emit(p)
    emit(end)
    if nacc:
        out.append(acc & 255)
    data = bytearray()
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        data += bytes((len(chunk),)) + chunk
    data += b"\x00"
    head = b"GIF89a" + struct.pack("<HHBBB", w, h, 0xF7, 0, 0) + table
    image = b"," + struct.pack("<HHHHB", 0, 0, w, h, 0) + bytes((bits,)) + bytes(data)
    return head + image + b";"


def georeference(origin, step):
    """The 22 values of a picture layer, rotation 0, with the direct and inverse
    coefficients consistent with the origin and steps."""
    (o1, o2), (s1, s2) = origin, step
    return [o1, s1, 0.0, o1, 0.0, o2, 0.0, s2, o2, s1,
            1 / s1, 0.0, -o1 / s1, s2, 0.0, 1 / s2, -o2 / s2, 0.0, 0.0, 0.0, 0.0, 0.0]


def picture_map(kind, mklayer=None):
    """A picture map with one line over it; returns (bytes, probe lines).
    bmp: 200 x 150, every pixel (x, y) red x, green y, blue 77 (lossless);
    gif: the same in blocks of 8 x 8 (a colour table of 475 entries would not
    fit, so red and green are 8 x the block's column and row);
    jpeg: the frame mklayer makes of its test pattern."""
    w, h = PICTURE_W, PICTURE_H
    if kind == "bmp":
        data = bmp24(w, h, picture_colour)
    elif kind == "gif":
        w, h = 128, 96
        data = gif(w, h, lambda x, y: (x // 8 * 8, y // 8 * 8, 77))
    else:
        with tempfile.TemporaryDirectory() as folder:
            block = RasterBlock(mklayer, folder, "picture", 1, 1, w, h, (0.0, 0.0, 1.0, 1.0), 0).block
        offset, size = struct.unpack_from("<2i", block, 276)
        data = block[offset:offset + size]
    o = Out()
    o.raw(b"QZR")
    o.u32(5)
    o.u32(2)
    write_image_layer(o, w, h, data, georeference(PICTURE_ORIGIN, PICTURE_STEP))
    # A line along the picture's rows 40 to 41 (a cell box of no height would
    # never meet the view), drawn over it.
    line = VectorLayer(SFT_POLYLINE, "over the picture", OVERLAY, OVERLAY)
    line.items.append(Part([(PICTURE_ORIGIN[0], PICTURE_ORIGIN[1] + PICTURE_STEP[1] * 40.2),
                            (PICTURE_ORIGIN[0] + PICTURE_STEP[0] * w, PICTURE_ORIGIN[1] + PICTURE_STEP[1] * 41.8)]))
    write_layer(o, 5, line)
    probe_lines = ["# picture map (%s): picture WIDTH HEIGHT LONGITUDE0 LATITUDE0 STEP_LONGITUDE STEP_LATITUDE" % kind,
                   "picture %d %d %.17g %.17g %.17g %.17g" % (w, h, PICTURE_ORIGIN[0], PICTURE_ORIGIN[1],
                                                              PICTURE_STEP[0], PICTURE_STEP[1]),
                   "# line ROW: a line over the picture's rows ROW to ROW + 1, colour FF00FF",
                   "line 40"]
    return bytes(o.b), probe_lines


def test_maps(folder, mklayer):
    """The raster and picture maps of the tests, with their probe files."""
    os.makedirs(folder, exist_ok=True)
    for variant in ("one", "two", "same-id", "mixed", "small"):
        data, pr = raster_map(mklayer, variant)
        name = "raster_" + variant.replace("-", "_")
        write_file(os.path.join(folder, name + ".qzr"), data)
        write_file(os.path.join(folder, name + ".txt"), "".join(line + "\n" for line in pr).encode())
    for kind in ("bmp", "gif", "jpeg"):
        data, pr = picture_map(kind, mklayer)
        write_file(os.path.join(folder, "picture_" + kind + ".qzr"), data)
        write_file(os.path.join(folder, "picture_" + kind + ".txt"), "".join(line + "\n" for line in pr).encode())


# ---------------------------------------------------------------- the demo


# Half sizes of the demo town's streets, and of the whole map: everything of
# the map lies in the map's box, so that the first view, fitted to that box,
# shows the town's streets at 10 m/px on a 480 x 640 screen (a map view of
# 480 x 536: 4.8 x 5.36 km).
DEMO_W, DEMO_H = 2200.0, 2400.0
DEMO_EXTENT_W, DEMO_EXTENT_H = 2300.0, 2600.0
DEMO_PARKS = [
    [(-1900, 1800), (-1100, 1800), (-1100, 1200), (-1500, 1200), (-1500, 600), (-1900, 600)],
    [(900, -2400), (1700, -2400), (1700, -1800), (900, -1800)],
    [(1300, 1400), (1700, 1400), (1700, 2200), (1300, 2200)],
]
DEMO_PLAZAS = [(500, 500), (-700, -1700)]
DEMO_STREETS = [  # (name, easting, northing of the street below which it is written)
    ("Garden St", -1940, 2200), ("Mill Rd", -1140, 1400), ("Church Ln", 260, 1800), ("Market St", 1060, 1000),
    ("High St", -540, 600), ("Park Ave", 1860, 2200), ("Oak Ave", -1740, -200), ("Elm St", 660, -600),
    ("King St", -740, -1400), ("Station Rd", 1460, -1000), ("Bridge St", -340, 200), ("Harbour Rd", -1940, -2200),
    ("Canal St", 860, -1800), ("Queen St", -1140, 2000), ("North Rd", 260, 2200), ("South Rd", -340, -2200),
]
DEMO_POIS = [("Museum", 300, 300), ("Town Hall", 100, 1300), ("Library", -500, -300), ("Station", 1700, -700),
             ("Hospital", 1100, 500), ("School", -300, -2300), ("Market", 700, 2300), ("Theatre", -1300, 300),
             ("Church", -900, 2100), ("Harbour", -1900, -2300), ("Stadium", 2100, -1500), ("Post", -100, 2300)]
DEMO_STOPS = [(-100, 100), (900, 300), (300, -900), (-900, -100), (1300, 1900), (-1500, -1700), (500, 2100)]
DEMO_HEIGHTS = [(1500, -2300, 152.5), (-1700, 1500, 161.0), (1900, 2300, 148.25)]


def demo_town(place):
    """A larger town for the program's demo: water, parks, blocks, streets with names, a few places."""
    P = place
    hw, hh = DEMO_W, DEMO_H
    ew, eh = DEMO_EXTENT_W, DEMO_EXTENT_H
    river = [(e, river_north(e)) for e in range(-int(ew), int(ew) + 1, 100)]
    river += [(e, river_north(e) - RIVER_WIDTH) for e in range(int(ew), -int(ew) - 1, -100)]
    # A harbour basin on the river's south bank.
    basin = [(-2200, river_north(-2200) - 60), (-1500, river_north(-1500) - 60), (-1500, -2250), (-2200, -2250)]
    harbour = [(-2200, -200), (-1500, -200), (-1500, -2400), (-2200, -2400)]
    free = DEMO_PARKS + [harbour]
    main_roads = [[(-ew, 100), (-600, 100), (-100, 400), (ew, 400)],
                  [(300, -eh), (300, eh)],
                  [(-ew, -1600), (-1200, -1600), (-900, -1300), (ew, -1300)]]
    # The railway crosses the town from corner to corner and ends at the box.
    railway = VectorLayer(SFT_POLYLINE, "railway", RAIL, RAIL)
    railway.items.append(Part(P.ring([(-ew, -ew * 0.45), (ew, ew * 0.45)])))
    return [
        town_icons(),
        polygon_layer(P, "land", LAND_PEN, LAND, [[(-ew, -eh), (ew, -eh), (ew, eh), (-ew, eh)]]),
        polygon_layer(P, "water", WATER_PEN, WATER, [river, basin], 2, 1),
        polygon_layer(P, "parks", PARK_PEN, PARK, DEMO_PARKS, 2, 2),
        polygon_layer(P, "lake", WATER_PEN, WATER, [circle((-1700, 1500), 120, 32), circle((1500, 1800), 90, 24)]),
        polygon_layer(P, "blocks", BLOCK_PEN, BLOCK, blocks(hw, hh, free, DEMO_PLAZAS, [bbox(r) for r in free]), 4, 4),
        polygon_layer(P, "plaza", PLAZA_PEN, PLAZA, [star_points(c, PLAZA_R) for c in DEMO_PLAZAS]),
        line_layer(P, "streets", MINOR, street_grid(hw, hh), 4, 4),
        line_layer(P, "main roads", MAIN, main_roads),
        railway,
        point_layer(P, "street names", MINOR, 77, [(e, n - 8, [name]) for name, e, n in DEMO_STREETS], 100,
                    [(3, "name")], 0),
        point_layer(P, "places", POI_PEN, 5, [(e, n, [name]) for name, e, n in DEMO_POIS], 1, [(3, "name")], 0, 2, 2),
        point_layer(P, "bus stops", STOP_PEN, 11, [(e, n, []) for e, n in DEMO_STOPS], 200),
        point_layer(P, "heights", HEIGHT_PEN, 9, [(e, n, [h]) for e, n, h in DEMO_HEIGHTS], 300, [(2, "metres")], 0),
    ]


# ---------------------------------------------------------------- hostile maps

HOSTILE_CENTRE = (37.615, 55.75)
HOSTILE_ICON = 77


def hostile_vector_header(o, kind):
    """A vector layer of version 5 with one cell, around the hostile centre."""
    lon, lat = HOSTILE_CENTRE
    o.i32(kind)
    o.name20("crafted")
    o.box((lon - 1, lat - 1, lon + 1, lat + 1))
    o.colour((16, 32, 64))
    o.colour((160, 176, 192))
    o.i32(0)
    o.i32(1)
    o.i32(1)


def hostile_layers(size):
    """As many layers declared as the smallest layers (eight bytes) would fill, none there."""
    count = (size - 11) // 8
    return b"QZR" + struct.pack("<II", 5, count) + bytes(size - 11)


def hostile_attributes(size):
    """One point layer: P points and A attributes, one integer and the rest of type 4."""
    points = attributes = max(1, size // 2 // 24)
    lon, lat = HOSTILE_CENTRE
    o = Out()
    o.raw(b"QZR" + struct.pack("<II", 5, 1))
    hostile_vector_header(o, SFT_POINT)
    o.i32(0)
    o.box((lon - 0.01, lat - 0.01, lon + 0.01, lat + 0.01))
    o.i32(0)
    o.i32(points)
    point = struct.Struct("<idd")
    o.raw(b"".join(point.pack(p, lon + 0.01 * ((p % 200) / 100.0 - 1), lat + 0.01 * ((p // 200 % 200) / 100.0 - 1))
                   for p in range(points)))
    o.i32(1)
    o.u32(attributes)
    o.i32(0)
    o.raw(struct.pack("<%di" % attributes, 1, *([4] * (attributes - 1))))
    o.raw((b"a" + bytes(19)) * attributes)
    o.raw(struct.pack("<%di" % points, *range(0, 3 * points, 3)))
    return bytes(o.b)


def hostile_icons(size, one_icon=False):
    """An icon table of empty icons and one 16 x 16 icon (60% of the file), then point
    layers of one point each showing that icon, on a grid of 16 x 16 places about
    30 m apart; with one_icon, the same layers and the one icon alone."""
    icons = int(size * 0.6) // 12
    layers = max(1, (size - icons * 12) // 144)
    lon, lat = HOSTILE_CENTRE
    o = Out()
    o.raw(b"QZR" + struct.pack("<II", 5, layers + 1))
    o.i32(SFT_ICONS)
    empty = 0 if one_icon else icons
    o.i32(empty + 1)
    o.raw(b"".join(struct.pack("<iii", 1000 + i, 0, 0) for i in range(empty)))
    o.raw(struct.pack("<iii", HOSTILE_ICON, 16, 16))
    o.raw(struct.pack("<H", rgb565(248, 0, 0)) * 256)
    for l in range(layers):
        hostile_vector_header(o, SFT_POINT)
        o.i32(HOSTILE_ICON)
        x, y = lon + 0.0005 * (l % 16 - 7.5), lat + 0.0003 * (l // 16 % 16 - 7.5)
        o.box((x - 0.001, y - 0.001, x + 0.001, y + 0.001))
        o.i32(0)
        o.i32(1)
        o.raw(struct.pack("<idd", l, x, y))
        o.i32(0)
    return bytes(o.b)


def hostile_map(kind, megabytes):
    size = max(64, int(megabytes * 1024 * 1024))
    if kind == "layers":
        return hostile_layers(size)
    if kind == "attributes":
        return hostile_attributes(size)
    return hostile_icons(size, kind == "one-icon")


def town_map(version, place_name="moscow", demo=False):
    place = Place(*PLACES[place_name])
    if demo:
        return write_map(version, demo_town(place)), []
    layers, shapes = town(place)
    return write_map(version, layers), probes(place, shapes)


def probes_text(pr, place="moscow"):
    centre = "%.3f %.3f" % PLACES[place]
    return ("# longitude latitude RRGGBB kind: the town centred at %s, drawn at 10 m/px, angle 0\n" % centre
            + "".join(line + "\n" for line in pr))


def write_file(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def fixtures(folder):
    """The committed test set; the test suite regenerates it and compares bytes."""
    os.makedirs(folder, exist_ok=True)
    for v in (2, 3, 4, 5):
        data, pr = town_map(v)
        write_file(os.path.join(folder, "town_v%d.qzr" % v), data)
    write_file(os.path.join(folder, "town_v5.probes.txt"), probes_text(pr).encode())
    for name in PLACES:
        if name == "moscow":
            continue
        data, pr = town_map(5, name)
        write_file(os.path.join(folder, "town_%s.qzr" % name), data)
    write_file(os.path.join(folder, "runs.qzr"), runs_map())
    write_file(os.path.join(folder, "minimal.qzr"), minimal_map())
    write_cases(os.path.join(folder, "cases"))


def write_cases(folder):
    os.makedirs(folder, exist_ok=True)
    for name, data in cases().items():
        write_file(os.path.join(folder, name + ".qzr"), data)


def main(argv):
    ap = argparse.ArgumentParser(description="Writes qzr map files for tests and demos.")
    ap.add_argument("preset", choices=["town", "runs", "minimal", "dense", "cases", "fixtures", "places", "raster",
                                       "picture", "testmaps", "hostile"])
    ap.add_argument("folder", nargs="?",
                    help="the folder for 'fixtures', 'cases' and 'testmaps'; the kind of a 'hostile' map")
    ap.add_argument("--megabytes", type=float, default=1.0, help="the size of a 'hostile' map")
    ap.add_argument("-o", "--output")
    ap.add_argument("--version", type=int, default=5, choices=[2, 3, 4, 5])
    ap.add_argument("--place", default="moscow", choices=sorted(PLACES))
    ap.add_argument("--demo", action="store_true", help="the larger town of the program's demo")
    ap.add_argument("--probes", help="write the probe points of the map (town, raster, picture)")
    ap.add_argument("--mklayer", help="the mklayer program (raster maps, JPEG pictures)")
    ap.add_argument("--layers", default="one", choices=["one", "two", "same-id", "mixed", "small", "bench"],
                    help="which raster map")
    ap.add_argument("--format", default="bmp", choices=["bmp", "gif", "jpeg"], help="the picture's format")
    args = ap.parse_args(argv)

    if args.preset == "places":
        for name, (lon, lat) in sorted(PLACES.items()):
            print("%s %.6f %.6f" % (name, lon, lat))
        return 0
    if args.preset == "testmaps":
        if not args.folder or not args.mklayer:
            ap.error("testmaps needs a folder and --mklayer PROGRAM")
        test_maps(args.folder, args.mklayer)
        return 0
    if args.preset in ("fixtures", "cases"):
        if not args.folder:
            ap.error(args.preset + " needs a folder")
        (fixtures if args.preset == "fixtures" else write_cases)(args.folder)
        return 0
    if not args.output:
        ap.error("-o FILE is needed")
    if args.preset == "hostile":
        if args.folder not in ("layers", "attributes", "icons", "one-icon"):
            ap.error("hostile needs a kind: layers, attributes, icons or one-icon")
        write_file(args.output, hostile_map(args.folder, args.megabytes))
        return 0
    if args.preset == "town":
        data, pr = town_map(args.version, args.place, args.demo)
        if args.probes:
            write_file(args.probes, probes_text(pr, args.place).encode())
    elif args.preset in ("raster", "picture"):
        if not args.mklayer and (args.preset == "raster" or args.format == "jpeg"):
            ap.error("--mklayer PROGRAM is needed")
        if args.preset == "raster":
            data, pr = raster_map(args.mklayer, args.layers)
        else:
            data, pr = picture_map(args.format, args.mklayer)
        if args.probes:
            write_file(args.probes, "".join(line + "\n" for line in pr).encode())
    elif args.preset == "runs":
        data = runs_map()
    elif args.preset == "minimal":
        data = minimal_map()
    else:
        data = dense_map()
    write_file(args.output, data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
