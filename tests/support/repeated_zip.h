#pragma once
// A zip archive with one deflated entry made of pieces of text, each written
// a number of times. A piece is deflated once (a full flush makes its bytes
// stand alone) and those bytes are written as often as asked, so an entry of
// hundreds of megabytes, a deflate bomb, costs little to make.
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/text.h"
#include "gps/archive/kml.h"

namespace wrtest {

class RepeatedZip {
public:
    // level: of deflate (9 packs a repeated piece best; 1 is fastest).
    RepeatedZip(const std::string& path, const std::string& entry, int level = 9) {
        ok_ = deflateInit2(&zs_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        zip_ = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
        zip_fileinfo info{};
        ok_ = ok_ && zip_ &&
              zipOpenNewFileInZip2(zip_, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 1) ==
                  ZIP_OK;
    }
    ~RepeatedZip() {
        if (zip_) finish();
    }

    // Appends text, times times over.
    void add(const std::string& text, std::uint64_t times = 1) {
        const std::string deflated = deflate_piece(text, Z_FULL_FLUSH);
        const uLong piece_crc = crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
        for (std::uint64_t i = 0; i < times && ok_; ++i) {
            ok_ = zipWriteInFileInZip(zip_, deflated.data(), static_cast<unsigned>(deflated.size())) == ZIP_OK;
            crc_ = crc32_combine(crc_, piece_crc, static_cast<z_off_t>(text.size()));
            size_ += text.size();
        }
    }

    // Ends the entry and the archive; false when anything failed.
    bool finish() {
        const std::string tail = deflate_piece(std::string(), Z_FINISH);
        deflateEnd(&zs_);
        ok_ = ok_ && zipWriteInFileInZip(zip_, tail.data(), static_cast<unsigned>(tail.size())) == ZIP_OK;
        ok_ = ok_ && zipCloseFileInZipRaw(zip_, static_cast<uLong>(size_), crc_) == ZIP_OK;
        ok_ = zipClose(zip_, nullptr) == ZIP_OK && ok_;
        zip_ = nullptr;
        return ok_;
    }

    std::uint64_t size() const { return size_; }

private:
    std::string deflate_piece(const std::string& in, int flush) {
        std::string out(in.size() + in.size() / 8 + 1024, '\0');
        zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        zs_.avail_in = static_cast<uInt>(in.size());
        zs_.next_out = reinterpret_cast<Bytef*>(out.data());
        zs_.avail_out = static_cast<uInt>(out.size());
        if (deflate(&zs_, flush) == Z_STREAM_ERROR) ok_ = false;
        out.resize(out.size() - zs_.avail_out);
        return out;
    }

    z_stream zs_{};
    zipFile zip_ = nullptr;
    uLong crc_ = crc32(0, nullptr, 0);
    std::uint64_t size_ = 0;
    bool ok_ = false;
};

// Mark i of a marks archive as the program writes it.
inline std::string archive_mark_text(int i) {
    static const char* const icons[][2] = {{"pushpin", "<href>root://icons/palette-3.png</href><x>224</x><y>0</y>"},
                                           {"flag", "<href>root://icons/palette-4.png</href><x>160</x><y>128</y>"}};
    const auto& icon = icons[i % 2];
    char coordinates[64];
    std::snprintf(coordinates, sizeof coordinates, "%.6f,%.6f,0", 24.0 + (i % 1000) * 1e-3, 60.0 + (i / 1000) * 1e-4);
    return std::string("\t\t<Placemark>\n\t\t\t<description />\n\t\t\t<name>mark ") + std::to_string(i) +
           "</name>\n\t\t\t<Style id=\"" + icon[0] + "." + std::to_string(i + 1) +
           "\">\n\t\t\t\t<IconStyle>\n\t\t\t\t\t<Icon>\n\t\t\t\t\t\t" + icon[1] +
           "<w>32</w><h>32</h>\n\t\t\t\t\t</Icon>\n\t\t\t\t</IconStyle>\n\t\t\t</Style>\n\t\t\t<Point>\n\t\t\t\t"
           "<coordinates>" +
           coordinates + "</coordinates>\n\t\t\t</Point>\n\t\t</Placemark>\n";
}

// The same mark as it is read.
inline gps::Mark archive_mark(int i) {
    gps::Mark m;
    m.global = true;
    m.name = L"mark " + std::to_wstring(i);
    m.icon = gps::IconId(1, i % 2 ? L"flag" : L"pushpin");
    char coordinates[64];
    std::snprintf(coordinates, sizeof coordinates, "%.6f,%.6f,0", 24.0 + (i % 1000) * 1e-3, 60.0 + (i / 1000) * 1e-4);
    std::wstring text = liba::to_wide(coordinates);
    gps::parse_coordinates(text, m.position);
    m.position = gps::stored_mark_position(m.position.longitude, m.position.latitude);
    return m;
}

// A marks archive of n distinct marks (marks 0 .. n-1), as the program writes it.
inline bool write_marks_archive(const std::string& path, int n) {
    RepeatedZip zip(path, "Doc.kml", 1);
    zip.add(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://earth.google.com/kml/2.1\">\n"
        "\t<Document>\n");
    std::string batch;
    for (int i = 0; i < n; ++i) {
        batch += archive_mark_text(i);
        if (batch.size() > (1u << 20)) {
            zip.add(batch);
            batch.clear();
        }
    }
    zip.add(batch + "\t</Document>\n</kml>\n");
    return zip.finish();
}

}  // namespace wrtest
