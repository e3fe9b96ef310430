// qzrdump FILE...: lists what a qzr map holds, layer by layer, through the
// same bounded reader as the plug-ins. Exit status 0 when every file reads,
// 1 when one does not (the listing then ends with where and why), 2 on usage.
#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "plugins/qzr_format/map_format.h"
#include "plugins/qzr_format/reader.h"

namespace {

using namespace qzr::format;

// Any type not listed here prints as "unknown".
const char* type_name(int32_t type) {
    switch (type) {
        case SFT_POINT: return "point";
        case SFT_POLYLINE: return "polyline";
        case SFT_POLYGON: return "polygon";
        case SFT_ICONS: return "icons";
        case SFT_IMAGE: return "picture";
        case SFT_RRE: return "raster";
        default: return "unknown";
    }
}

const char* attribute_type_name(int32_t type) {
    switch (type) {
        case ATTR_INT: return "int";
        case ATTR_DOUBLE: return "double";
        case ATTR_TEXT: return "text";
        default: return "none";
    }
}

// The low byte is printed first, so 0x0000FF prints as "#FF0000".
std::string colour(uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return buf;
}

// Prints each layer when it ends; keeps the counts of the layer being read.
class Dump : public MapSink {
public:
    bool on_map(uint32_t version, int32_t layer_count) override {
        std::printf("version %" PRIu32 "\nlayers %d\n", version, layer_count);
        return true;
    }
    // Only the per-layer state is reset here. box_ and have_box_ keep running across every layer
    // of the file.
    void on_layer_start(int index) override {
        index_ = index;
        type_ = 0;
        header_ = VectorHeader{};
        has_header_ = false;
        cells_.clear();
        parts_.clear();
        points_ = 0;
        skipped_parts_ = 0;
        icon_id_ = 0;
        label_ = -1;
        attributes_.clear();
        line_.clear();
    }
    void on_layer_type(int32_t type) override { type_ = type; }
    // Grows box_ to the union of every vector header's box, starting from the first one seen.
    bool on_vector_header(const VectorHeader& h) override {
        header_ = h;
        has_header_ = true;
        if (!have_box_) {
            box_ = h.box;
            have_box_ = true;
        } else {
            box_.min_x = std::min(box_.min_x, h.box.min_x);
            box_.min_y = std::min(box_.min_y, h.box.min_y);
            box_.max_x = std::max(box_.max_x, h.box.max_x);
            box_.max_y = std::max(box_.max_y, h.box.max_y);
        }
        return true;
    }
    bool on_point_layer(int32_t icon_id) override {
        icon_id_ = icon_id;
        return true;
    }
    bool on_cell(CellKind kind, int32_t, const CellHeader&) override {
        ++cells_[kind];
        return true;
    }
    // Point records and the points of parts (on_part_points) add to the same points_ total.
    bool on_points(int32_t, const PointRecord*, int32_t count) override {
        points_ += count;
        return true;
    }
    bool on_part(CellKind kind, int32_t, const PartHeader& part, const std::vector<uint32_t>&) override {
        ++parts_[kind];
        // Any part whose part_count is not 1 is counted here for the "not drawn" note that
        // on_layer_end prints.
        if (part.part_count != 1) ++skipped_parts_;
        return true;
    }
    bool on_part_points(const double*, int32_t count) override {
        points_ += count;
        return true;
    }
    // Keeps only the most recent attribute list and label for the layer.
    bool on_attributes(int32_t label, const std::vector<Attribute>& attributes) override {
        label_ = label;
        attributes_ = attributes;
        return true;
    }
    // Builds the summary line for an icon layer: the icon count, then one indented line per icon
    // with its id and size.
    bool on_icons(std::vector<IconEntry>& entries, std::vector<uint16_t>&) override {
        line_ = std::to_string(entries.size()) + " icons";
        for (const auto& e : entries)
            line_ +=
                "\n  icon " + std::to_string(e.id) + " " + std::to_string(e.width) + "x" + std::to_string(e.height);
        return true;
    }
    bool on_image(const ImageRecord& image, Reader&) override {
        char buf[200];
        // Elements 0 and 5 of the georeference are printed as the origin, and 9 and 13 as the
        // steps. snprintf truncates anything longer than the buffer.
        std::snprintf(buf, sizeof buf, "\"%s\" %dx%d, %d bytes, origin %.6f,%.6f, steps %g,%g", image.name.c_str(),
                      image.width, image.height, image.size, image.georeference[0], image.georeference[5],
                      image.georeference[9], image.georeference[13]);
        line_ = buf;
        return true;
    }
    bool on_raster(const RasterRecord& r) override {
        char buf[300];
        const RasterHeader& h = r.header;
        std::snprintf(buf, sizeof buf,
                      "\"%s\" cache %d, %dx%d in %dx%d frames of %dx%d, bounds %.6f,%.6f - %.6f,%.6f, %zu frames, "
                      "bodies %u bytes",
                      r.text.c_str(), r.cache_id, h.width, h.height, h.columns, h.rows, h.frame_width, h.frame_height,
                      h.min_longitude, h.min_latitude, h.max_longitude, h.max_latitude, r.frames.size(), r.bodies_size);
        line_ = buf;
        return true;
    }
    // Prints the whole line for a layer only when it ends. An unreadable layer gets its type and
    // header but none of the counts.
    void on_layer_end(int, bool ok) override {
        std::printf("layer %d: %s", index_, type_name(type_));
        if (has_header_) {
            std::printf(" \"%s\" box %.6f,%.6f - %.6f,%.6f pen %s", header_.name.c_str(), header_.box.min_x,
                        header_.box.min_y, header_.box.max_x, header_.box.max_y, colour(header_.pen).c_str());
            if (header_.has_brush) std::printf(" brush %s", colour(header_.brush).c_str());
            std::printf(" cells %dx%d", header_.nx, header_.ny);
        }
        if (!ok) {
            std::printf(" (unreadable)\n");
            return;
        }
        switch (type_) {
            case SFT_POINT:
                std::printf(", icon %d, %d points", icon_id_, points_);
                if (!attributes_.empty()) {
                    std::printf(", attributes");
                    for (const auto& a : attributes_)
                        std::printf(" %s(%s)", a.name.c_str(), attribute_type_name(a.type));
                    // The label is named only when its index falls inside the attribute list; the
                    // default of -1 prints nothing.
                    if (label_ >= 0 && label_ < static_cast<int32_t>(attributes_.size()))
                        std::printf(", label %s", attributes_[static_cast<size_t>(label_)].name.c_str());
                }
                break;
            case SFT_POLYLINE: std::printf(", %d parts, %d points", parts_[CellKind::polyline], points_); break;
            case SFT_POLYGON:
                std::printf(", %d polygons, %d outlines, %d points", parts_[CellKind::polygon],
                            parts_[CellKind::outline], points_);
                break;
            // Icon, picture, raster and unknown layers print the line_ that their callback built,
            // which stays empty if no callback ran.
            default: std::printf(", %s", line_.c_str()); break;
        }
        // The note counts parts whose part_count is not 1.
        if (skipped_parts_) std::printf(" (%d of several rings or lines, not drawn)", skipped_parts_);
        std::printf("\n");
    }

    // Called after read_map even when it fails, so the box then covers only the layers read before
    // the error.
    void print_box() const {
        if (have_box_)
            std::printf("box %.6f,%.6f - %.6f,%.6f\n", box_.min_x, box_.min_y, box_.max_x, box_.max_y);
        else
            std::printf("box none\n");
    }

private:
    int index_ = 0;
    int32_t type_ = 0;
    VectorHeader header_;
    bool has_header_ = false;
    std::map<CellKind, int> cells_, parts_;
    int points_ = 0, skipped_parts_ = 0;
    int32_t icon_id_ = 0, label_ = -1;
    std::vector<Attribute> attributes_;
    std::string line_;
    Box box_;
    bool have_box_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qzrdump FILE...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        // File names are printed only when there are several files, with a blank line before each
        // one after the first.
        if (argc > 2) std::printf("%s%s\n", i > 1 ? "\n" : "", argv[i]);
        Reader reader;
        std::string error;
        // A file that cannot be opened sets status 1, and the remaining files are still listed.
        if (!reader.open_file(argv[i], &error)) {
            std::fprintf(stderr, "qzrdump: %s: %s\n", argv[i], error.c_str());
            status = 1;
            continue;
        }
        // A new Dump for each file keeps the boxes of different files apart.
        Dump dump;
        ReadStatus st = read_map(reader, dump);
        dump.print_box();
        if (!st.ok) {
            std::fprintf(stderr, "qzrdump: %s: not a readable map: %s at byte %" PRIu64 "\n", argv[i], st.error.c_str(),
                         st.offset);
            status = 1;
        }
    }
    return status;
}
