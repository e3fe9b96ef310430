#pragma once
// Display controls: the text frame (label) and the picture control. Neither
// is ever hit by the pointer nor takes the focus.
#include <functional>
#include <string>
#include <vector>

#include "skinner/controls/button.h"
#include "skinner/core/control.h"

namespace skinner {

class ControlFrame : public Control {
public:
    ControlFrame(Container* owner, const std::wstring& name, int mode);
    ~ControlFrame() override;

    void paint(Canvas& canvas, Point dirty_pos, Point dirty_size) override;
    bool hit_test(Point) override { return false; }
    void set_rect(Point pos, Point size) override;
    Point get_min_size() override;
    void reload_properties() override;
    virtual void layout_text(const std::wstring& text);

    void set_text(const std::wstring& text);
    const std::wstring& get_text() const { return text_; }
    // Whether text, laid out in the frame at its present size, shows whole:
    // no line wider than the frame less its borders, and every line above
    // its bottom border.
    bool text_fits(const std::wstring& text) const;
    const std::vector<std::wstring>& lines() const { return lines_; }
    Point text_extent() const { return text_extent_; }

protected:
    // Text measure (the frame's font); tests may replace it.
    virtual Point measure(const std::wstring& text) const;

private:
    void load_frame_properties();

    Point border_min_;
    Point border_max_;
    Picture normal_picture_;
    Font normal_font_;
    Color normal_colour_;
    Color disabled_colour_;
    std::wstring text_;
    int h_alignment_ = 1;
    int v_alignment_ = 1;
    Point text_extent_;
    std::vector<std::wstring> lines_;
    std::wstring line_break_marker_ = L"\\n";
    bool wrap_ = false;
    bool auto_size_ = false;
    bool ellipsis_ = false;
};

// Lays text out into lines: without wrapping the whole text is one line;
// with it, lines break at blanks, control characters, U+200B, line feeds and
// the two characters backslash-n, so no line is wider than width unless one
// word is. measure gives a text's (width, height).
std::vector<std::wstring> wrap_text_lines(const std::wstring& text, bool wrap, int width,
                                          const std::function<Point(const std::wstring&)>& measure);

class ControlPicture : public ControlButton {
public:
    ControlPicture(Container* owner, const std::wstring& name, int mode);
    ~ControlPicture() override;

    void paint(Canvas& canvas, Point dirty_pos, Point dirty_size) override;
    bool hit_test(Point) override { return false; }
    void reload_properties() override;

    void set_picture(const Picture& picture);
    const Picture& get_picture() const { return picture_; }

    // Where a picture of picture_size lands in a control at (pos, size):
    // shrunk to fit keeping its proportions, placed by the alignments.
    static void fit_picture(Point picture_size, Point pos, Point size, int h_alignment, int v_alignment, Point& out_pos,
                            Point& out_size);

private:
    void load_picture_properties();

    Picture picture_;
    int picture_h_alignment_ = 1;
    int picture_v_alignment_ = 1;
};

}  // namespace skinner
