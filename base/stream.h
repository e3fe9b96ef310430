#pragma once
// Byte streams and the error list they carry.
//
// Streams never throw: a failure is appended as a text to the object's error
// list, after which read, skip, write and seek do nothing and report 0 or
// false. Short transfers show only in the counts returned; the integer and
// text helpers below add an error of their own when a count falls short.
#include <cstdint>
#include <string>
#include <vector>

namespace liba {

class ErrorBase {
public:
    virtual void add_error(const std::wstring& text);
    virtual ~ErrorBase() = default;
    bool ok() const { return errors_.empty(); }
    const std::vector<std::wstring>& errors() const { return errors_; }

private:
    std::vector<std::wstring> errors_;
};

class StreamReader : public virtual ErrorBase {
public:
    // Copies up to n bytes into buffer; returns the count (0 at the end, on
    // error, or for n <= 0).
    virtual int read(void* buffer, int n) = 0;
    // Moves the position by n bytes; returns the distance actually moved.
    virtual int skip(int n) = 0;
};

class ResourceReader : public StreamReader {
public:
    virtual int size() = 0;
    virtual bool seek(int pos) = 0;
    virtual int tell() = 0;
};

class StreamWriter : public virtual ErrorBase {
public:
    virtual int write(const void* data, int n) = 0;
};

class ResourceWriter : public StreamWriter {
public:
    virtual int size() = 0;
    virtual bool seek(int pos) = 0;
    virtual int tell() = 0;
};

// Both a reader and a writer with one error list (ErrorBase is a virtual base).
class ResourceReaderWriterBase : public ResourceReader, public ResourceWriter {
public:
    // Both interfaces name size/seek/tell; one implementation serves both.
    int size() override = 0;
    bool seek(int pos) override = 0;
    int tell() override = 0;
};

namespace Stream {
// n bytes (at most 4) little-endian, sign-extended to 32 bits; 0 for n = 0.
int read_integer(StreamReader& r, unsigned n);
// The low n bytes of value, least significant first; n above 4 is a fatal report.
void write_integer(StreamWriter& w, int value, int n);
}  // namespace Stream

// The text from the current position to the end (at most max_bytes): an even
// size starting FF FE is UTF-16LE, anything else is ANSI (UTF-8).
std::wstring read_text(ResourceReader& r, int max_bytes);
std::string read_text_narrow(ResourceReader& r, int max_bytes);

// A reader over bytes held elsewhere (the bytes must outlive it).
class MemoryReader : public ResourceReader {
public:
    MemoryReader(const void* data, int size);
    explicit MemoryReader(const std::string& bytes);
    int read(void* buffer, int n) override;
    int skip(int n) override;
    int size() override { return size_; }
    bool seek(int pos) override;
    int tell() override { return pos_; }

private:
    const unsigned char* data_;
    int size_;
    int pos_ = 0;
};

// A writer that grows a byte string.
class MemoryWriter : public ResourceWriter {
public:
    int write(const void* data, int n) override;
    int size() override { return static_cast<int>(bytes_.size()); }
    bool seek(int pos) override;
    int tell() override { return pos_; }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    int pos_ = 0;
};

}  // namespace liba
