#pragma once
// The few base services the UI framework calls everywhere: the log and the
// fatal report. Kept in one place so the framework has one way to reach them.
#include <functional>
#include <string>

namespace skinner {

// Writes the text to the program log as it stands (callers add line ends).
void ui_log(const std::wstring& text);
// The fatal report: log line, message, exit status 70. Never returns.
[[noreturn]] void ui_fatal(const std::wstring& where, const std::wstring& what);

// Tests may watch what the framework logs (called after the log write).
using LogObserver = std::function<void(const std::wstring&)>;
void set_ui_log_observer(LogObserver observer);

}  // namespace skinner
