// The form-file vocabulary: every class a stored form may name, registered once before the first
// form is read.
#pragma once

namespace zorv {
namespace ui {
class FormError;
}

// Registers the shell's control classes with ui's class registry (idempotent).
void RegisterClasses();

// The form reader's answer to a property a stored form sets that its class cannot take (one it does
// not publish, or a value it cannot read): skipped, and logged once per class and property, quietly
// (every stored form carries design-time values such as PixelsPerInch; none may stop a form or
// show a box). Always true: reading goes on.
bool SkipUnreadableProperty(const ui::FormError& error);

}  // namespace zorv
