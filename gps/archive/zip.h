#pragma once
// Zip archives over minizip: ZipReader reads one entry at a time as a byte
// stream; ZipWriter creates an archive and adds deflated entries to it.
//
// Entry names are narrow UTF-8 with "/" separators; names are always read at
// their full length. Every failure is reported to the caller: a source that
// cannot be read, a write error, a CRC error at the end of an entry.
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/stream.h"
#include "gps/archive/parallel_deflate.h"

class ZipReader : public liba::ResourceReader {
public:
    explicit ZipReader(const std::wstring& path);
    ~ZipReader() override;
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool is_open() const { return handle_ != nullptr; }
    // Makes the first entry of exactly this name (case-sensitive) the open one.
    bool open_entry(const std::wstring& name);
    // Every entry name in archive order.
    std::vector<std::wstring> list_entries();
    // Closes the open entry; false when its data failed the CRC check (or
    // was not read to the end).
    bool close_entry();
    bool has_entry() const { return entry_open_; }

    // Bytes read, 0 at the end of the entry, a negative minizip code on error.
    int read(void* buffer, int n) override;
    int skip(int n) override;
    // The open entry's uncompressed size (saturated to the int range).
    int size() override;
    bool seek(int) override { return false; }
    int tell() override;
    // The declared uncompressed size, unsaturated.
    std::uint64_t entry_size() const { return entry_open_ ? entry_size_ : 0; }

    // Reads the whole entry into out; false when it is missing, larger than
    // limit, or damaged.
    bool read_entry(const std::wstring& name, std::string& out, std::uint64_t limit);
    // Hands the entry's bytes to sink as they are inflated, in pieces of at
    // most 64 KiB; false when it is missing, larger than limit or damaged, or
    // when sink answered false (which ends the read at once).
    bool read_entry(const std::wstring& name, const std::function<bool(const char*, std::size_t)>& sink,
                    std::uint64_t limit);

private:
    // An entry's place in the central directory (minizip's unz64_file_pos).
    struct Position {
        std::uint64_t pos_in_zip_directory = 0;
        std::uint64_t num_of_file = 0;
    };
    struct Entry {
        std::wstring name;
        Position position;
    };
    bool current_name(std::string& name);
    // Reads the central directory once into entries_.
    bool list();

    void* handle_ = nullptr;
    std::vector<Entry> entries_;
    bool listed_ = false;
    bool entry_open_ = false;
    std::uint64_t entry_size_ = 0;
};

class ZipWriter : public liba::ResourceWriter {
public:
    class ZipStream {
    public:
        explicit ZipStream(void* handle) : handle_(handle) {}
        virtual ~ZipStream() = default;
        // minizip's result code: 0 on success.
        virtual int write(const void* data, int n);

    private:
        void* handle_;
    };

    // Creates the archive at path (an existing file is replaced).
    explicit ZipWriter(const std::wstring& path);
    ~ZipWriter() override;
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    bool is_open() const { return handle_ != nullptr; }
    // Copies one local file into the archive as folder + its file name.
    bool add(const std::wstring& source, const std::wstring& folder);
    // Starts one entry for source in folder; none when one is open already.
    ZipStream* open_stream(const std::wstring& source, const std::wstring& folder);
    // Ends the open entry; false when minizip failed to finish it.
    bool close_stream();
    // One entry from bytes in memory, dated now.
    bool add_data(const std::wstring& entry_name, const void* data, std::size_t n);
    // One entry, dated now, of texts[0], pieces[0], texts[1], ... texts[N]:
    // N compressed pieces spliced between N + 1 texts (false, and nothing
    // added, when the counts do not fit).
    bool add_spliced(const std::wstring& entry_name, const std::vector<std::string_view>& texts,
                     const std::vector<gps::DeflatedPiece>& pieces);
    // Writes the central directory with the archive comment; false on failure.
    bool close();

    // The writer itself is not a byte stream: calling write is a fatal report.
    int write(const void* data, int n) override;
    int size() override { return 0; }
    bool seek(int) override { return false; }
    int tell() override { return 0; }

private:
    // raw: the caller writes the deflated bytes itself and ends the entry
    // with close_raw_entry.
    bool open_entry(const std::string& name, std::time_t mtime, std::uint32_t external_attributes, bool raw = false);
    // Deflates what fill writes into the deflater on several cores into the
    // open raw entry, and ends it; false when fill or the deflater failed.
    bool write_raw_entry(const std::function<bool(gps::ParallelDeflate&)>& fill);
    // The entry name, date and attributes of source in folder.
    static bool entry_of(const std::wstring& source, const std::wstring& folder, std::string& name, std::time_t& mtime,
                         std::uint32_t& attributes);

    void* handle_ = nullptr;
    std::vector<std::wstring> folders_;
    std::unique_ptr<ZipStream> stream_;
    bool failed_ = false;
};

namespace gps {

// The file-name part of an archive entry as it may be written into a folder:
// the text after the last "/" or "\". False for an empty name, ".", "..", or
// a name with control characters.
bool zip_entry_file_name(const std::wstring& entry, std::wstring& file_name);

// Whether the zip library (opened at the first archive) can be loaded; when
// it cannot, no archive opens and the files are not to blame.
bool zip_reader_available();

}  // namespace gps
