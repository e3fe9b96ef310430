#include "util/shorten.h"

#include <vector>

namespace util {

namespace {

constexpr wchar_t kEllipsis[] = L"\u2026";

// The path with the names between its first `head` parts and its last name
// replaced by the ellipsis ("/home/u/\u2026/trip.kmz" keeps three parts: "",
// "home", "u").
std::wstring drop_names(const std::vector<std::wstring>& parts, std::size_t head) {
    std::wstring out;
    for (std::size_t i = 0; i < head; ++i) out += parts[i] + L"/";
    return out + kEllipsis + L"/" + parts.back();
}

}  // namespace

std::wstring shorten_path(const std::wstring& path, std::size_t keep) {
    if (keep >= path.size()) return path;
    std::vector<std::wstring> parts(1);
    for (wchar_t c : path) {
        if (c == L'/')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    // Whole names go first, the ones nearest the last name first.
    for (std::size_t head = parts.size() >= 3 ? parts.size() - 2 : 0; head > 0; --head) {
        const std::wstring shorter = drop_names(parts, head);
        if (shorter.size() <= keep + 1) return shorter;
    }
    // Then the characters around the middle.
    const std::size_t tail = keep / 2, start = keep - tail;
    return path.substr(0, start) + kEllipsis + path.substr(path.size() - tail);
}

std::wstring fit_path(const std::wstring& path, const std::function<bool(const std::wstring&)>& fits) {
    if (fits(path)) return path;
    return shorten_path(path,
                        longest_fitting(path.size(), [&](std::size_t keep) { return fits(shorten_path(path, keep)); }));
}

std::wstring shorten_end(const std::wstring& text, std::size_t keep) {
    if (keep >= text.size()) return text;
    return text.substr(0, keep) + kEllipsis;
}

std::wstring fit_end(const std::wstring& text, const std::function<bool(const std::wstring&)>& fits) {
    if (fits(text)) return text;
    return shorten_end(text,
                       longest_fitting(text.size(), [&](std::size_t keep) { return fits(shorten_end(text, keep)); }));
}

std::size_t longest_fitting(std::size_t limit, const std::function<bool(std::size_t)>& fits) {
    std::size_t lo = 0, hi = limit;
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    return lo;
}

}  // namespace util
