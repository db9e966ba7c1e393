/*
 * Shows the module's message boxes and words failed table writes for the user. The four box
 * functions share one helper and differ in icon and buttons. RefusalReason chooses its text by the
 * type of the exception, then by the type of the field, and RefusedValueText puts the field's name
 * before it.
 */
#include "program/price/PriceText.h"

#include "program/price/ApTable.h"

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
  // Only mrOk gives true; whatever else the box returns counts as a no.
  return Box(text, caption, ui::MessageIcon::Question, true) == ui::mrOk;
}

std::string RefusalReason(const std::exception& e, const data::Field* field) {
  // Tested first and without looking at `field`, so this text is given even when the caller has no
  // field to pass.
  if (dynamic_cast<const TValueDoesNotFit*>(&e)) return W("число не помещается в поле");
  if (dynamic_cast<const data::FieldError*>(&e) && field) {
    // A field refuses by its type: a text only for its length, any other only a text that is no
    // value of the type (the tables' numbers are floating, without a range of their own).
    switch (field->DataType()) {
      case data::FieldType::String:
      case data::FieldType::FixedChar:
        return W("текст длиннее поля (") + std::to_string(field->Size()) + W(" символов)");
      case data::FieldType::Date: return W("введённый текст не является датой");
      case data::FieldType::Boolean: return W("введённый текст не является логическим значением");
      case data::FieldType::Float:
      case data::FieldType::Currency: return W("введённый текст не является числом");
      case data::FieldType::SmallInt:
      case data::FieldType::Integer:
      case data::FieldType::LargeInt: return W("введённый текст не является целым числом, которое вмещает поле");
      default: return W("недопустимое значение");
    }
  }
  // A FieldError also ends here when `field` is null: without a type there is nothing to choose a
  // text by, so the exception's own words are shown.
  return W("ошибка записи в таблицу: ") + e.what();
}

std::string RefusedValueText(const data::Field& field, const std::exception& e) {
  return W("Значение поля ") + field.FieldName() + W(" не записано:\n") + RefusalReason(e, &field);
}

}  // namespace zorv::price
