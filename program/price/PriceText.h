// The module's texts are written in UTF-8 in the sources and used in Windows-1251; the boxes it
// shows go through the platform's message box (tests answer them by hook).
#pragma once
#include <string>

#include "platform/report/text.h"
#include "platform/ui/dialogs.h"

namespace zorv::price {

using report::W;

void ErrorBox(const std::string& text, const std::string& caption = W("Ошибка"));
void InfoBox(const std::string& text, const std::string& caption = W("Информация"));
void WarningBox(const std::string& text, const std::string& caption = W("Внимание"));
bool OkCancelBox(const std::string& text, const std::string& caption = W("Подтверждение"));

}  // namespace zorv::price
