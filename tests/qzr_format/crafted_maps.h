#pragma once
// Crafted qzr maps of a chosen size for the tests of what a map may cost:
// counts that ask for more than the file carries, attribute and icon tables
// that multiply work, and plain bulk that fills memory in proportion. All
// version 5, little-endian, written as the format lays them out.
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace qzr_test {

class MapBytes {
public:
    // The file header: signature, version 5, the layer count.
    explicit MapBytes(uint32_t layer_count) {
        raw("QZR", 3);
        u32(5);
        u32(layer_count);
    }
    void raw(const void* p, size_t n) {
        const auto* c = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), c, c + n);
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void u16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void f64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    void box(double x0, double y0, double x1, double y1) { f64(x0), f64(y0), f64(x1), f64(y1); }
    // The first part of a vector layer (name, box, colours, reserved, grid).
    void vector_header(int32_t type, int32_t nx, int32_t ny) {
        i32(type);
        zeros(20);
        box(kLon - 1, kLat - 1, kLon + 1, kLat + 1);
        u32(0x00402010);  // pen
        u32(0x00C0B0A0);  // brush
        i32(0);           // reserved
        i32(nx);
        i32(ny);
    }
    // A point cell of one point at (x, y); its box reaches 0.001 degrees
    // around it (a box of no area is never visible).
    void one_point_cell(int32_t id, double x, double y) {
        box(x - 0.001, y - 0.001, x + 0.001, y + 0.001);
        i32(0);
        i32(1);
        i32(id);
        f64(x);
        f64(y);
    }

    static constexpr double kLon = 37.615, kLat = 55.75;
    std::vector<uint8_t> bytes;
};

// A file of `size` bytes whose header declares as many layers as the
// smallest layers (eight bytes) would fill, followed by zeros: the first
// layer (type 0) is not one the format knows.
inline std::vector<uint8_t> declared_layers_map(size_t size) {
    MapBytes m(static_cast<uint32_t>((size - 11) / 8));
    if (m.bytes.size() < size) m.zeros(size - m.bytes.size());
    return m.bytes;
}

// `count` icon layers of no icons, eight bytes each: the smallest layers a map can hold.
inline std::vector<uint8_t> empty_icon_layers_map(uint32_t count) {
    MapBytes m(count);
    for (uint32_t i = 0; i < count; ++i) {
        m.i32(1000);
        m.i32(0);
    }
    return m.bytes;
}

// One point layer of one cell of `points` points (ids 0, 1, ...) with
// `attributes` attributes: the first an integer (the point's id times 3),
// every other of type 4, which carries no bytes.
inline std::vector<uint8_t> attribute_heavy_map(int32_t points, int32_t attributes) {
    MapBytes m(1);
    m.vector_header(1, 1, 1);
    m.i32(0);  // icon id
    m.box(MapBytes::kLon - 0.01, MapBytes::kLat - 0.01, MapBytes::kLon + 0.01, MapBytes::kLat + 0.01);
    m.i32(0);
    m.i32(points);
    for (int32_t p = 0; p < points; ++p) {
        m.i32(p);
        m.f64(MapBytes::kLon + 0.01 * ((p % 200) / 100.0 - 1));
        m.f64(MapBytes::kLat + 0.01 * ((p / 200 % 200) / 100.0 - 1));
    }
    m.i32(1);  // has attributes
    m.u32(static_cast<uint32_t>(attributes));
    m.i32(0);  // label attribute
    for (int32_t a = 0; a < attributes; ++a) m.i32(a == 0 ? 1 : 4);
    for (int32_t a = 0; a < attributes; ++a) {
        char name[20] = {'a'};
        m.raw(name, 20);
    }
    for (int32_t p = 0; p < points; ++p) m.i32(3 * p);
    return m.bytes;
}

// The id of the one drawn icon of icon_heavy_map, and its colour.
constexpr int32_t kHeavyIcon = 77;
constexpr uint16_t kHeavyIconPixel = 0xF800;  // red

// An icon table of `icons` empty entries (ids 1000 up, 0 x 0 pixels) and
// then one 16 x 16 icon of id kHeavyIcon, followed by `layers` point layers of
// one point each (on a grid of 16 x 16 places about 30 m apart around the
// centre, so that at 2 m a pixel their icons nearly tile a 240 x 320 view) that all show
// kHeavyIcon. With icons 0 it is the same map with one icon.
inline std::vector<uint8_t> icon_heavy_map(int32_t icons, int32_t layers) {
    MapBytes m(static_cast<uint32_t>(layers) + 1);
    m.i32(1000);
    m.i32(icons + 1);
    for (int32_t i = 0; i < icons; ++i) {
        m.i32(1000 + i);
        m.i32(0);
        m.i32(0);
    }
    m.i32(kHeavyIcon);
    m.i32(16);
    m.i32(16);
    for (int i = 0; i < 256; ++i) m.u16(kHeavyIconPixel);
    for (int32_t l = 0; l < layers; ++l) {
        m.vector_header(1, 1, 1);
        m.i32(kHeavyIcon);
        m.one_point_cell(l, MapBytes::kLon + 0.0005 * (l % 16 - 7.5), MapBytes::kLat + 0.0003 * (l / 16 % 16 - 7.5));
        m.i32(0);  // no attributes
    }
    return m.bytes;
}

// One point layer of icon id 5 with one point at the map's middle, then one
// icon table per (id, pixel) pair, each holding a 16 x 16 icon of that pixel.
inline std::vector<uint8_t> point_layer_then_icon_tables(const std::vector<std::pair<int32_t, uint16_t>>& tables) {
    MapBytes m(static_cast<uint32_t>(1 + tables.size()));
    m.vector_header(1, 1, 1);
    m.i32(5);
    m.one_point_cell(1, MapBytes::kLon, MapBytes::kLat);
    m.i32(0);
    for (const auto& t : tables) {
        m.i32(1000);
        m.i32(1);
        m.i32(t.first), m.i32(16), m.i32(16);
        for (int i = 0; i < 256; ++i) m.u16(t.second);
    }
    return m.bytes;
}

// One polyline layer of one cell with `parts` empty parts (12 bytes each):
// what it keeps grows in proportion to the file, several times its size.
inline std::vector<uint8_t> many_parts_map(int32_t parts) {
    MapBytes m(1);
    m.vector_header(3, 1, 1);
    m.i32(0), m.i32(0);  // two dropped values
    m.box(MapBytes::kLon - 1, MapBytes::kLat - 1, MapBytes::kLon + 1, MapBytes::kLat + 1);
    m.i32(0);
    m.i32(parts);
    for (int32_t p = 0; p < parts; ++p) m.i32(0), m.i32(0), m.i32(0);
    return m.bytes;
}

}  // namespace qzr_test
