/*
 * Builds the About form's controls from the skin: the product title, the portal's logo picture and
 * the two link buttons. The constructor reads the portal prefix from portal.txt. choose_logo then
 * looks up the prefix's small and medium logo names through the form's language and loads them
 * from the fun folder at the skin's scale. The medium logo is shown only when it fits the logo
 * frame. AboutControls handles the link clicks, and FormAbout is the form itself, which closes on
 * its close buttons and on Esc or Enter.
 */
#include "app/dialogs/about_form.h"

#include "base/path.h"
#include "base/translator.h"
#include "skinner/core/properties.h"
#include "skinner/core/screen.h"

namespace dialogs {

namespace {

// With no form or no properties, the key itself comes back, so lookups work even without a form.
std::wstring translated(skinner::Form* form, const std::wstring& key) {
    skinner::Properties* p = form ? form->get_properties() : nullptr;
    return p ? p->translate(key) : key;
}

// A picture counts unless it has an image that did not load.
bool usable(const skinner::Picture& picture) {
    const skinner::Image* image = picture.get_image();
    return image == nullptr || image->is_loaded();
}

// A logo beside the program at the skin's scale: on a doubled skin it is
// drawn doubled (or from its "_x2" picture), as the skin's own pictures are.
skinner::Picture logo_picture(const std::wstring& base, const std::wstring& name, int scale) {
    skinner::Picture plain(base, name, 1);
    // For a scale of 1, or when the plain image is missing or did not load, the plain picture is
    // returned unscaled.
    if (scale <= 1 || plain.get_image() == nullptr || !plain.get_image()->is_loaded()) return plain;
    skinner::Picture scaled(base, name, 1, scale);
    // If the scaled picture's image failed to load, the plain one is used instead.
    if (!usable(scaled)) return plain;
    const skinner::Point size = plain.get_size();
    // Both the drawn area and the source area become the plain size times the scale; for example,
    // a 40x20 logo at scale 2 becomes 80x40.
    scaled.set_inner_bottom_right(skinner::Point{size.x * scale, size.y * scale});
    scaled.set_source_bottom_right(skinner::Point{size.x * scale, size.y * scale});
    return scaled;
}

}  // namespace

AboutControls::AboutControls(skinner::Form* form, const std::wstring& product_title)
    : form_(form), product_(form, L"frmProduct", skinner::kModeNormal), logo_(form, L"frmLOGO", skinner::kModeNormal),
      btn_logo_(form, L"btnLOGO", skinner::kModeNormal), btn_telka_(form, L"btnTelka", skinner::kModeNormal),
      btn_close_(form, L"btnClose", skinner::kModeNormal), btn_exit_(form, L"btnExit", skinner::kModeNormal),
      title_(product_title) {
    for (skinner::Control* c :
         {static_cast<skinner::Control*>(&btn_logo_), static_cast<skinner::Control*>(&btn_telka_),
          static_cast<skinner::Control*>(&btn_close_), static_cast<skinner::Control*>(&btn_exit_)})
        c->set_want_focus(false);
    product_.set_text(title_);
    const liba::StringTranslator portal(L"%app_path%/portal.txt");
    // The prefix selects the language keys of the logo and of its address. It is "Telka" when
    // portal.txt has no Portal entry.
    prefix_ = portal.translate(L"Portal", L"Telka");
    choose_logo();
    if (skinner::is_smartphone()) btn_logo_.set_visible(false);
}

AboutControls::~AboutControls() = default;

void AboutControls::choose_logo() {
    const std::wstring base = liba::path_expanded(L"%app_path%/fun");
    // A form without properties counts as scale 1.
    const int scale = form_ && form_->get_properties() ? form_->get_properties()->get_scale() : 1;
    const skinner::Picture small = logo_picture(base, translated(form_, prefix_ + L"_LOGO_S"), scale);
    const skinner::Picture medium = logo_picture(base, translated(form_, prefix_ + L"_LOGO_M"), scale);
    const skinner::Point room = logo_.get_size(), size = medium.get_size();
    // Medium is chosen only when it is usable and no larger than the frame in either direction.
    // For example, a 100x50 medium logo in a 96x60 frame falls back to small.
    const skinner::Picture& chosen = usable(medium) && size.x <= room.x && size.y <= room.y ? medium : small;
    if (usable(chosen)) {
        logo_.set_picture(chosen);
    } else {
        // When the chosen logo is unusable, the frame and its link button are both hidden, so the
        // button never opens an address without a picture.
        logo_.set_visible(false);
        btn_logo_.set_visible(false);
    }
}

void AboutControls::on_about_click(skinner::Control* sender) {
    if (sender == &btn_logo_)
        liba::open_url(translated(form_, prefix_ + L"_LOGO_URL"));
    else if (sender == &btn_telka_)
        liba::open_url(translated(form_, L"Telka_URL"));
}

FormAbout::FormAbout(skinner::Form* parent, skinner::Properties* properties, const std::wstring& form_name,
                     const std::wstring& product_title)
    : skinner::Form(parent, properties, form_name, parent), AboutControls(this, product_title),
      menu_(this, L"MenuMain", skinner::kModeNormal) {}

FormAbout::~FormAbout() = default;

void FormAbout::on_click(skinner::Control* sender, const skinner::ClickInfo&) {
    // There is no early return after close: on_about_click still receives the sender, but it acts
    // only on the two link buttons.
    if (sender == &btn_close_ || sender == &btn_exit_) close();
    on_about_click(sender);
}

bool FormAbout::on_key_down(skinner::Key key) {
    // The base form and its controls get the key first; only an Esc or Enter left unhandled closes
    // the form.
    if (skinner::Form::on_key_down(key)) return true;
    if (key != skinner::Esc && key != skinner::Enter) return false;
    close();
    return true;
}

}  // namespace dialogs
