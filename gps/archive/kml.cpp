#include "gps/archive/kml.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <unordered_set>

#include "base/file.h"
#include "base/path.h"
#include "base/text.h"
#include "base/xml.h"
#include "gps/storage/record_bytes.h"
#include "gps/storage/storage_log.h"
#include "gps/storage/track_seal.h"
#include "util/whole_file.h"

namespace gps {

namespace {

const char* const kKmlNamespace = "http://earth.google.com/kml/2.1";

std::string utf8(const std::wstring& text) { return pugi::as_utf8(text); }

void append_fixed(std::string& out, double value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    if (r.ec == std::errc())
        out.append(buf, r.ptr);
    else
        out += "0.000000";
}

struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
};

}  // namespace

// ---- text conversions -----------------------------------------------------------

bool parse_coordinates(std::wstring& text, GPSPoint& point) {
    const wchar_t* begin = text.c_str();
    const wchar_t* end = begin + text.size();
    const wchar_t* p = liba::skip_spaces(begin, end);
    double lon = 0.0, lat = 0.0;
    const wchar_t* q = liba::parse_double_wide(lon, p, end);
    if (!q) return false;
    q = liba::skip_spaces(q, end);
    if (q == end || *q != L',') return false;
    q = liba::skip_spaces(q + 1, end);
    const wchar_t* r = liba::parse_double_wide(lat, q, end);
    if (!r) return false;
    // An altitude may follow; the tuple ends at whitespace or the end.
    while (r != end && !liba::is_space(*r)) ++r;
    if (r != end) ++r;
    point.longitude = lon;
    point.latitude = lat;
    text.erase(0, static_cast<std::size_t>(r - begin));
    return true;
}

std::size_t format_record_angle(std::int32_t units, char* out) {
    // units x 360 / 2^32 = units x 45 / 2^29 exactly; times 10^6 it stays
    // within 2^57, so the six decimals are rounded exactly, ties to even.
    char* const start = out;
    std::int64_t n = static_cast<std::int64_t>(units) * 45;
    if (n < 0) {
        *out++ = '-';
        n = -n;
    }
    const std::uint64_t scaled = static_cast<std::uint64_t>(n) * 1000000u;
    std::uint64_t q = scaled >> 29;
    const std::uint64_t rest = scaled & ((1u << 29) - 1), half = 1u << 28;
    if (rest > half || (rest == half && (q & 1))) ++q;
    const std::uint64_t whole = q / 1000000u;
    std::uint64_t fraction = q % 1000000u;
    char digits[8];
    int k = 0;
    std::uint64_t w = whole;
    do {
        digits[k++] = static_cast<char>('0' + w % 10);
        w /= 10;
    } while (w > 0);
    while (k > 0) *out++ = digits[--k];
    *out++ = '.';
    for (int i = 5; i >= 0; --i) {
        out[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    out += 6;
    return static_cast<std::size_t>(out - start);
}

std::wstring kml_color(const unsigned char color[3]) {
    static const wchar_t* digits = L"0123456789ABCDEF";
    std::wstring out = L"FF";
    for (int i = 2; i >= 0; --i) {
        out += digits[color[i] >> 4];
        out += digits[color[i] & 15];
    }
    return out;
}

std::wstring kml_clean_text(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        std::uint32_t v = static_cast<std::uint32_t>(c);
        bool good = v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0xFFFD) ||
                    (v >= 0x10000 && v <= 0x10FFFF);
        if (good) out += c;
    }
    return out;
}

// ---- reading files ---------------------------------------------------------------

namespace {

// Hands the bytes of the file at path to sink in pieces; false when it cannot
// be read or sink answered false.
bool read_file_pieces(const std::string& path, const std::function<bool(const char*, std::size_t)>& sink) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::vector<char> buf(1 << 16);
    while (ok) {
        const ssize_t r = ::read(fd, buf.data(), buf.size());
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) ok = false;
        if (r <= 0) break;
        ok = sink(buf.data(), static_cast<std::size_t>(r));
    }
    ::close(fd);
    return ok;
}

}  // namespace

// ---- KMLDocument ------------------------------------------------------------------

KMLDocument::KMLDocument() { scratch_ = doc_.append_child("placemarks"); }

pugi::xml_node KMLDocument::new_mark_placemark() {
    pugi::xml_node p = scratch_.append_child("Placemark");
    marks_.push_back(p);
    return p;
}

pugi::xml_node KMLDocument::new_track_placemark() {
    pugi::xml_node p = scratch_.append_child("Placemark");
    tracks_.push_back(p);
    return p;
}

std::string KMLDocument::to_text() const {
    pugi::xml_document out;
    pugi::xml_node decl = out.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node kml = out.append_child("kml");
    kml.append_attribute("xmlns") = kKmlNamespace;
    pugi::xml_node document = kml.append_child("Document");
    for (const pugi::xml_node& n : marks_) document.append_copy(n);
    for (const pugi::xml_node& n : tracks_) document.append_copy(n);
    StringWriter w;
    out.save(w, " ", pugi::format_default, pugi::encoding_utf8);
    return w.text;
}

bool KMLDocument::save(const std::wstring& path) const {
    return util::replace_file(liba::path_expanded_narrow(path), to_text());
}

// ---- TrackReader -----------------------------------------------------------------------

TrackReader::TrackReader(Track& track, int window_records)
    : track_(track), window_records_(std::max(window_records, 1)) {}

GPSPoint TrackReader::read_point(int index) {
    GPSPoint p;
    if (window_.empty()) window_.assign(static_cast<std::size_t>(window_records_) * kPointRecordSize, 0);
    if (window_count_ == 0 || index < window_start_ || index >= window_start_ + window_count_) {
        window_start_ = index;
        window_count_ = std::max(track_.read_points_raw(index, window_records_, window_.data()), 0);
    }
    if (index < window_start_ || index >= window_start_ + window_count_) return p;
    position_ = (index - window_start_) * kPointRecordSize;
    p.decode_record(window_.data() + position_);
    position_ += kPointRecordSize;
    return p;
}

int TrackReader::read(void* buffer, int n) {
    int available = window_count_ * kPointRecordSize - position_;
    int k = std::max(0, std::min(n, available));
    if (k > 0) std::memcpy(buffer, window_.data() + position_, static_cast<std::size_t>(k));
    position_ += k;
    return k;
}

int TrackReader::skip(int n) {
    position_ += n;
    return n;
}

// ---- reading marks ---------------------------------------------------------------------

int read_kml_marks(std::string_view text, Marks& marks, int* tracks) {
    const std::size_t had = marks.marks.size();
    try {
        KmlReader reader;
        if (!reader.add(text.data(), text.size()) || !reader.finish()) return -1;
        if (tracks) *tracks = reader.tracks();
        const int n = static_cast<int>(reader.marks().size());
        marks.add_marks(std::move(reader.marks()));
        return n;
    } catch (const std::bad_alloc&) {
        marks.keep_first(had);
        return -1;
    }
}

// ---- GoogleEarthKMZ ------------------------------------------------------------------------

GoogleEarthKMZ::GoogleEarthKMZ(const std::wstring& path, int mode) : path_(path) {
    if (mode == 0)
        reader_ = std::make_unique<ZipReader>(path);
    else if (mode == 1)
        writer_ = std::make_unique<ZipWriter>(path);
}

GoogleEarthKMZ::~GoogleEarthKMZ() {
    writer_.reset();
    reader_.reset();
}

bool GoogleEarthKMZ::add_file(const std::wstring& local_path, const std::wstring& folder) {
    return writer_ && writer_->add(local_path, folder);
}

std::vector<std::wstring> GoogleEarthKMZ::list_entries() {
    return reader_ ? reader_->list_entries() : std::vector<std::wstring>();
}

bool GoogleEarthKMZ::extract_entry(const std::wstring& entry, const std::wstring& folder) {
    if (!reader_ || !reader_->is_open()) return false;
    std::wstring file_name;
    if (!zip_entry_file_name(entry, file_name)) {
        storage_log(L"KMZ: refused entry with an unsafe name '" + kml_clean_text(entry) + L"'\n");
        return false;
    }
    if (!reader_->open_entry(entry)) {
        storage_log(L"KMZ: can't open entry '" + file_name + L"'\n");
        return false;
    }
    const std::uint64_t size = reader_->entry_size();
    if (size > static_cast<std::uint64_t>(AppendReadFile::max_size)) {
        reader_->close_entry();
        storage_log(L"KMZ: refused entry '" + file_name + L"' of " + std::to_wstring(size) + L" bytes\n");
        return false;
    }
    const std::string dir = liba::path_expanded_narrow(folder.empty() ? std::wstring(L".") : folder);
    if (Track::free_disk_space(dir) < static_cast<double>(size) + 176.0) {
        reader_->close_entry();
        storage_log(L"KMZ: not enough free space for entry '" + file_name + L"'\n");
        return false;
    }
    util::ReplacementFile out(liba::path_expanded_narrow(liba::path_join(folder, file_name)));
    if (!out.ok()) {
        reader_->close_entry();
        storage_log(L"KMZ: can't create a file for entry '" + file_name + L"'\n");
        return false;
    }
    bool ok = true;
    std::uint64_t total = 0;
    std::vector<char> buf(65536);
    while (ok) {
        int r = reader_->read(buf.data(), static_cast<int>(buf.size()));
        if (r < 0) ok = false;
        if (r <= 0) break;
        total += static_cast<std::uint64_t>(r);
        if (total > size || !out.write(buf.data(), static_cast<std::size_t>(r))) ok = false;
    }
    if (total != size) ok = false;
    if (!reader_->close_entry()) ok = false;  // CRC error or a short entry
    if (!ok) {
        out.abandon();
        storage_log(L"KMZ: entry '" + file_name + L"' is damaged; not extracted\n");
        return false;
    }
    if (!out.commit()) {
        storage_log(L"KMZ: can't write '" + file_name + L"'\n");
        return false;
    }
    return true;
}

namespace {

std::function<void(const std::string&)>& import_hook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

void import_step(const std::string& step) {
    if (import_hook()) import_hook()(step);
}

}  // namespace

void GoogleEarthKMZ::set_import_hook(std::function<void(const std::string& step)> hook) {
    import_hook() = std::move(hook);
}

bool GoogleEarthKMZ::import_track(const std::wstring& name, const std::wstring& target) {
    if (name.empty() || !is_open()) return false;
    const std::wstring level0_name = name + L".0";
    std::wstring entry;
    for (const std::wstring& e : list_entries()) {
        std::wstring file_name;
        if (zip_entry_file_name(e, file_name) && file_name == level0_name) entry = e;
    }
    if (entry.empty()) {
        storage_log(L"KMZ: the archive holds no level 0 of the track '" + kml_clean_text(name) +
                    L"'; nothing imported\n");
        return false;
    }
    // The budget: level 0 within the track format's limit, and room for it
    // and for levels 1..9 rebuilt from it, at most 9 x 16 bytes a point.
    if (!reader_->open_entry(entry)) return false;
    const std::uint64_t size = reader_->entry_size();
    reader_->close_entry();
    const std::string target_path = liba::path_expanded_narrow(target);
    const std::string folder = liba::path_expanded_narrow(liba::path_directory(target));
    if (size > static_cast<std::uint64_t>(AppendReadFile::max_size)) {
        storage_log(L"KMZ: the track '" + kml_clean_text(name) + L"' of " + std::to_wstring(size) +
                    L" bytes is larger than a track may be; nothing imported\n");
        return false;
    }
    const double needed = static_cast<double>(size) * 5.5 + (1 << 20);
    if (Track::free_disk_space(folder) < needed) {
        storage_log(L"KMZ: not enough free space to import the track '" + kml_clean_text(name) + L"' (" +
                    std::to_wstring(static_cast<long long>(needed)) + L" bytes needed); nothing imported\n");
        return false;
    }
    util::remove_stale_temporaries(target_path);
    const std::string temp = util::make_temporary_folder(target_path);
    if (temp.empty()) {
        storage_log(L"KMZ: can't make a folder beside '" + target + L"'; nothing imported\n");
        return false;
    }
    const std::wstring temp_track = liba::path_join(liba::to_wide(temp), name);
    bool ok = extract_entry(entry, liba::to_wide(temp));
    import_step("extracted");
    if (ok) {
        // Opening for recording cuts a torn tail and rebuilds every level.
        Track track(temp_track);
        ok = track.levels_agree() && track.flush();
    }
    import_step("rebuilt");
    // The seal of the track replaced goes first; the new one comes last,
    // once every level is in place (a rename changes the files' change
    // times, so the seal is made afresh from the files renamed).
    if (ok && !remove_seal(seal_path(target_path))) {
        ok = false;
        storage_log(L"KMZ: can't remove the seal of '" + target + L"'\n");
    }
    for (int l = kTrackLevels - 1; l >= 0 && ok; --l) {
        const std::string from = liba::path_expanded_narrow(temp_track + L"." + std::to_wstring(l));
        const std::string to = target_path + "." + std::to_string(l);
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            ok = false;
            storage_log(L"KMZ: can't put the imported level " + std::to_wstring(l) + L" in place\n");
        }
        import_step("renamed " + std::to_string(l));
    }
    if (ok && !seal_level_files(target_path))
        storage_log(L"KMZ: the imported track '" + kml_clean_text(name) + L"' is not sealed\n");
    util::sync_folder_of(target_path);
    // The temporary folder goes, with what an interrupted extraction left.
    os::remove_folder_of_files(temp);
    storage_log(ok ? L"KMZ: imported the track '" + kml_clean_text(name) + L"' as '" + target + L"'\n"
                   : L"KMZ: the track '" + kml_clean_text(name) + L"' was not imported\n");
    return ok;
}

bool GoogleEarthKMZ::extract(const std::wstring& name, const std::wstring& folder) {
    return import_track(name, liba::path_join(folder, name));
}

std::vector<std::wstring> GoogleEarthKMZ::list_tracks() {
    // A name already listed is found through a set: an archive may hold
    // many entries, and the listing stays in time linear in them.
    std::vector<std::wstring> names;
    std::unordered_set<std::wstring> listed;
    for (const std::wstring& entry : list_entries()) {
        std::wstring file_name;
        if (!zip_entry_file_name(entry, file_name)) continue;
        std::wstring ext = liba::path_extension(file_name);
        if (ext != L"0" && ext != L"1") continue;
        std::wstring base = liba::path_base_name(file_name);
        if (!base.empty() && listed.insert(base).second) names.push_back(std::move(base));
    }
    return names;
}

bool GoogleEarthKMZ::read_marks(Marks& marks) {
    // An allocation that fails fails this read, not the program: by the
    // time it is caught, what the reading held is freed, and the marks it
    // added are taken away again.
    const std::size_t had = marks.marks.size();
    try {
        return read_marks_whole(marks);
    } catch (const std::bad_alloc&) {
        marks.keep_first(had);
    }
    try {
        storage_log(L"KML: '" + path_ + L"' refused: not enough memory to read it\n");
    } catch (const std::bad_alloc&) {}
    return false;
}

bool GoogleEarthKMZ::read_marks_whole(Marks& marks) {
    KmlReader kml;
    const auto take = [&kml](const char* p, std::size_t n) { return kml.add(p, n); };
    std::wstring source = path_;
    bool read = false;
    if (reader_ && reader_->is_open()) {
        // The last entry with the extension "kml" is the document.
        std::wstring doc_entry;
        for (const std::wstring& entry : list_entries())
            if (liba::path_extension(entry) == L"kml") doc_entry = entry;
        if (doc_entry.empty()) return false;
        source += L" (" + kml_clean_text(doc_entry) + L")";
        read = reader_->read_entry(doc_entry, take, UINT64_MAX);
    } else {
        read = read_file_pieces(liba::path_expanded_narrow(path_), take);
    }
    // All or nothing: a document cut short or damaged adds no mark.
    if (!read || !kml.finish()) {
        const std::wstring why = kml.error();
        if (!why.empty())
            storage_log(L"KML: '" + source + L"' refused: " + why + L"\n");
        else if (reader_ && reader_->is_open())
            storage_log(L"KML: '" + source + L"' is damaged\n");
        return false;
    }
    marks.add_marks(std::move(kml.marks()));
    return true;
}

// ---- KMZWriter -------------------------------------------------------------------------------

KMZWriter::KMZWriter(const std::wstring& path) : path_(path) {
    replacement_ = std::make_unique<util::ReplacementFile>(liba::path_expanded_narrow(path));
    if (!replacement_->ok()) {
        ok_ = false;
        storage_log(L"KMZWriter: can't create a file beside '" + path + L"'\n");
        return;
    }
    // The zip writer opens the temporary file by name.
    archive_ = std::make_unique<GoogleEarthKMZ>(liba::to_wide(replacement_->temp_path()), 1);
    if (!archive_->writer() || !archive_->writer()->is_open()) ok_ = false;
}

KMZWriter::~KMZWriter() { finish(); }

void KMZWriter::add_mark(const GPSPoint& position, const MarkText& name, const MarkText& comment, const IconId& icon) {
    pugi::xml_node p = document_.new_mark_placemark();
    p.append_child("description").text() = liba::xml_carried_utf8(comment.utf8()).c_str();
    p.append_child("name").text() = liba::xml_carried_utf8(name.utf8()).c_str();
    pugi::xml_node style = p.append_child("Style");
    pugi::xml_node ic = style.append_child("IconStyle").append_child("Icon");
    std::wstring address;
    int x, y, w, h;
    if (IconTable::find_by_id(icon, address, x, y, w, h)) {
        // The palette cell is what other readers know; the id keeps the
        // icon's own name, since two icons share one palette cell.
        style.append_attribute("id") = (std::string(icon.name.utf8()) + "." + std::to_string(++styles_)).c_str();
        ic.append_child("href").text() = utf8(address).c_str();
        ic.append_child("x").text() = x;
        ic.append_child("y").text() = y;
        ic.append_child("w").text() = w;
        ic.append_child("h").text() = h;
    }
    std::string coords;
    append_fixed(coords, position.longitude);
    coords += ',';
    append_fixed(coords, position.latitude);
    coords += ",0";
    p.append_child("Point").append_child("coordinates").text() = coords.c_str();
}

namespace {

// Points whose text is made and compressed as one block: at most 26 bytes
// each ("-180.000000,-180.000000,0 ": a record may hold any angle), within
// ParallelDeflate::kBlock.
constexpr int kCoordinatesWindow = 4096;
static_assert(kCoordinatesWindow * 26 <= ParallelDeflate::kBlock, "a window's text fits one block");

// "lon,lat,0 " for each of count point records; the bytes written.
std::size_t format_coordinates(const unsigned char* records, std::size_t count, char* out) {
    char* const start = out;
    for (std::size_t k = 0; k < count; ++k) {
        const unsigned char* rec = records + k * kPointRecordSize;
        out += format_record_angle(get_i32(rec), out);
        *out++ = ',';
        out += format_record_angle(get_i32(rec + 4), out);
        std::memcpy(out, ",0 ", 3);
        out += 3;
    }
    return static_cast<std::size_t>(out - start);
}

// The text a track's coordinates node holds in the document until the
// archive is written: a control character, which no name or description
// keeps (kml_clean_text), so its escaped form in the saved text is found
// only where the coordinates go.
const char* const kCoordinatesMark = "\x01";

const std::string& saved_coordinates_mark() {
    static const std::string mark = [] {
        pugi::xml_document d;
        d.append_child("a").text() = kCoordinatesMark;
        StringWriter w;
        d.save(w, "", pugi::format_raw | pugi::format_no_declaration);
        const std::size_t open = w.text.find('>'), close = w.text.rfind('<');
        return w.text.substr(open + 1, close - open - 1);
    }();
    return mark;
}

}  // namespace

void KMZWriter::add_track(Track& track, int from, int to, const std::wstring& name, const std::wstring& description,
                          const unsigned char color[3], int width) {
    const int n = track.count(0);
    from = std::clamp(from, 0, n);
    to = std::clamp(to, 0, n);
    pugi::xml_node p = document_.new_track_placemark();
    p.append_child("description").text() = utf8(kml_clean_text(description)).c_str();
    p.append_child("name").text() = utf8(kml_clean_text(name)).c_str();
    pugi::xml_node line = p.append_child("Style").append_child("LineStyle");
    line.append_child("color").text() = utf8(kml_color(color)).c_str();
    line.append_child("width").text() = width;
    pugi::xml_node ls = p.append_child("LineString");
    ls.append_child("extrude").text() = "1";
    ls.append_child("tessellate").text() = "1";
    ls.append_child("coordinates").text() = kCoordinatesMark;
    // "lon,lat,0 " for each point: the records are read here a window at a
    // time, and the workers write them as text while they compress it.
    DeflatedPiece piece;
    if (to > from) piece.bytes.reserve(static_cast<std::size_t>(to - from) * 8);
    ParallelDeflate deflate(-1, [&piece](const unsigned char* b, std::size_t k) {
        piece.bytes.insert(piece.bytes.end(), b, b + k);
        return true;
    });
    bool ok = true;
    for (int i = from; i < to && ok;) {
        const int want = std::min(kCoordinatesWindow, to - i);
        std::vector<unsigned char> records(static_cast<std::size_t>(want) * kPointRecordSize);
        if (track.read_points_raw(i, want, records.data()) != want) {
            storage_log(L"KMZWriter: can't read point " + std::to_wstring(i) + L" of '" + track.name() + L"'\n");
            ok = false;
            break;
        }
        ok = deflate.write_made([records = std::move(records)](unsigned char* out, std::size_t& n) {
            n = format_coordinates(records.data(), records.size() / kPointRecordSize, reinterpret_cast<char*>(out));
            return true;
        });
        i += want;
    }
    if (!ok || !deflate.flush()) {
        ok_ = false;
        piece = DeflatedPiece();
    }
    piece.crc = deflate.crc();
    piece.size = deflate.size();
    coordinates_.push_back(std::move(piece));
}

bool KMZWriter::add_track_files(Track& track) {
    if (!archive_ || !ok_) return false;
    // What the track holds in its buffers is written out first. The seal
    // spares an opening the comparison of what a crash cannot touch, not of
    // a change made in place from outside: here every level is compared
    // with level 0, and one that differs is rebuilt before it goes out.
    track.flush();
    if (!track.check_levels_whole()) {
        ok_ = false;
        storage_log(L"KMZWriter: the levels of '" + track.name() + L"' disagree with level 0 and were not rebuilt\n");
        return false;
    }
    return add_track_files(track.name());
}

bool KMZWriter::add_track_files(const std::wstring& name) {
    if (!archive_ || !ok_) return false;
    bool ok = true;
    for (int l = 0; l < kTrackLevels; ++l) {
        const std::wstring file = name + L"." + std::to_wstring(l);
        if (!os::path_exists(file)) continue;
        if (!archive_->add_file(file, L"")) ok = false;
        // The disk takes the archive so far while the next entry is made.
        replacement_->start_writeback();
    }
    if (!ok) ok_ = false;
    return ok;
}

bool KMZWriter::finish() {
    if (finished_) return ok_;
    finished_ = true;
    if (archive_ && archive_->writer()) {
        // The document's text with each track's coordinates spliced in
        // where its mark was saved.
        const std::string text = document_.to_text();
        const std::string& mark = saved_coordinates_mark();
        std::vector<std::string_view> texts;
        std::size_t at = 0;
        for (std::size_t cut = text.find(mark); cut != std::string::npos; cut = text.find(mark, at)) {
            texts.emplace_back(text.data() + at, cut - at);
            at = cut + mark.size();
        }
        texts.emplace_back(text.data() + at, text.size() - at);
        if (!ok_ || !archive_->writer()->add_spliced(L"Doc.kml", texts, coordinates_)) ok_ = false;
        if (!archive_->writer()->close()) ok_ = false;
    } else {
        ok_ = false;
    }
    archive_.reset();
    if (!replacement_->ok()) return false;
    if (ok_ && !replacement_->commit()) ok_ = false;
    if (!ok_) {
        replacement_->abandon();
        storage_log(L"KMZWriter: export to '" + path_ + L"' failed; the old file is kept\n");
    }
    return ok_;
}

}  // namespace gps
