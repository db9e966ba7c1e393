// The module's texts are written in UTF-8 in the sources and used in Windows-1251; the boxes it
// shows go through the platform's message box (tests answer them by hook).
#pragma once
#include <exception>
#include <string>

#include "platform/data/field.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"

namespace zorv::price {

using report::W;

void ErrorBox(const std::string& text, const std::string& caption = W("Ошибка"));
void InfoBox(const std::string& text, const std::string& caption = W("Информация"));
void WarningBox(const std::string& text, const std::string& caption = W("Внимание"));
bool OkCancelBox(const std::string& text, const std::string& caption = W("Подтверждение"));
// Why a table did not take a value for `field`, in the user's words: the data layers word their
// refusals in English for the log. A failure that is no refusal of the value (a lock, the disk)
// keeps its text after the Russian one.
std::string RefusalReason(const std::exception& e, const data::Field* field);
// The box text: the field's name, then the reason.
std::string RefusedValueText(const data::Field& field, const std::exception& e);

}  // namespace zorv::price
