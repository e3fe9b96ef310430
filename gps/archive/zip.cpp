/*
 * Reads and writes zip archives through minizip functions looked up at run time from a shared
 * library, which is opened at the first archive. ZipReader reads the central directory once into a
 * list of names and positions. It then jumps straight to a named entry, inflates it in chunks, and
 * lets minizip check the CRC when the entry is closed. ZipWriter opens entries with a DOS date,
 * Unix attributes and, where it fits, the UTF-8 name flag. File copies and in-memory entries are
 * opened raw and filled by a ParallelDeflate whose sink writes into minizip, then closed with the
 * deflater's size and CRC. Only one streamed entry may be open at a time, and close writes the
 * central directory.
 */
#include "gps/archive/zip.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/fatal.h"
#include "base/file.h"
#include "base/path.h"
#include "base/text.h"
#include "gps/archive/parallel_deflate.h"
#include "gps/storage/storage_log.h"
#include "platform/sys/module.h"
#include "util/utf.h"

namespace {

// The minizip functions used here. minizip is opened at run time, at the
// first archive opened: most starts of the program read or write none.
struct Minizip {
    decltype(&::unzOpen) unzOpen = nullptr;
    decltype(&::unzClose) unzClose = nullptr;
    decltype(&::unzGetCurrentFileInfo) unzGetCurrentFileInfo = nullptr;
    decltype(&::unzGoToFirstFile) unzGoToFirstFile = nullptr;
    decltype(&::unzGoToNextFile) unzGoToNextFile = nullptr;
    decltype(&::unzOpenCurrentFile) unzOpenCurrentFile = nullptr;
    decltype(&::unzReadCurrentFile) unzReadCurrentFile = nullptr;
    decltype(&::unzCloseCurrentFile) unzCloseCurrentFile = nullptr;
    decltype(&::unztell) unztell = nullptr;
    decltype(&::unzGetFilePos64) unzGetFilePos64 = nullptr;
    decltype(&::unzGoToFilePos64) unzGoToFilePos64 = nullptr;
    decltype(&::zipOpen) zipOpen = nullptr;
    decltype(&::zipOpenNewFileInZip4) zipOpenNewFileInZip4 = nullptr;
    decltype(&::zipWriteInFileInZip) zipWriteInFileInZip = nullptr;
    decltype(&::zipCloseFileInZip) zipCloseFileInZip = nullptr;
    decltype(&::zipCloseFileInZipRaw64) zipCloseFileInZipRaw64 = nullptr;
    decltype(&::zipClose) zipClose = nullptr;
};

// The && chain stops at the first name module_function cannot resolve and answers false, so a
// library missing any one of these functions is not used.
bool bind_minizip(plat::Module m, Minizip& z) {
    using plat::module_function;
    return module_function(m, "unzOpen", z.unzOpen) && module_function(m, "unzClose", z.unzClose) &&
           module_function(m, "unzGetCurrentFileInfo", z.unzGetCurrentFileInfo) &&
           module_function(m, "unzGoToFirstFile", z.unzGoToFirstFile) &&
           module_function(m, "unzGoToNextFile", z.unzGoToNextFile) &&
           module_function(m, "unzOpenCurrentFile", z.unzOpenCurrentFile) &&
           module_function(m, "unzReadCurrentFile", z.unzReadCurrentFile) &&
           module_function(m, "unzCloseCurrentFile", z.unzCloseCurrentFile) &&
           module_function(m, "unztell", z.unztell) && module_function(m, "unzGetFilePos64", z.unzGetFilePos64) &&
           module_function(m, "unzGoToFilePos64", z.unzGoToFilePos64) && module_function(m, "zipOpen", z.zipOpen) &&
           module_function(m, "zipOpenNewFileInZip4", z.zipOpenNewFileInZip4) &&
           module_function(m, "zipWriteInFileInZip", z.zipWriteInFileInZip) &&
           module_function(m, "zipCloseFileInZip", z.zipCloseFileInZip) &&
           module_function(m, "zipCloseFileInZipRaw64", z.zipCloseFileInZipRaw64) &&
           module_function(m, "zipClose", z.zipClose);
}

// The library, or nullptr (said in the storage log) when it cannot be
// opened: no archive then opens.
const Minizip* open_minizip() {
    std::string why;
    const Minizip* lib = plat::open_library_once<Minizip>(WR_MINIZIP_SONAME, bind_minizip, why);
    // Each call that cannot open the library writes this line, with the reason open_library_once
    // gave.
    if (!lib) gps::storage_log(L"Zip - can't load the zip library: " + liba::to_wide(why) + L"\n");
    return lib;
}

// The library of an archive already open: it was opened with it.
const Minizip& mz() { return *open_minizip(); }

// The handles are stored as void* in the headers and are cast back to minizip's types only here.
unzFile unz(void* h) { return static_cast<unzFile>(h); }
zipFile zipf(void* h) { return static_cast<zipFile>(h); }

void set_zip_date(zip_fileinfo& info, std::time_t when) {
    // Local time, since DOS dates in a zip carry no time zone.
    std::tm tm{};
    localtime_r(&when, &tm);
    // A DOS date starts in 1980.
    if (tm.tm_year < 80) {
        tm = std::tm{};
        tm.tm_year = 80;
        tm.tm_mday = 1;
    }
    info.tmz_date.tm_sec = static_cast<uInt>(tm.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(tm.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(tm.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(tm.tm_mday);
    // Months stay 0-based as in std::tm, while the year is stored in full (tm_year 124 becomes
    // 2024).
    info.tmz_date.tm_mon = static_cast<uInt>(tm.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(tm.tm_year + 1900);
}

bool is_ascii(const std::string& s) {
    // The cast to unsigned char keeps bytes of 0x80 and above from comparing as negative chars,
    // which would count them as ASCII.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// ---- ZipReader ------------------------------------------------------------------

ZipReader::ZipReader(const std::wstring& path) {
    const Minizip* lib = open_minizip();
    // handle_ stays null when either the library or the archive cannot be opened, and is_open
    // reports that.
    handle_ = lib ? lib->unzOpen(liba::path_expanded_narrow(path).c_str()) : nullptr;
}

ZipReader::~ZipReader() {
    if (handle_) {
        // An entry still open is closed before the archive itself.
        if (entry_open_) mz().unzCloseCurrentFile(unz(handle_));
        mz().unzClose(unz(handle_));
    }
}

bool ZipReader::current_name(std::string& name) {
    // Ask for the length first: the name is stored without a terminator.
    unz_file_info info;
    if (mz().unzGetCurrentFileInfo(unz(handle_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    // The extra byte leaves room for minizip's terminator; the name is then taken by its stored
    // length alone.
    std::vector<char> buf(info.size_filename + 1, '\0');
    if (mz().unzGetCurrentFileInfo(unz(handle_), &info, buf.data(), static_cast<uLong>(buf.size()), nullptr, 0, nullptr,
                                   0) != UNZ_OK)
        return false;
    name.assign(buf.data(), info.size_filename);
    return true;
}

bool ZipReader::close_entry() {
    if (!entry_open_) return true;
    // The state is reset before minizip is asked, so even a failed close leaves no entry open.
    // With no entry open, close succeeds at once, so callers may close unconditionally.
    entry_open_ = false;
    entry_size_ = 0;
    return mz().unzCloseCurrentFile(unz(handle_)) == UNZ_OK;
}

bool ZipReader::list() {
    // The list is built only once per reader; a reader whose archive did not open answers false
    // every time.
    if (listed_) return true;
    if (!handle_) return false;
    // Stepping through the directory moves minizip's current entry, so any open entry is closed
    // first.
    close_entry();
    // Each entry's name and place, read once: every later look-up and
    // opening goes by this list, so the work on an archive of many entries
    // stays linear in them (minizip seeks and reads for every entry it
    // steps over).
    std::vector<Entry> entries;
    if (mz().unzGoToFirstFile(unz(handle_)) == UNZ_OK) {
        do {
            std::string raw;
            unz64_file_pos at;
            // A name or position that cannot be read ends the walk early. The entries before it
            // are kept, and the list still counts as read.
            if (!current_name(raw) || mz().unzGetFilePos64(unz(handle_), &at) != UNZ_OK) break;
            entries.push_back(Entry{liba::to_wide(raw), Position{at.pos_in_zip_directory, at.num_of_file}});
        } while (mz().unzGoToNextFile(unz(handle_)) == UNZ_OK);
    }
    entries_ = std::move(entries);
    listed_ = true;
    return true;
}

bool ZipReader::open_entry(const std::wstring& name) {
    if (!list()) return false;
    close_entry();
    // A linear scan that takes the first match, so of two entries with the same name the earlier
    // one in archive order wins.
    for (const Entry& e : entries_) {
        if (e.name != name) continue;
        unz64_file_pos at;
        at.pos_in_zip_directory = e.position.pos_in_zip_directory;
        at.num_of_file = e.position.num_of_file;
        if (mz().unzGoToFilePos64(unz(handle_), &at) != UNZ_OK) return false;
        if (mz().unzOpenCurrentFile(unz(handle_)) != UNZ_OK) return false;
        unz_file_info info;
        // If the size cannot be read, the entry just opened is closed again, so entry_open_ stays
        // false and matches minizip's state.
        if (mz().unzGetCurrentFileInfo(unz(handle_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            mz().unzCloseCurrentFile(unz(handle_));
            return false;
        }
        entry_open_ = true;
        entry_size_ = info.uncompressed_size;
        return true;
    }
    // No entry of that name was found: nothing is open, since close_entry ran above.
    return false;
}

std::vector<std::wstring> ZipReader::list_entries() {
    std::vector<std::wstring> names;
    if (!list()) return names;
    names.reserve(entries_.size());
    for (const Entry& e : entries_) names.push_back(e.name);
    return names;
}

int ZipReader::read(void* buffer, int n) {
    // No open entry or a non-positive n reads nothing and answers 0, the same as the end of the
    // entry.
    if (!entry_open_ || n <= 0) return 0;
    return mz().unzReadCurrentFile(unz(handle_), buffer, static_cast<unsigned>(n));
}

int ZipReader::skip(int n) {
    if (!entry_open_ || n <= 0) return 0;
    // The scratch buffer is at most 64 KiB and is reused. For n = 100000 it reads 65536 and then
    // 34464 bytes. The result is the count skipped, stopping at the end or at an error, and is
    // never a negative code.
    std::vector<char> scratch(static_cast<std::size_t>(std::min(n, 65536)));
    int done = 0;
    while (done < n) {
        int r = read(scratch.data(), std::min<int>(n - done, static_cast<int>(scratch.size())));
        if (r <= 0) break;
        done += r;
    }
    return done;
}

int ZipReader::size() {
    if (!entry_open_) return 0;
    // The declared size is capped at 0x7FFFFFFF, the largest int, for the int-based reader
    // interface.
    return static_cast<int>(std::min<std::uint64_t>(entry_size_, 0x7FFFFFFF));
}

int ZipReader::tell() {
    if (!entry_open_) return 0;
    return static_cast<int>(mz().unztell(unz(handle_)));
}

bool ZipReader::read_entry(const std::wstring& name, const std::function<bool(const char*, std::size_t)>& sink,
                           std::uint64_t limit) {
    if (!open_entry(name)) return false;
    // The limit is checked against the declared size before anything is inflated.
    if (entry_size_ > limit) {
        close_entry();
        return false;
    }
    // The data actually inflated is counted, so a header that claims a
    // small size cannot bring more.
    const std::uint64_t declared = entry_size_;
    std::vector<char> chunk(1u << 16);
    std::uint64_t got = 0;
    bool ok = true;
    for (;;) {
        int r = read(chunk.data(), static_cast<int>(chunk.size()));
        if (r < 0) ok = false;
        if (r <= 0) break;
        got += static_cast<std::uint64_t>(r);
        // The size check comes first and short-circuits: with 10 bytes declared, a read that
        // brings the total to 12 fails before sink sees those bytes.
        if (got > declared || !sink(chunk.data(), static_cast<std::size_t>(r))) {
            ok = false;
            break;
        }
    }
    // Fewer bytes than declared fails too, so the count must match exactly.
    if (got != declared) ok = false;
    // The CRC is checked when the entry is closed after a full read.
    if (!close_entry()) ok = false;
    return ok;
}

bool ZipReader::read_entry(const std::wstring& name, std::string& out, std::uint64_t limit) {
    out.clear();
    const bool ok = read_entry(
        name,
        [&out](const char* p, std::size_t n) {
            out.append(p, n);
            return true;
        },
        limit);
    // On any failure the partial data is dropped, so out is either the whole entry or empty.
    if (!ok) out.clear();
    return ok;
}

// ---- ZipWriter ----------------------------------------------------------------------

int ZipWriter::ZipStream::write(const void* data, int n) {
    // A non-positive count writes nothing and reports ZIP_OK.
    if (n <= 0) return ZIP_OK;
    return mz().zipWriteInFileInZip(zipf(handle_), data, static_cast<unsigned>(n));
}

ZipWriter::ZipWriter(const std::wstring& path) {
    const Minizip* lib = open_minizip();
    // APPEND_STATUS_CREATE makes a new archive at path rather than adding to an existing one.
    handle_ = lib ? lib->zipOpen(liba::path_expanded_narrow(path).c_str(), APPEND_STATUS_CREATE) : nullptr;
}

ZipWriter::~ZipWriter() { close(); }

int ZipWriter::write(const void*, int) { liba::fatal_error(L"ZipWriter", L"write method don't defined"); }

bool ZipWriter::open_entry(const std::string& name, std::time_t mtime, std::uint32_t external_attributes, bool raw) {
    zip_fileinfo info{};
    set_zip_date(info, mtime);
    info.internal_fa = 2;
    info.external_fa = external_attributes;
    // Names outside ASCII carry the UTF-8 flag (bit 11) when they are UTF-8;
    // a name that is not (a file the program did not name) keeps its bytes
    // without a flag that would misstate them.
    const uLong flags = is_ascii(name) || !util::is_valid_utf8(name) ? 0 : (1u << 11);
    // With raw set, minizip takes already-deflated bytes from the caller. -MAX_WBITS selects raw
    // deflate with no zlib header, which is the form ParallelDeflate produces.
    int rc = mz().zipOpenNewFileInZip4(zipf(handle_), name.c_str(), &info, nullptr, 0, nullptr, 0, "no comment",
                                       Z_DEFLATED, Z_DEFAULT_COMPRESSION, raw ? 1 : 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                       Z_DEFAULT_STRATEGY, nullptr, 0, 0, flags);
    return rc == ZIP_OK;
}

bool ZipWriter::write_raw_entry(const std::function<bool(gps::ParallelDeflate&)>& fill) {
    zipFile z = zipf(handle_);
    gps::ParallelDeflate deflater(Z_DEFAULT_COMPRESSION, [z](const unsigned char* p, std::size_t n) {
        while (n > 0) {
            // zipWriteInFileInZip takes an unsigned length, so each sink call is passed on in
            // pieces of at most 1 MiB. Any write error answers false, which stops the deflater.
            const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(n, 1u << 20));
            if (mz().zipWriteInFileInZip(z, p, chunk) != ZIP_OK) return false;
            p += chunk;
            n -= chunk;
        }
        return true;
    });
    // finish runs only when fill succeeded.
    bool ok = fill(deflater) && deflater.finish();
    // The entry is closed even after a failure, with the deflater's counts, so the archive can
    // take further entries; ok still carries the failure.
    if (mz().zipCloseFileInZipRaw64(z, deflater.size(), deflater.crc()) != ZIP_OK) ok = false;
    return ok;
}

bool ZipWriter::entry_of(const std::wstring& source, const std::wstring& folder, std::string& narrow,
                         std::time_t& mtime, std::uint32_t& attributes) {
    // The entry name is folder joined with the source's file name, with forward slashes.
    std::wstring name = liba::path_to_forward_slashes(liba::path_join(folder, liba::path_file_name(source)));
    const std::string local = liba::path_expanded_narrow(source);
    const os::PathStatus st = os::path_status(local);
    const bool exists = st.found;
    // A directory becomes an entry whose name ends in "/".
    if (exists && st.directory) name += L"/";
    narrow = liba::to_narrow(liba::path_to_forward_slashes(liba::expand_path_macros(name)));
    // Unix mode bits in the high half of the external attributes.
    attributes = exists ? (static_cast<std::uint32_t>(st.mode & 0xFFFF) << 16) : 0;
    // A source that does not exist is dated now.
    mtime = exists ? st.modified : std::time(nullptr);
    return true;
}

ZipWriter::ZipStream* ZipWriter::open_stream(const std::wstring& source, const std::wstring& folder) {
    if (!handle_) return nullptr;
    if (stream_) {
        gps::storage_log(L"ZipWriter - can't open second stream\n");
        return nullptr;
    }
    std::string narrow;
    std::time_t mtime = 0;
    std::uint32_t attributes = 0;
    if (!entry_of(source, folder, narrow, mtime, attributes) || !open_entry(narrow, mtime, attributes)) return nullptr;
    // The stream writes to the same archive handle. Owning it in stream_ is what blocks a second
    // stream until close_stream.
    stream_ = std::make_unique<ZipStream>(handle_);
    return stream_.get();
}

bool ZipWriter::close_stream() {
    if (!stream_) return false;
    // The stream is dropped before minizip closes the entry, so stream_ is cleared even if the
    // close fails.
    stream_.reset();
    return mz().zipCloseFileInZip(zipf(handle_)) == ZIP_OK;
}

bool ZipWriter::add(const std::wstring& source, const std::wstring& folder) {
    if (!handle_) return false;
    if (!folder.empty()) {
        // A folder is matched with path_equal against those already given an entry, so each folder
        // gets its directory entry only once.
        bool known = std::any_of(folders_.begin(), folders_.end(),
                                 [&](const std::wstring& f) { return liba::path_equal(f, folder); });
        if (!known) {
            folders_.push_back(folder);
            std::wstring dir_source = liba::path_drop_trailing_slash(liba::path_directory(source));
            std::wstring dir_folder = liba::path_directory(liba::path_drop_trailing_slash(folder));
            // The folder's own entry is named after the source's directory and placed in the
            // folder's parent, taking that directory's date and mode.
            if (!open_stream(dir_source, dir_folder) || !close_stream()) return false;
        }
    }
    // Checked after the folder entry, since open_stream above refuses in the same case.
    if (stream_) {
        gps::storage_log(L"ZipWriter - can't open second stream\n");
        return false;
    }
    const std::string local = liba::path_expanded_narrow(source);
    const int fd = ::open(local.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    // Only regular files are copied, and the descriptor is closed on each failure path.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        gps::storage_log(L"ZipWriter - can't read '" + source + L"'\n");
        return false;
    }
    std::string name;
    std::time_t mtime = 0;
    std::uint32_t attributes = 0;
    if (!entry_of(source, folder, name, mtime, attributes) || !open_entry(name, mtime, attributes, true)) {
        ::close(fd);
        return false;
    }
    // The file as it is now, read block by block by the workers that
    // compress it; a file cut short meanwhile fails the copy.
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    const bool ok = write_raw_entry([fd, size](gps::ParallelDeflate& deflater) {
        for (std::uint64_t at = 0; at < size; at += gps::ParallelDeflate::kBlock) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(size - at, gps::ParallelDeflate::kBlock));
            // Each maker captures its own offset and length and runs on a worker. pread takes an
            // explicit offset, so workers read the same descriptor without sharing a file
            // position.
            const bool queued = deflater.write_made([fd, at, want](unsigned char* out, std::size_t& n) {
                n = 0;
                while (n < want) {
                    const ssize_t r = ::pread(fd, out + n, want - n, static_cast<off_t>(at + n));
                    // An interrupted read is retried. A read of 0 bytes (the file got shorter) or
                    // an error fails the block.
                    if (r < 0 && errno == EINTR) continue;
                    if (r <= 0) return false;
                    n += static_cast<std::size_t>(r);
                }
                return true;
            });
            if (!queued) return false;
        }
        return true;
    });
    ::close(fd);
    if (!ok) {
        // failed_ makes close answer false even if later entries succeed.
        failed_ = true;
        gps::storage_log(L"ZipWriter - can't copy '" + source + L"'\n");
    }
    return ok;
}

bool ZipWriter::add_data(const std::wstring& entry_name, const void* data, std::size_t n) {
    // One text with no pieces is a plain in-memory entry.
    return add_spliced(entry_name, {std::string_view(static_cast<const char*>(data), n)}, {});
}

bool ZipWriter::add_spliced(const std::wstring& entry_name, const std::vector<std::string_view>& texts,
                            const std::vector<gps::DeflatedPiece>& pieces) {
    // Texts must outnumber pieces by exactly one, for example three texts around two pieces. The
    // check also refuses while a stream is open.
    if (!handle_ || stream_ || texts.size() != pieces.size() + 1) return false;
    // 0644 shifted into the high half gives Unix permissions rw-r--r--.
    if (!open_entry(liba::to_narrow(entry_name), std::time(nullptr), 0644u << 16, true)) return false;
    const bool ok = write_raw_entry([&texts, &pieces](gps::ParallelDeflate& deflater) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (!deflater.write(texts[i].data(), texts[i].size())) return false;
            // After the last text there is no piece, since i then equals pieces.size().
            if (i < pieces.size() && !deflater.append_piece(pieces[i])) return false;
        }
        return true;
    });
    if (!ok) failed_ = true;
    return ok;
}

bool ZipWriter::close() {
    if (!handle_) return false;
    // An open stream is ended first; its own result is not counted.
    if (stream_) close_stream();
    int rc = mz().zipClose(zipf(handle_), "comment");
    // Clearing the handle makes a second close, such as the one in the destructor, answer false
    // without calling minizip again.
    handle_ = nullptr;
    // False when minizip failed to write the directory or when any earlier add failed.
    return rc == ZIP_OK && !failed_;
}

namespace gps {

bool zip_entry_file_name(const std::wstring& entry, std::wstring& file_name) {
    // For "maps/a.img" and "maps\\a.img" the result is "a.img"; for "maps/" the name is empty, so
    // the answer is false.
    std::size_t cut = entry.find_last_of(L"/\\");
    std::wstring name = cut == std::wstring::npos ? entry : entry.substr(cut + 1);
    if (name.empty() || name == L"." || name == L"..") return false;
    for (wchar_t c : name)
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return false;
    file_name = name;
    return true;
}

// This opens the library on first use, so calling it is enough to learn whether archives can be
// opened at all.
bool zip_reader_available() { return open_minizip() != nullptr; }

}  // namespace gps
