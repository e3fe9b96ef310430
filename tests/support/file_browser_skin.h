#pragma once
// A small skin of the file browser for tests: the dialog on 240 x 268, the
// list at (0, 20) with rows of 20 pixels and an icon column of 20, one
// picture per icon key except IconAudio and IconQZR (which fall back to
// IconFile), and the yes/no message form.
#include <cstdint>
#include <string>

#include "tests/support/message_form_skin.h"

namespace wrtest {

inline const std::string kFileBrowserSkin = std::string(R"(skin "Files" devices "PS"
variant 240 320
picture face
picture up
picture folder
picture file
picture kmz
picture image
font "12 0 0 0 Tahoma"
)") + kMessageYesNoForm + R"(
form FileExplorerDialog
  Size point 240 268
  control MenuMain
  end
  control frmCaption
    Position point 0 0
    Size point 240 20
  end
  control lstFiles
    Position point 0 20
    Size point 240 160
    ItemHeight int 20
    IconWidth int 20
    IconUp picture up 0 0 0 0 8 8 8 8 stretch
    IconFolder picture folder 0 0 0 0 8 8 8 8 stretch
    IconFile picture file 0 0 0 0 8 8 8 8 stretch
    IconKMZ picture kmz 0 0 0 0 8 8 8 8 stretch
    IconImage picture image 0 0 0 0 8 8 8 8 stretch
    ItemNormal picture face 0 0 2 2 6 6 8 8 stretch
    ItemNormal font 0
  end
  control frmPath
    Position point 0 184
    Size point 80 24
  end
  control edtPath
    Position point 80 184
    Size point 160 24
  end
  control btnOk
    Position point 0 230
    Size point 100 30
  end
  control btnCancel
    Position point 120 230
    Size point 100 30
  end
end
)";

// The pictures the skin names, each a square of its own colour, to be put
// beside the skin (HeadlessFormTest::write_picture).
struct SkinPicture {
    const char* file;
    int size;
    uint32_t colour;
};
inline constexpr SkinPicture kFileBrowserPictures[] = {
    {"face.png", 8, 0xDCDCDC}, {"up.png", 8, 0x0000FF},  {"folder.png", 8, 0x00FFFF},
    {"file.png", 8, 0x808080}, {"kmz.png", 8, 0x00FF00}, {"image.png", 8, 0xFF00FF},
};

}  // namespace wrtest
