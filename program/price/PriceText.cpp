#include "program/price/PriceText.h"

namespace zorv::price {

namespace {
int Box(const std::string& text, const std::string& caption, ui::MessageIcon icon, bool cancel) {
  ui::MessageBoxParams p;
  p.caption = caption;
  p.text = text;
  p.icon = icon;
  p.buttons.push_back(ui::okButton());
  if (cancel) p.buttons.push_back(ui::cancelButton());
  return ui::messageBox(p);
}
}  // namespace

void ErrorBox(const std::string& text, const std::string& caption) { Box(text, caption, ui::MessageIcon::Error, false); }
void InfoBox(const std::string& text, const std::string& caption) {
  Box(text, caption, ui::MessageIcon::Information, false);
}
void WarningBox(const std::string& text, const std::string& caption) {
  Box(text, caption, ui::MessageIcon::Warning, false);
}
bool OkCancelBox(const std::string& text, const std::string& caption) {
  return Box(text, caption, ui::MessageIcon::Question, true) == ui::mrOk;
}

}  // namespace zorv::price
