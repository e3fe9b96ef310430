#pragma once
// The pointer buttons held down on a window or captured by a control, and the
// routing of a press or release of one of them. The form window keeps one set
// for its native window (and the pointer capture), each container one for the
// child that captured the pointer.
#include "base/text.h"

namespace skinner {

// Button indexes: 0 the main button, 1 the middle button, 2 the context button.
class PointerButtons {
public:
    static constexpr int kCount = 3;

    void press(int index, bool double_click = false) {
        down_[index] = true;
        double_click_[index] = double_click;
    }
    // Lets the button go; answers whether it was down.
    bool release(int index) {
        const bool was = down_[index];
        down_[index] = false;
        return was;
    }
    bool is_down(int index) const { return down_[index]; }
    // Whether the button's last press was a double click.
    bool double_click(int index) const { return double_click_[index]; }
    bool any() const { return down_[0] || down_[1] || down_[2]; }
    bool any_other_than(int index) const {
        for (int i = 0; i < kCount; ++i)
            if (i != index && down_[i]) return true;
        return false;
    }
    void clear() { down_[0] = down_[1] = down_[2] = false; }

private:
    bool down_[kCount] = {false, false, false};
    bool double_click_[kCount] = {false, false, false};
};

// Calls the target's down (or up) operation of the button index.
template <class Target>
void send_pointer_down(Target& target, int index, liba::Point p, bool double_click) {
    switch (index) {
        case 0: target.on_button_down(p, double_click); break;
        case 1: target.on_middle_down(p, double_click); break;
        default: target.on_context_down(p, double_click); break;
    }
}
template <class Target>
void send_pointer_up(Target& target, int index, liba::Point p, bool double_click) {
    switch (index) {
        case 0: target.on_button_up(p, double_click); break;
        case 1: target.on_middle_up(p, double_click); break;
        default: target.on_context_up(p, double_click); break;
    }
}

}  // namespace skinner
