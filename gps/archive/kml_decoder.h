#pragma once
// The first step of reading a KML document: its bytes, in whatever encoding
// they come, turned into the UTF-8 the markup lexer and the XML reader take.
#include <cstddef>
#include <cstdint>
#include <string>

namespace gps::kml_read {

// Whether c is a character XML 1.0 allows in a document.
bool xml_char(std::uint32_t c);

// Turns the document's bytes into UTF-8 that holds only characters XML
// allows: the encoding is found from a byte-order mark, the first bytes or
// the declaration; bytes that are not UTF-8 in a UTF-8 document are read as
// Latin-1; control characters (but tab, line feed, carriage return) and
// U+FFFE, U+FFFF are dropped. The bytes may come in pieces of any size.
class Decoder {
public:
    // Appends what n more bytes decode to; at_end decodes what is pending.
    void decode(const unsigned char* p, std::size_t n, bool at_end, std::string& out);

private:
    enum class Mode { detect, utf8, utf16le, utf16be, utf32le, utf32be, latin1, cp1252 };
    void detect(bool at_end);
    void run(const unsigned char* p, std::size_t n, bool at_end, std::string& out);
    std::size_t run_utf8(const unsigned char* p, std::size_t n, bool at_end, std::string& out);
    std::size_t run_bytes(const unsigned char* p, std::size_t n, std::string& out);
    std::size_t run_utf16(const unsigned char* p, std::size_t n, std::string& out);
    std::size_t run_utf32(const unsigned char* p, std::size_t n, std::string& out);

    Mode mode_ = Mode::detect;
    std::string pending_;     // bytes not decoded yet (detection, a split sequence)
    std::uint32_t high_ = 0;  // a UTF-16 high surrogate waiting for its pair
};

}  // namespace gps::kml_read
