#pragma once
// The log road of the track, zip and KML code. Lines go to the program log;
// tests can watch them through a hook.
#include <functional>
#include <string>

namespace gps {

void storage_log(const std::wstring& text);
// False when a line would go nowhere (the log is off and no hook is set):
// callers may then skip composing it.
bool storage_log_wanted();

// Test hook: every storage log text also goes to hook (empty removes it).
void set_storage_log_hook(std::function<void(const std::wstring&)> hook);

// For command-line tools: shows refusals and damaged-file reports on stderr
// (the per-segment render and track trace lines are left out).
void show_storage_log_on_stderr();

}  // namespace gps
