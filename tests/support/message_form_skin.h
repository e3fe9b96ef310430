#pragma once
// The yes/no message form of the skinned message box, as a part of a test
// skin's text: the form "MessageYesNo" with its caption, text (wrapped, as
// the program's skin has it) and two buttons.
namespace wrtest {

inline constexpr const char* kMessageYesNoForm = R"(
form MessageYesNo
  Size point 200 120
  auto btnYes Auto.Button
  auto btnNo Auto.Button
  control MenuMain
  end
  control btnCaption
    Position point 0 0
    Size point 200 20
  end
  control frmText
    Position point 0 20
    Size point 200 56
    Wrap int 1
  end
  control btnYes
    Position point 10 80
    Size point 80 30
    Text string btnYes
  end
  control btnNo
    Position point 110 80
    Size point 80 30
    Text string btnNo
  end
end
)";

}  // namespace wrtest
