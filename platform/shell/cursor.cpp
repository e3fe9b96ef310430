/*
 * Keeps the current cursor id in an atomic and forwards each change to a presenter callback when
 * one is installed. The kCursors table is the one list of known ids: load_cursor accepts only ids
 * found there and cursor_name maps them to the names tests read.
 */
#include "platform/shell/cursor.h"

#include <atomic>

namespace plat {

namespace {
std::atomic<int> g_current{IDC_ARROW};
std::atomic<CursorPresenter> g_presenter{nullptr};

struct CursorRow {
    int id;
    const char* name;
};
constexpr CursorRow kCursors[] = {
    {IDC_ARROW, "arrow"},
    {IDC_IBEAM, "ibeam"},
    {IDC_WAIT, "wait"},
    {IDC_CROSS, "cross"},
    {IDC_UPARROW, "uparrow"},
    {IDC_SIZENWSE, "sizenwse"},
    {IDC_SIZENESW, "sizenesw"},
    {IDC_SIZEWE, "sizewe"},
    {IDC_SIZENS, "sizens"},
    {IDC_SIZEALL, "sizeall"},
    {IDC_NO, "no"},
    {IDC_HAND, "hand"},
    {IDC_APPSTARTING, "appstarting"},
    {IDC_HELP, "help"},
};
}  // namespace

Cursor load_cursor(int idc) {
    for (const auto& row : kCursors)
        if (row.id == idc) return idc;
    return 0;
}

Cursor set_cursor(Cursor cursor) {
    // The exchange reads the old cursor and stores the new one in one step; the presenter is
    // called even when the cursor does not change.
    const Cursor old = g_current.exchange(cursor);
    if (CursorPresenter p = g_presenter.load()) p(cursor);
    return old;
}

Cursor get_cursor() { return g_current.load(); }

const char* cursor_name(Cursor cursor) {
    for (const auto& row : kCursors)
        if (row.id == cursor) return row.name;
    return "none";
}

void set_cursor_presenter(CursorPresenter presenter) { g_presenter.store(presenter); }

}  // namespace plat
