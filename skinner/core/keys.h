#pragma once
// The framework's key codes and their mapping from the device's virtual keys.
#include <string>

namespace skinner {

enum Key : int {
    None = 0,
    Shift,
    Ctrl,
    Alt,
    Left,
    Right,
    Up,
    Down,
    Esc,
    Enter,
    Space,
    Backspace,
    Del,
    Insert,
    Home,
    End,
    PageDown,
    PageUp,
    Tab,
    ContextMenu,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Digit0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    CALL_MAKE,
    CALL_END,
    ASTERISK,
    HASH,
    SLIDE,
    SOFT_LEFT,
    SOFT_RIGHT,
    VOLUME_UP,
    VOLUME_DOWN,
    KeyCount
};

// Virtual key code -> key; every code outside the map gives None.
Key map_virtual_key(unsigned virtual_key);
// The key that activates a focused button or list entry: Enter.
Key default_key();
// The key's name ("Enter", "A", "0", "CALL_END"...) or null for a value outside the table.
const char* find_key_name(int key);
// Appends the name, widened; nothing for a value outside the table.
void write_key_name(std::wstring& out, int key);
// The key whose name this is, or None.
Key key_from_name(const std::string& name);

}  // namespace skinner
