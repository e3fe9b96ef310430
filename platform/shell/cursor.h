#pragma once
// Cursors: the device's cursor ids, the current cursor and its name. Under
// the headless backend only the state is kept (tests read the name); the SDL
// backend shows the matching system cursor.
#include <string>

namespace plat {

// Cursor ids as the device numbers them; 0 = no cursor.
constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_CROSS = 32515;
constexpr int IDC_UPARROW = 32516;
constexpr int IDC_SIZENWSE = 32642;
constexpr int IDC_SIZENESW = 32643;
constexpr int IDC_SIZEWE = 32644;
constexpr int IDC_SIZENS = 32645;
constexpr int IDC_SIZEALL = 32646;
constexpr int IDC_NO = 32648;
constexpr int IDC_HAND = 32649;
constexpr int IDC_APPSTARTING = 32650;
constexpr int IDC_HELP = 32651;

using Cursor = int;

// The cursor of an id, or 0 for an unknown id.
Cursor load_cursor(int idc);
// Makes the cursor current; returns the previous one.
Cursor set_cursor(Cursor cursor);
Cursor get_cursor();
// "arrow", "wait", "hand"... ("none" for 0).
const char* cursor_name(Cursor cursor);

// The backend that shows cursors (SDL) installs this; headless leaves it unset.
using CursorPresenter = void (*)(Cursor);
void set_cursor_presenter(CursorPresenter presenter);

}  // namespace plat
