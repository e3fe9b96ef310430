/*
 * Translates device virtual key codes into Key values and converts keys to and from their names,
 * using one name table indexed by Key.
 */
#include "skinner/core/keys.h"

namespace skinner {

namespace {

// Indexed by Key value, so the entries must follow the enum's order exactly; the digit keys are
// named "0" to "9".
const char* const kNames[KeyCount] = {
    "None",      "Shift",       "Ctrl",      "Alt",      "Left",     "Right", "Up",    "Down",      "Esc",
    "Enter",     "Space",       "Backspace", "Del",      "Insert",   "Home",  "End",   "PageDown",  "PageUp",
    "Tab",       "ContextMenu", "A",         "B",        "C",        "D",     "E",     "F",         "G",
    "H",         "I",           "J",         "K",        "L",        "M",     "N",     "O",         "P",
    "Q",         "R",           "S",         "T",        "U",        "V",     "W",     "X",         "Y",
    "Z",         "0",           "1",         "2",        "3",        "4",     "5",     "6",         "7",
    "8",         "9",           "CALL_MAKE", "CALL_END", "ASTERISK", "HASH",  "SLIDE", "SOFT_LEFT", "SOFT_RIGHT",
    "VOLUME_UP", "VOLUME_DOWN"};

}  // namespace

// Listed codes are checked first, and the digit and letter ranges then map by offset. Example: 67
// gives A + 2, which is C, and 52 gives Digit0 + 4, which is Digit4.
Key map_virtual_key(unsigned vk) {
    switch (vk) {
        case 8: return Backspace;
        case 9: return Tab;
        case 13: return Enter;
        case 16: return Shift;
        case 17: return Ctrl;
        case 18: return Alt;
        case 27: return Esc;
        case 32: return Space;
        case 33: return PageUp;
        case 34: return PageDown;
        case 35: return End;
        case 36: return Home;
        case 37: return Left;
        case 38: return Up;
        case 39: return Right;
        case 40: return Down;
        case 45: return Insert;
        case 46: return Del;
        case 93: return ContextMenu;
        case 114: return CALL_MAKE;
        case 115: return CALL_END;
        default: break;
    }
    if (vk >= 48 && vk <= 57) return static_cast<Key>(Digit0 + (vk - 48));
    if (vk >= 65 && vk <= 90) return static_cast<Key>(A + (vk - 65));
    return None;
}

Key default_key() { return Enter; }

const char* find_key_name(int key) {
    if (key < 0 || key >= KeyCount) return nullptr;
    return kNames[key];
}

void write_key_name(std::wstring& out, int key) {
    const char* name = find_key_name(key);
    if (!name) return;
    // Widens each byte on its own, which is enough for these ASCII names.
    for (const char* p = name; *p; ++p) out += static_cast<wchar_t>(*p);
}

// The match is linear and case-sensitive. An unknown name and "None" both give None.
Key key_from_name(const std::string& name) {
    for (int k = 0; k < KeyCount; ++k)
        if (name == kNames[k]) return static_cast<Key>(k);
    return None;
}

}  // namespace skinner
