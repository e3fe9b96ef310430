#include "plugins/qzr/shapes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "plugins/qzr/canvas.h"
#include "plugins/qzr_format/map_format.h"
#include "util/utf.h"

namespace qzr {

bool to_fixed(double degrees, int32_t& out) {
    if (!std::isfinite(degrees)) return false;
    out = saturate_i32(degrees * kFixedOne);
    return true;
}

bool CVBox::intersects_view(CVProjection& projection, const PixelRect& view) const {
    const PixelPoint a = projection.GeoToPixel({min_x, min_y});
    const PixelPoint b = projection.GeoToPixel({max_x, max_y});
    const int32_t left = std::max(std::min(a.x, b.x), view.left);
    const int32_t right = std::min(std::max(a.x, b.x), view.right);
    const int32_t top = std::max(std::min(a.y, b.y), view.top);
    const int32_t bottom = std::min(std::max(a.y, b.y), view.bottom);
    return left < right && top < bottom;
}

void CVPolylineShape::Paint(CVCanvas& canvas, CVProjection& projection, std::vector<PixelPoint>&) const {
    if (points.empty() || part_count != 1) return;
    const PixelPoint first = projection.FixedToPixel(points[0].x, points[0].y);
    canvas.move_to(first.x, first.y);
    for (size_t i = 1; i < points.size(); ++i) {
        const PixelPoint p = projection.FixedToPixel(points[i].x, points[i].y);
        canvas.line_to(p.x, p.y, 1);
    }
}

void CVPolygonShape::Paint(CVCanvas& canvas, CVProjection& projection, std::vector<PixelPoint>& scratch) const {
    if (points.empty() || part_count != 1) return;
    scratch.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) scratch[i] = projection.FixedToPixel(points[i].x, points[i].y);
    canvas.fill_polygon(scratch.data(), static_cast<int32_t>(scratch.size()));
}

void AttributeLayout::set(const std::vector<int32_t>& attribute_types) {
    types = attribute_types;
    offsets.clear();
    record_size = 0;
    for (int32_t t : types) {
        offsets.push_back(record_size);
        record_size += static_cast<uint32_t>(format::attribute_value_size(t));
    }
}

void CVPointSet::reserve_values(const AttributeLayout& layout) { values.assign(points.size() * layout.record_size, 0); }

void CVPointSet::set_value(const AttributeLayout& layout, int32_t point, int32_t attribute, int32_t type,
                           const void* bytes) {
    if (point < 0 || point >= point_count() || attribute < 0 || attribute >= static_cast<int32_t>(layout.types.size()))
        return;
    const size_t a = static_cast<size_t>(attribute);
    if (layout.types[a] != type) return;
    const size_t size = static_cast<size_t>(format::attribute_value_size(type));
    const size_t at = static_cast<size_t>(point) * layout.record_size + layout.offsets[a];
    if (size == 0 || at + size > values.size()) return;
    std::memcpy(values.data() + at, bytes, size);
}

bool CVPointSet::value_text(const AttributeLayout& layout, int32_t point, int32_t attribute, std::wstring& out) const {
    out.clear();
    if (point < 0 || point >= point_count() || attribute < 0 || attribute >= static_cast<int32_t>(layout.types.size()))
        return false;
    const size_t a = static_cast<size_t>(attribute);
    const int32_t type = layout.types[a];
    const size_t size = static_cast<size_t>(format::attribute_value_size(type));
    const size_t at = static_cast<size_t>(point) * layout.record_size + layout.offsets[a];
    if (size == 0 || at + size > values.size()) return false;
    const uint8_t* v = values.data() + at;
    char buf[64];
    if (type == format::ATTR_INT) {
        int32_t i;
        std::memcpy(&i, v, 4);
        auto r = std::to_chars(buf, buf + sizeof buf, i);
        out.assign(buf, r.ptr);
        return true;
    }
    if (type == format::ATTR_DOUBLE) {
        double d;
        std::memcpy(&d, v, 8);
        auto r = std::to_chars(buf, buf + sizeof buf, d);
        if (r.ec != std::errc()) return false;
        out.assign(buf, r.ptr);
        return true;
    }
    // Text: UTF-16 units up to the first zero, at most 50.
    char16_t units[format::kTextUnits];
    std::memcpy(units, v, sizeof units);
    int n = 0;
    while (n < format::kTextUnits && units[n] != 0) ++n;
    out += util::wide_from_utf16(std::u16string_view(units, static_cast<size_t>(n)));
    return true;
}

int32_t CVIconTable::pixel_count(int32_t n) const {
    int64_t sum = 0;
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(entries.size()); ++i)
        sum += static_cast<int64_t>(entries[static_cast<size_t>(i)].width) * entries[static_cast<size_t>(i)].height;
    return static_cast<int32_t>(sum);
}

const uint16_t* CVIconTable::icon_pixels(int32_t id, const Entry** entry) const {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].id != id) continue;
        if (entry) *entry = &entries[i];
        const int32_t offset = pixel_count(static_cast<int32_t>(i));
        return pixels.data() + offset;
    }
    return nullptr;
}

}  // namespace qzr
