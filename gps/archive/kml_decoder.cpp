/*
 * Turns the bytes of a KML document, given in pieces, into UTF-8 text that holds only characters
 * XML 1.0 allows. Decoder::decode keeps bytes in pending_ while the mode is detect, until detect
 * settles it from a byte-order mark, the zero bytes around the first "<", or the declaration's
 * encoding name. Then run hands each piece to the reader for that mode. Bytes a reader leaves
 * unused at a piece's end wait in pending_ for the next piece, and high_ carries a UTF-16 high
 * surrogate across pieces. With at_end, held bytes are decoded instead of kept.
 */
#include "gps/archive/kml_decoder.h"

#include "util/utf.h"

namespace gps::kml_read {

namespace {

void put(std::uint32_t c, std::string& out) {
    // Every reader writes through put, so a character XML cannot carry is dropped; e.g. a Latin-1
    // byte 0x01 writes nothing.
    if (xml_char(c)) util::append_utf8(out, c);
}

std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The encoding named by the XML declaration at the start of text, lower
// case; "" when there is none.
std::string declared_encoding(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
    if (text.compare(at, 5, "<?xml") != 0) return std::string();
    const std::size_t end = text.find("?>", at);
    // When "?>" is missing, the whole text from "<?xml" on is searched.
    const std::string decl = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const std::size_t key = decl.find("encoding");
    if (key == std::string::npos) return std::string();
    // The value is the text between the first quote of either kind and the next quote of the same
    // kind; e.g. encoding='Latin1' gives "latin1".
    std::size_t q = decl.find_first_of("\"'", key);
    if (q == std::string::npos) return std::string();
    const std::size_t close = decl.find(decl[q], q + 1);
    if (close == std::string::npos) return std::string();
    return lower_ascii(decl.substr(q + 1, close - q - 1));
}

// Windows-1252's characters at 0x80..0x9F (0 where it has none: the byte's
// own value is taken).
const std::uint16_t kCp1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

// Allowed are tab, line feed, carriage return and everything from U+0020 up, except surrogates,
// U+FFFE and U+FFFF.
bool xml_char(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

void Decoder::detect(bool at_end) {
    const auto b = [this](std::size_t i) { return static_cast<unsigned char>(pending_[i]); };
    const std::size_t n = pending_.size();
    // Fewer than four bytes may be the start of a four-byte mark, so the decision waits unless no
    // more bytes will come.
    if (n < 4 && !at_end) return;
    // Byte-order marks, which are left out.
    struct Bom {
        const char* bytes;
        std::size_t size;
        Mode mode;
    };
    // The four-byte UTF-32LE mark comes before the two-byte UTF-16LE one because it begins with
    // it; in the other order it would be taken as UTF-16LE.
    static const Bom boms[] = {{"\xEF\xBB\xBF", 3, Mode::utf8},
                               {"\x00\x00\xFE\xFF", 4, Mode::utf32be},
                               {"\xFF\xFE\x00\x00", 4, Mode::utf32le},
                               {"\xFE\xFF", 2, Mode::utf16be},
                               {"\xFF\xFE", 2, Mode::utf16le}};
    for (const Bom& m : boms)
        if (n >= m.size && pending_.compare(0, m.size, m.bytes, m.size) == 0) {
            pending_.erase(0, m.size);
            mode_ = m.mode;
            return;
        }
    // The first "<" in a wide encoding.
    if (n >= 4 && b(0) == 0 && b(1) == 0 && b(2) == 0 && b(3) == '<') {
        mode_ = Mode::utf32be;
        return;
    }
    if (n >= 4 && b(0) == '<' && b(1) == 0 && b(2) == 0 && b(3) == 0) {
        mode_ = Mode::utf32le;
        return;
    }
    if (n >= 2 && b(0) == 0 && b(1) == '<') {
        mode_ = Mode::utf16be;
        return;
    }
    if (n >= 2 && b(0) == '<' && b(1) == 0) {
        mode_ = Mode::utf16le;
        return;
    }
    // A byte encoding: the declaration, when there is one, names it. Wait
    // for its end (it is short).
    if (!at_end && pending_.find("?>") == std::string::npos && n < 512) return;
    const std::string e = declared_encoding(pending_);
    if (e == "iso-8859-1" || e == "iso8859-1" || e == "iso_8859-1" || e == "latin1" || e == "latin-1" || e == "l1" ||
        e == "us-ascii" || e == "ascii")
        mode_ = Mode::latin1;
    else if (e == "windows-1252" || e == "cp1252")
        mode_ = Mode::cp1252;
    else
        mode_ = Mode::utf8;  // UTF-8, none, or one not known here: as UTF-8
}

std::size_t Decoder::run_utf8(const unsigned char* p, std::size_t n, bool at_end, std::string& out) {
    std::size_t i = 0;
    while (i < n) {
        // Plain ASCII in runs.
        std::size_t j = i;
        while (j < n && p[j] < 0x80 && (p[j] >= 0x20 || p[j] == 0x9 || p[j] == 0xA || p[j] == 0xD)) ++j;
        out.append(reinterpret_cast<const char*>(p + i), j - i);
        i = j;
        if (i >= n) break;
        if (p[i] < 0x80) {  // a control character
            ++i;
            continue;
        }
        // The lead byte gives the sequence length (0xE2 gives 3); when fewer bytes remain and more
        // will come, the loop stops and the tail is returned unused.
        const std::size_t want = p[i] >= 0xF0 ? 4 : p[i] >= 0xE0 ? 3 : 2;
        if (n - i < want && !at_end) break;  // a sequence split between pieces
        int len = 1;
        const long c = util::decode_utf8(p + i, p + n, len);
        if (c < 0) {
            // A byte that starts no valid sequence is written as the Latin-1 character of that
            // value; e.g. 0xE9 followed by ASCII becomes U+00E9.
            put(p[i], out);  // not UTF-8: the byte as Latin-1
            i += 1;
        } else {
            put(static_cast<std::uint32_t>(c), out);
            i += static_cast<std::size_t>(len);
        }
    }
    return i;
}

std::size_t Decoder::run_bytes(const unsigned char* p, std::size_t n, std::string& out) {
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t c = p[i];
        // Only cp1252 maps 0x80..0x9F: 0x80 gives U+20AC, while 0x81 (a zero cell) stays U+0081;
        // in Latin-1 every byte is its own character.
        if (mode_ == Mode::cp1252 && c >= 0x80 && c < 0xA0 && kCp1252[c - 0x80]) c = kCp1252[c - 0x80];
        put(c, out);
    }
    return n;
}

std::size_t Decoder::run_utf16(const unsigned char* p, std::size_t n, std::string& out) {
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const std::uint32_t u = mode_ == Mode::utf16le ? (p[i] | (p[i + 1] << 8)) : ((p[i] << 8) | p[i + 1]);
        // A high surrogate waits in high_ for its low one, across pieces too; another high one
        // first turns the waiting one into a replacement character.
        if (util::is_high_surrogate(u)) {
            if (high_) put(util::kReplacementCharacter, out);
            high_ = u;
            continue;
        }
        if (util::is_low_surrogate(u)) {
            // For example D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; a low
            // surrogate with none waiting becomes a replacement character.
            put(high_ ? 0x10000 + ((high_ - 0xD800) << 10) + (u - 0xDC00) : util::kReplacementCharacter, out);
            high_ = 0;
            continue;
        }
        if (high_) put(util::kReplacementCharacter, out);
        high_ = 0;
        put(u, out);
    }
    // An odd last byte is not counted as used, so it waits for the next piece.
    return i;
}

std::size_t Decoder::run_utf32(const unsigned char* p, std::size_t n, std::string& out) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const std::uint32_t u =
            mode_ == Mode::utf32le
                ? (p[i] | (p[i + 1] << 8) | (p[i + 2] << 16) | (static_cast<std::uint32_t>(p[i + 3]) << 24))
                : ((static_cast<std::uint32_t>(p[i]) << 24) | (p[i + 1] << 16) | (p[i + 2] << 8) | p[i + 3]);
        // Surrogates and values above 0x10FFFF become the replacement character.
        put(util::is_scalar_value(u) ? u : util::kReplacementCharacter, out);
    }
    return i;
}

void Decoder::run(const unsigned char* p, std::size_t n, bool at_end, std::string& out) {
    std::size_t used = 0;
    switch (mode_) {
        case Mode::utf8: used = run_utf8(p, n, at_end, out); break;
        case Mode::latin1:
        case Mode::cp1252: used = run_bytes(p, n, out); break;
        case Mode::utf16le:
        case Mode::utf16be: used = run_utf16(p, n, out); break;
        case Mode::utf32le:
        case Mode::utf32be: used = run_utf32(p, n, out); break;
        case Mode::detect: break;
    }
    // At the end nothing is kept: a lone last UTF-16 byte or an incomplete UTF-32 unit is dropped.
    if (used < n && !at_end) pending_.assign(reinterpret_cast<const char*>(p + used), n - used);
}

void Decoder::decode(const unsigned char* p, std::size_t n, bool at_end, std::string& out) {
    if (mode_ == Mode::detect || !pending_.empty()) {
        pending_.append(reinterpret_cast<const char*>(p), n);
        if (mode_ == Mode::detect) detect(at_end);
        // Until the mode is known, bytes only gather and nothing is written.
        if (mode_ == Mode::detect) return;
        // The held bytes move out of pending_ first, because run may refill pending_ with an
        // unused tail of these same bytes.
        std::string held;
        held.swap(pending_);
        run(reinterpret_cast<const unsigned char*>(held.data()), held.size(), at_end, out);
        return;
    }
    // With nothing held, the piece is decoded in place, without copying.
    run(p, n, at_end, out);
}

}  // namespace gps::kml_read
