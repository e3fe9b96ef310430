#pragma once
// One NMEA sentence as a receiver sends it: "$" + body + "*" + the XOR
// checksum of the body as two upper-case hexadecimal digits + CR LF.
#include <cstdio>
#include <string>

namespace wrtest {

inline std::string nmea_sentence(const std::string& body) {
    unsigned char x = 0;
    for (char c : body) x ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", x);
    return "$" + body + tail;
}

}  // namespace wrtest
