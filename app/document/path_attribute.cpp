#include "app/document/path_attribute.h"

#include "base/text.h"
#include "util/hex.h"

namespace {

const wchar_t kBytesSuffix[] = L"_bytes";

std::wstring to_hex(const std::string& bytes) {
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

bool from_hex(const std::wstring& hex, std::string& bytes) {
    if (hex.size() % 2 != 0) return false;
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = util::hex_digit_value(static_cast<char32_t>(hex[i]));
        const int low = util::hex_digit_value(static_cast<char32_t>(hex[i + 1]));
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

}  // namespace

bool set_path_attribute(const liba::XmlNode& element, const std::wstring& name, const std::wstring& path) {
    if (!liba::xml_set_attribute(element, name, path)) return false;
    if (liba::xml_carried_text(path) == path) return true;
    return liba::xml_set_attribute(element, name + kBytesSuffix, to_hex(liba::to_narrow(path)));
}

bool get_path_attribute(const liba::XmlNode& element, const std::wstring& name, std::wstring& path) {
    std::wstring text;
    if (!liba::xml_get_attribute(element, name, text)) return false;
    path = text;
    std::wstring hex;
    std::string bytes;
    if (!liba::xml_get_attribute(element, name + kBytesSuffix, hex) || !from_hex(hex, bytes)) return true;
    const std::wstring exact = liba::to_wide(bytes);
    if (liba::xml_carried_text(exact) == text) path = exact;
    return true;
}
