#include "gps/archive/kml.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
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

std::string utf8(const std::wstring& text) { return pugi::as_utf8(text); }

void append_fixed(std::string& out, double value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    if (r.ec == std::errc())
        out.append(buf, r.ptr);
    else
        out += "0.000000";
}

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

// The angle as the writer writes it ("%.6f"), read back exactly: the
// millionths of an angle are a whole number a double holds exactly, and
// their quotient by a million is the double nearest that decimal, as reading
// its text gives.
double stored_mark_angle(double degrees) { return std::round(degrees * 1e6) / 1e6; }

GPSPoint stored_mark_position(double longitude, double latitude) {
    return GPSPoint(stored_mark_angle(longitude), stored_mark_angle(latitude));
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

namespace {

const char kDocumentHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://earth.google.com/kml/2.1\">\n";

// Text as an XML element's content: "&", "<" and ">" escaped. The text holds
// only characters XML carries (the callers clean it first).
void append_escaped(std::string& out, std::string_view text) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* entity = nullptr;
        switch (text[i]) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            default: break;
        }
        if (!entity) continue;
        out.append(text.data() + from, i - from);
        out += entity;
        from = i + 1;
    }
    out.append(text.data() + from, text.size() - from);
}

void append_element(std::string& out, const char* indent, const char* name, std::string_view text) {
    out += indent;
    out += '<';
    out += name;
    out += '>';
    append_escaped(out, text);
    out += "</";
    out += name;
    out += ">\n";
}

void append_element(std::string& out, const char* indent, const char* name, int value) {
    append_element(out, indent, name, std::to_string(value));
}

// The text handed to the deflater at a time.
constexpr std::size_t kMarkBuffer = 64 * 1024;

// A mark's Placemark in the program's form (its texts carried as XML
// carries them); styles counts the Styles given an id in the document.
void append_mark_placemark(std::string& out, const GPSPoint& position, std::string_view description,
                           std::string_view title, const IconId& icon, int& styles) {
    out += "  <Placemark>\n";
    append_element(out, "   ", "description", description);
    append_element(out, "   ", "name", title);
    std::wstring address;
    int x, y, w, h;
    if (IconTable::find_by_id(icon, address, x, y, w, h)) {
        // The palette cell is what other readers know; the id keeps the
        // icon's own name (a name of the table: nothing in it to escape),
        // since two icons share one palette cell.
        out += "   <Style id=\"";
        append_escaped(out, icon.name.utf8());
        out += '.';
        out += std::to_string(++styles);
        out += "\">\n    <IconStyle>\n     <Icon>\n";
        append_element(out, "      ", "href", utf8(address));
        append_element(out, "      ", "x", x);
        append_element(out, "      ", "y", y);
        append_element(out, "      ", "w", w);
        append_element(out, "      ", "h", h);
        out += "     </Icon>\n    </IconStyle>\n   </Style>\n";
    } else {
        out += "   <Style>\n    <IconStyle>\n     <Icon />\n    </IconStyle>\n   </Style>\n";
    }
    out += "   <Point>\n    <coordinates>";
    append_fixed(out, position.longitude);
    out += ',';
    append_fixed(out, position.latitude);
    out += ",0</coordinates>\n   </Point>\n  </Placemark>\n";
}

}  // namespace

void MarksTally::add(std::size_t name_bytes, std::size_t comment_bytes) {
    ++count;
    text_bytes += name_bytes + comment_bytes;
    longest_text = std::max({longest_text, name_bytes, comment_bytes});
}

MarksLimit MarksTally::limit() const {
    if (count > kMaxKmlMarks) return MarksLimit::kCount;
    if (text_bytes > kMaxKmlTexts) return MarksLimit::kTexts;
    if (longest_text > kMaxKmlText) return MarksLimit::kText;
    return MarksLimit::kNone;
}

std::wstring marks_limit_text(MarksLimit limit) {
    switch (limit) {
        case MarksLimit::kCount: return L"more than " + std::to_wstring(kMaxKmlMarks) + L" marks";
        case MarksLimit::kTexts: return L"marks holding more than " + std::to_wstring(kMaxKmlTexts) + L" bytes of text";
        case MarksLimit::kText:
            return L"a mark's name or comment of more than " + std::to_wstring(kMaxKmlText) + L" bytes";
        case MarksLimit::kNone: break;
    }
    return std::wstring();
}

MarksLimit limit_passed_by(const std::vector<Mark>& marks, const Mark& mark, int index) {
    const auto one_file = [&mark](const Mark& m) {
        return m.global == mark.global && (mark.global || m.invariable == mark.invariable);
    };
    MarksTally tally;
    tally.add(mark);
    for (std::size_t i = 0; i < marks.size(); ++i)
        if (static_cast<int>(i) != index && one_file(marks[i])) tally.add(marks[i]);
    return tally.limit();
}

bool written_alike(const std::vector<Mark>& marks, const KmlSource& source) {
    if (!source.archive_of_document_alone) return false;
    // The document these marks are written as, made a piece at a time and
    // only summed: its CRC-32 and length against those of the one read.
    std::string text = std::string(kDocumentHead) + (marks.empty() ? " <Document />\n" : " <Document>\n");
    uLong crc = ::crc32(0L, Z_NULL, 0);
    std::uint64_t size = 0;
    const auto sum = [&crc, &size, &text] {
        crc = ::crc32_z(crc, reinterpret_cast<const Bytef*>(text.data()), text.size());
        size += text.size();
        text.clear();
    };
    int styles = 0;
    for (const Mark& m : marks) {
        append_mark_placemark(text, m.position, liba::xml_carried_utf8(m.comment.utf8()),
                              liba::xml_carried_utf8(m.name.utf8()), m.icon, styles);
        if (text.size() >= kMarkBuffer) sum();
    }
    if (!marks.empty()) text += " </Document>\n";
    text += "</kml>\n";
    sum();
    return size == source.size && static_cast<std::uint32_t>(crc) == source.crc;
}

KMLDocument::KMLDocument() = default;
KMLDocument::~KMLDocument() = default;

void KMLDocument::add_mark(const GPSPoint& position, const MarkText& name, const MarkText& comment,
                           const IconId& icon) {
    if (!ok_) return;
    const std::string description = liba::xml_carried_utf8(comment.utf8());
    const std::string title = liba::xml_carried_utf8(name.utf8());
    tally_.add(title.size(), description.size());
    limit_ = tally_.limit();
    if (limit_ != MarksLimit::kNone) {
        ok_ = false;
        return;
    }
    std::string& out = buffer_;
    append_mark_placemark(out, position, description, title, icon, styles_);
    if (out.size() < kMarkBuffer) return;
    if (!mark_deflate_)
        mark_deflate_ = std::make_unique<ParallelDeflate>(-1, [this](const unsigned char* b, std::size_t k) {
            mark_text_.bytes.insert(mark_text_.bytes.end(), b, b + k);
            return true;
        });
    if (!mark_deflate_->write(out.data(), out.size())) ok_ = false;
    out.clear();
}

void KMLDocument::add_track(const std::wstring& name, const std::wstring& description, const unsigned char color[3],
                            int width, DeflatedPiece coordinates) {
    std::string head = "  <Placemark>\n";
    append_element(head, "   ", "description", utf8(kml_clean_text(description)));
    append_element(head, "   ", "name", utf8(kml_clean_text(name)));
    head += "   <Style>\n    <LineStyle>\n";
    append_element(head, "     ", "color", utf8(kml_color(color)));
    append_element(head, "     ", "width", width);
    head += "    </LineStyle>\n   </Style>\n   <LineString>\n";
    append_element(head, "    ", "extrude", "1");
    append_element(head, "    ", "tessellate", "1");
    head += "    <coordinates>";
    track_heads_.push_back(std::move(head));
    track_coordinates_.push_back(std::move(coordinates));
}

bool KMLDocument::finish_marks() {
    if (!ok_) return false;
    if (!mark_deflate_) return true;  // every mark's text is still in the buffer
    bool done = mark_deflate_->write(buffer_.data(), buffer_.size()) && mark_deflate_->flush();
    buffer_.clear();
    buffer_.shrink_to_fit();
    mark_text_.crc = mark_deflate_->crc();
    mark_text_.size = mark_deflate_->size();
    mark_deflate_.reset();
    if (!done) ok_ = false;
    return done;
}

bool KMLDocument::write_entry(ZipWriter& archive, const std::wstring& entry_name) {
    if (!finish_marks()) return false;
    // The texts between the pieces: the head and the marks not compressed
    // yet, then each track's head (after the piece before it, the marks or
    // the last track's coordinates) and the tail.
    static const std::string kTrackTail = "</coordinates>\n   </LineString>\n  </Placemark>\n";
    const bool empty = tally_.count == 0 && track_heads_.empty();
    std::vector<std::string> texts;
    std::vector<DeflatedPiece> pieces;
    std::string first = std::string(kDocumentHead) + (empty ? " <Document />\n" : " <Document>\n");
    if (!mark_text_.bytes.empty() || mark_text_.size > 0) {
        texts.push_back(std::move(first));
        pieces.push_back(std::move(mark_text_));
        first.clear();
    }
    first += buffer_;
    for (std::size_t t = 0; t < track_heads_.size(); ++t) {
        texts.push_back(std::move(first) + (t > 0 ? kTrackTail : std::string()) + track_heads_[t]);
        pieces.push_back(std::move(track_coordinates_[t]));
        first.clear();
    }
    texts.push_back(std::move(first) + (track_heads_.empty() ? std::string() : kTrackTail) +
                    (empty ? std::string() : std::string(" </Document>\n")) + "</kml>\n");
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    return archive.add_spliced(entry_name, views, pieces);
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

bool GoogleEarthKMZ::read_marks(Marks& marks, KmlSource* source) {
    // An allocation that fails fails this read, not the program: by the
    // time it is caught, what the reading held is freed, and the marks it
    // added are taken away again.
    const std::size_t had = marks.marks.size();
    try {
        return read_marks_whole(marks, source);
    } catch (const std::bad_alloc&) {
        marks.keep_first(had);
    }
    try {
        storage_log(L"KML: '" + path_ + L"' refused: not enough memory to read it\n");
    } catch (const std::bad_alloc&) {}
    return false;
}

bool GoogleEarthKMZ::read_marks_whole(Marks& marks, KmlSource* source) {
    KmlReader kml;
    uLong crc = ::crc32(0L, Z_NULL, 0);
    std::uint64_t size = 0;
    const auto take = [&kml, &crc, &size](const char* p, std::size_t n) {
        crc = ::crc32_z(crc, reinterpret_cast<const Bytef*>(p), n);
        size += n;
        return kml.add(p, n);
    };
    std::wstring name = path_;
    bool read = false;
    bool document_alone = false;
    if (reader_ && reader_->is_open()) {
        // The last entry with the extension "kml" is the document.
        std::wstring doc_entry;
        const std::vector<std::wstring> entries = list_entries();
        for (const std::wstring& entry : entries)
            if (liba::path_extension(entry) == L"kml") doc_entry = entry;
        if (doc_entry.empty()) return false;
        document_alone = entries.size() == 1 && doc_entry == L"Doc.kml";
        name += L" (" + kml_clean_text(doc_entry) + L")";
        read = reader_->read_entry(doc_entry, take, UINT64_MAX);
    } else {
        read = read_file_pieces(liba::path_expanded_narrow(path_), take);
    }
    // All or nothing: a document cut short or damaged adds no mark.
    if (!read || !kml.finish()) {
        if (source) source->refused_for = kml.limit_passed();
        const std::wstring why = kml.error();
        if (!why.empty())
            storage_log(L"KML: '" + name + L"' refused: " + why + L"\n");
        else if (reader_ && reader_->is_open())
            storage_log(L"KML: '" + name + L"' is damaged\n");
        return false;
    }
    if (kml.unread() > 0)
        storage_log(L"KML: '" + name + L"': " + std::to_wstring(kml.unread()) +
                    L" placemarks not read (neither a point nor a line: another geometry, or no coordinates)\n");
    if (source) *source = KmlSource{document_alone, static_cast<std::uint32_t>(crc), size, MarksLimit::kNone};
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

KMZWriter::~KMZWriter() {
    // Left by an exception (an allocation that failed while the archive was
    // made): what was added so far must not take the target's place; the
    // temporary file goes with the replacement.
    if (std::uncaught_exceptions() > exceptions_at_start_) {
        finished_ = true;
        ok_ = false;
        archive_.reset();
        if (replacement_) replacement_->abandon();
        return;
    }
    finish();
}

void KMZWriter::add_mark(const GPSPoint& position, const MarkText& name, const MarkText& comment, const IconId& icon) {
    document_.add_mark(position, name, comment, icon);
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

}  // namespace

void KMZWriter::add_track(Track& track, int from, int to, const std::wstring& name, const std::wstring& description,
                          const unsigned char color[3], int width) {
    const int n = track.count(0);
    from = std::clamp(from, 0, n);
    to = std::clamp(to, 0, n);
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
    document_.add_track(name, description, color, width, std::move(piece));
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
        if (document_.limit() != MarksLimit::kNone)
            storage_log(L"KMZWriter: '" + path_ + L"' not written: it would hold " +
                        marks_limit_text(document_.limit()) + L", and would not read back\n");
        if (!ok_ || !document_.write_entry(*archive_->writer(), L"Doc.kml")) ok_ = false;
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
