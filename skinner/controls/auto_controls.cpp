// The built-in auto-control kinds and the form painter.
#include "skinner/controls/button.h"
#include "skinner/core/container.h"
#include "skinner/core/form.h"
#include "skinner/core/form_impl.h"
#include "skinner/controls/frame.h"
#include "skinner/controls/panel.h"

namespace skinner {

// Exact, case-sensitive kind names only; any other kind, including an empty one, gives nullptr.
// Each control is made in normal mode inside the given container.
Control* create_auto_control(Container* container, const std::wstring& kind, const std::wstring& name) {
    if (kind == L"Auto.Button") return new ControlButton(container, name, kModeNormal);
    if (kind == L"Auto.Frame") return new ControlFrame(container, name, kModeNormal);
    if (kind == L"Auto.Picture") return new ControlPicture(container, name, kModeNormal);
    if (kind == L"Auto.Panel") return new ControlPanel(container, name, kModeNormal);
    return nullptr;
}

void paint_form(Form* form, plat::Dc* dc, Point pos, Point size, plat::Color fill_color, bool fill) {
    // The canvas draws through an implementation bound to the device context over the area being
    // painted.
    CanvasImpl impl(dc, pos, size);
    Canvas canvas(&impl);
    // The optional fill comes first, so the form background is drawn over it; the platform colour
    // is split into its three channels.
    if (fill) {
        Color c;
        c.red = static_cast<uint8_t>(plat::red_of(fill_color));
        c.green = static_cast<uint8_t>(plat::green_of(fill_color));
        c.blue = static_cast<uint8_t>(plat::blue_of(fill_color));
        canvas.fill_rect(pos, size, c);
    }
    // The background covers the whole form from its origin; then the form paints its controls for
    // the dirty area.
    form->get_background().draw(canvas, Point{0, 0}, form->get_size());
    form->paint(canvas, pos, size);
}

}  // namespace skinner
