#pragma once
// The About form: the product title, the distributor's logo (a picture beside
// the program, named by the language file) that links to its web address,
// and a button that opens the maker's web address. The portal named in
// "%app_path%/portal.txt" (key "Portal", default "Telka") chooses the logo
// and its address: the language keys PORTAL_LOGO_S, PORTAL_LOGO_M and
// PORTAL_LOGO_URL. Addresses open only when they are http or https.
#include <string>

#include "skinner/controls/button.h"
#include "skinner/controls/frame.h"
#include "skinner/core/form.h"
#include "skinner/menus/menu_main.h"

namespace dialogs {

class AboutControls {
public:
    AboutControls(skinner::Form* form, const std::wstring& product_title);
    virtual ~AboutControls();
    AboutControls(const AboutControls&) = delete;
    AboutControls& operator=(const AboutControls&) = delete;

    const std::wstring& portal_prefix() const { return prefix_; }
    skinner::ControlPicture& logo() { return logo_; }
    skinner::ControlButton& logo_button() { return btn_logo_; }

protected:
    // Opens the logo's or the maker's address for a press on their buttons.
    void on_about_click(skinner::Control* sender);

    skinner::Form* form_;
    skinner::ControlFrame product_;
    skinner::ControlPicture logo_;
    skinner::ControlButton btn_logo_;
    skinner::ControlButton btn_telka_;
    skinner::ControlButton btn_close_;
    skinner::ControlButton btn_exit_;
    std::wstring title_;
    std::wstring prefix_;

private:
    void choose_logo();
};

class FormAbout : public skinner::Form, public AboutControls {
public:
    FormAbout(skinner::Form* parent, skinner::Properties* properties, const std::wstring& form_name,
              const std::wstring& product_title);
    ~FormAbout() override;

    void on_click(skinner::Control* sender, const skinner::ClickInfo& info) override;
    // Esc (the device's Back key) and Enter (its action key) close the form,
    // as its close buttons do, when no control took them.
    bool on_key_down(skinner::Key key) override;

private:
    skinner::ControlMenuMain menu_;
};

}  // namespace dialogs
