#pragma once
// Shortening a text with an ellipsis (U+2026) to what a place on the screen
// holds: a name at its end, a path in its middle, so that what matters most
// stays in view: where it starts and its last name (a file or the folder one
// is in). The message forms, the menus and the file dialogs share it.
#include <cstddef>
#include <functional>
#include <string>

namespace util {

// The path shortened to `keep` of its characters (fewer than it has) with an
// ellipsis in its middle: whole names between its start and its last name
// are dropped first, those nearest the last name first
// ("/home/u/\u2026/trip.kmz"), while that is enough; then characters around
// the middle. A path of at most `keep` characters comes back whole.
std::wstring shorten_path(const std::wstring& path, std::size_t keep);

// The longest shortening of the path (shorten_path) that `fits` accepts,
// the path itself when it fits whole; the ellipsis alone when nothing does.
std::wstring fit_path(const std::wstring& path, const std::function<bool(const std::wstring&)>& fits);

// The text cut to `keep` of its characters (fewer than it has) with an
// ellipsis after them; the text itself when it has at most `keep`.
std::wstring shorten_end(const std::wstring& text, std::size_t keep);

// The same search for a text shortened at its end (shorten_end).
std::wstring fit_end(const std::wstring& text, const std::function<bool(const std::wstring&)>& fits);

// The largest count below `limit` that `fits` accepts, 0 when none above 0
// is (fits(0) is not asked). fits must accept every count below one it
// accepts, as a text shortened further fits wherever a longer one does.
std::size_t longest_fitting(std::size_t limit, const std::function<bool(std::size_t)>& fits);

}  // namespace util
