/*
 * Lays out and paints text frames and picture controls. wrap_text_lines splits text into lines,
 * and layout_text stores them along with the extent that get_min_size reports. Text is laid out
 * again whenever the properties, the text or the rectangle change, because the line breaks depend
 * on the font, the borders and the width. paint then draws the stored lines without wrapping them
 * again.
 */
#include "skinner/controls/frame.h"

#include <algorithm>

#include "skinner/core/container.h"

namespace skinner {

std::vector<std::wstring> wrap_text_lines(const std::wstring& text, bool wrap, int width,
                                          const std::function<Point(const std::wstring&)>& measure) {
    std::vector<std::wstring> lines;
    if (!wrap) {
        lines.push_back(text);
        return lines;
    }
    const std::wstring marker = L"\\n";
    size_t line_start = 0, last_break = 0;
    // Ends the current line at i. If the text from line_start to i is wider than width and a break
    // has been seen inside it, the line is cut at the last break and the break character is
    // dropped. Otherwise a forced end keeps the whole candidate. A line with no break inside it is
    // never cut, so a single long word can stay wider than width.
    auto try_end = [&](size_t i, bool forced) {
        const std::wstring candidate = text.substr(line_start, i - line_start);
        if (measure(candidate).x > width && last_break != line_start) {
            lines.push_back(text.substr(line_start, last_break - line_start));
            line_start = last_break = last_break + 1;
        } else if (forced) {
            lines.push_back(candidate);
            line_start = last_break = i + 1;
        }
    };
    size_t i = 0;
    while (i < text.size()) {
        const wchar_t c = text[i];
        if (c == L'\n') {
            try_end(i, true);
        } else if (c < 33 || c == 0x200B) {
            try_end(i, false);
            last_break = i;
        } else if (text.compare(i, marker.size(), marker) == 0) {
            try_end(i, false);
            last_break = i;
            try_end(i, true);
            // Both positions move past the two marker characters.
            line_start = last_break = i + marker.size();
            i += marker.size();
            continue;
        }
        ++i;
    }
    // Text with width 1 per character, width 10 and "aaa bbb ccc" breaks at the last blank as "aaa
    // bbb", and the forced end gives "ccc". Empty text gives one empty line.
    const size_t n = text.size();
    if (line_start <= n) {
        try_end(n, false);
        if (line_start <= n) try_end(n, true);
    }
    return lines;
}

ControlFrame::ControlFrame(Container* owner, const std::wstring& name, int mode) : Control(owner, name, mode) {
    set_want_focus(false);
    load_frame_properties();
}

ControlFrame::~ControlFrame() = default;

void ControlFrame::load_frame_properties() {
    border_min_ = get_point_property(L"BorderMin", Point{0, 0});
    // BorderMax defaults to BorderMin, so setting one property gives equal borders.
    border_max_ = get_point_property(L"BorderMax", border_min_);
    // Each alignment is set back to 1 before parsing, so a reload starts from the same value.
    h_alignment_ = 1;
    parse_h_alignment(get_string_property(L"HAlignment", L""), h_alignment_);
    v_alignment_ = 1;
    parse_v_alignment(get_string_property(L"VAlignment", L""), v_alignment_);
    normal_picture_ = get_picture_property(L"Normal", Picture());
    Properties* p = get_properties();
    // The default font follows the properties' scale, or scale 1 when there are no properties.
    normal_font_ = get_font_property(L"Normal", Font(FontDescription(p ? p->get_scale() : 1)));
    normal_colour_ = get_color_property(L"Normal", Color{});
    disabled_colour_ = get_color_property(L"Disabled", Color{});
    // With no Text property, a reload keeps the current text.
    text_ = get_string_property(L"Text", text_);
    wrap_ = get_int_property(L"Wrap", 0) != 0;
    auto_size_ = get_int_property(L"AutoSize", 0) != 0;
    ellipsis_ = get_int_property(L"Ellipsis", 0) != 0;
    layout_text(text_);
}

void ControlFrame::reload_properties() {
    Control::reload_properties();
    load_frame_properties();
}

Point ControlFrame::measure(const std::wstring& text) const { return normal_font_.measure(text); }

void ControlFrame::layout_text(const std::wstring& text) {
    // The width is the inner width between the borders, and it can be zero or negative for a tiny
    // control.
    const int width = get_size().x - border_min_.x - border_max_.x;
    lines_ = wrap_text_lines(text, wrap_, width, [this](const std::wstring& t) { return measure(t); });
    Point extent{0, 0};
    // Only AutoSize frames count their lines. Otherwise the extent is just the borders, so
    // get_min_size asks for no room for the text.
    if (auto_size_) {
        for (const auto& line : lines_) {
            const Point m = measure(line);
            extent.x = std::max(extent.x, m.x);
            extent.y += m.y;
        }
    }
    extent.x += border_min_.x + border_max_.x;
    extent.y += border_min_.y + border_max_.y;
    text_extent_ = extent;
}

// Lays the text out again at the current size without storing the result. A line with no break
// that is wider than the inner width makes the result false.
bool ControlFrame::text_fits(const std::wstring& text) const {
    const Point size = get_size();
    const int width = size.x - border_min_.x - border_max_.x, height = size.y - border_min_.y - border_max_.y;
    int total = 0;
    for (const std::wstring& line :
         wrap_text_lines(text, wrap_, width, [this](const std::wstring& t) { return measure(t); })) {
        const Point m = measure(line);
        if (m.x > width) return false;
        total += m.y;
    }
    return total <= height;
}

void ControlFrame::set_text(const std::wstring& text) {
    // Unchanged text skips the layout and the repaint.
    if (text == text_) return;
    text_ = text;
    layout_text(text_);
    invalidate();
}

void ControlFrame::set_rect(Point pos, Point size) {
    Control::set_rect(pos, size);
    // Line breaks depend on the width, so every rectangle change lays the text out again.
    layout_text(text_);
}

Point ControlFrame::get_min_size() {
    const Point base = Control::get_min_size();
    return Point{std::max(base.x, text_extent_.x), std::max(base.y, text_extent_.y)};
}

void ControlFrame::paint(Canvas& canvas, Point dp, Point ds) {
    const Point pos = get_position(), size = get_size();
    normal_picture_.draw(canvas, pos, size);
    const Color& colour = is_enabled() ? normal_colour_ : disabled_colour_;
    if (lines_.size() == 1) {
        Point tp, ts;
        inner_box(pos, size, border_min_, border_max_, tp, ts);
        // A centred single line gets a box grown by the smaller border at top and bottom. With
        // borders of 4 and 6, the box moves up 4 and gains 8 in height, giving a tall font more
        // room.
        if (v_alignment_ == 1) {
            const int grow = std::min(border_min_.y, border_max_.y);
            tp.y -= grow;
            ts.y += 2 * grow;
        }
        if (ellipsis_)
            normal_font_.draw_text_ellipsis(canvas, colour, lines_[0], tp, ts, h_alignment_, v_alignment_);
        else
            normal_font_.draw_text(canvas, colour, lines_[0], tp, ts, h_alignment_, v_alignment_);
    } else if (!lines_.empty()) {
        canvas.push_clip(pos, size);
        int total = 0;
        std::vector<Point> sizes;
        for (const auto& line : lines_) {
            sizes.push_back(measure(line));
            total += sizes.back().y;
        }
        // For alignment 1, half the spare inner height centres the block. With an inner height of
        // 40 and lines totalling 30, the top sits 5 below the top border. Overflowing text is
        // pinned to the top border. For alignment 2 the block ends at the bottom border, even if
        // it starts above the top one.
        const int half = (size.y - border_min_.y - border_max_.y - total) / 2;
        int top = border_min_.y;
        if (v_alignment_ == 1)
            top = border_min_.y + (half > 0 ? half : 0);
        else if (v_alignment_ == 2)
            top = size.y - border_max_.y - total;
        for (size_t i = 0; i < lines_.size(); ++i) {
            const Point m = sizes[i];
            // A line passing the control's bottom ends the drawing. With ellipsis enabled, an
            // ellipsis character takes that line's place.
            if (top + m.y > size.y) {
                if (ellipsis_)
                    normal_font_.draw_text(canvas, colour, L"\u2026", Point{pos.x + border_min_.x, pos.y + top},
                                           Point{size.x - border_min_.x - border_max_.x, m.y}, h_alignment_, 0);
                break;
            }
            const Point lp{pos.x + border_min_.x, pos.y + top};
            // Each line is drawn in a box of its own measured size, so vertical alignment is
            // applied to the whole block, not to each line.
            const Point box = m;
            if (ellipsis_)
                normal_font_.draw_text_ellipsis(canvas, colour, lines_[i], lp, box, h_alignment_, 0);
            else
                normal_font_.draw_text(canvas, colour, lines_[i], lp, box, h_alignment_, 0);
            top += m.y;
        }
        canvas.pop_clip();
    }
    // The base paint runs after the text.
    Control::paint(canvas, dp, ds);
}

// ---------------------------------------------------------------- picture

ControlPicture::ControlPicture(Container* owner, const std::wstring& name, int mode)
    : ControlButton(owner, name, mode) {
    ControlButton::set_want_focus(false);
    load_picture_properties();
}

ControlPicture::~ControlPicture() = default;

void ControlPicture::load_picture_properties() {
    picture_h_alignment_ = 1;
    parse_h_alignment(get_string_property(L"PictureHAlignment", L""), picture_h_alignment_);
    picture_v_alignment_ = 1;
    parse_v_alignment(get_string_property(L"PictureVAlignment", L""), picture_v_alignment_);
    picture_ = get_picture_property(L"Picture", picture_);
}

void ControlPicture::reload_properties() {
    ControlButton::reload_properties();
    load_picture_properties();
}

void ControlPicture::set_picture(const Picture& picture) {
    picture_ = picture;
    invalidate();
}

// The scale only shrinks, never enlarges, and takes the smaller factor to keep the proportions. A
// 200x100 picture in a 100x100 control gets f = 0.5, so it is drawn 100x50; centred, it lands 25
// down. Casting truncates the size.
void ControlPicture::fit_picture(Point ps, Point pos, Point size, int h, int v, Point& out_pos, Point& out_size) {
    double fx = 1.0, fy = 1.0;
    if (size.x < ps.x) fx = static_cast<double>(size.x) / ps.x;
    if (size.y < ps.y) fy = static_cast<double>(size.y) / ps.y;
    const double f = std::min(fx, fy);
    out_size = Point{static_cast<int>(ps.x * f), static_cast<int>(ps.y * f)};
    out_pos = pos;
    if (h == 1)
        out_pos.x += (size.x - out_size.x) / 2;
    else if (h == 2)
        out_pos.x += size.x - out_size.x;
    if (v == 1)
        out_pos.y += (size.y - out_size.y) / 2;
    else if (v == 2)
        out_pos.y += size.y - out_size.y;
}

void ControlPicture::paint(Canvas& canvas, Point, Point) {
    const Point ps = picture_.get_size();
    // A picture with no width or height draws nothing.
    if (ps.x == 0 || ps.y == 0) return;
    Point p, s;
    fit_picture(ps, get_position(), get_size(), picture_h_alignment_, picture_v_alignment_, p, s);
    picture_.draw(canvas, p, s);
}

}  // namespace skinner
