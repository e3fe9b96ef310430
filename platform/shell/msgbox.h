#pragma once
// The message box: a modal shell window titled with the caption, showing the
// text and an OK button, run in a nested loop that keeps posted messages and
// timers running. In automatic mode (the default under the virtual clock) it
// is recorded and answered OK at once.
#include <string>
#include <vector>

#include "platform/shell/shell_window.h"

namespace plat {

constexpr int MB_OK = 0;
constexpr int IDOK_ANSWER = 1;

int message_box(Window owner, const std::wstring& text, const std::wstring& caption, int type = MB_OK);

struct MessageBoxRecord {
    uint32_t time = 0;
    std::wstring caption;
    std::wstring text;
};
const std::vector<MessageBoxRecord>& message_box_log();
void clear_message_box_log();

// true: answer at once; false: keep the box open until it is tapped or the
// script answers it.
void set_message_box_auto(bool automatic);
bool message_box_auto();
// The box shown now (none when none) and the script's way to answer it.
Window open_message_box();
bool answer_message_box();

}  // namespace plat
