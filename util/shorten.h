#pragma once
// Shortening a path with an ellipsis (U+2026) in its middle, so that what
// matters most stays in view: where it starts and its last name (a file or
// the folder one is in). The message forms and the file dialogs share it.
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

}  // namespace util
