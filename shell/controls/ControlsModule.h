// The start of the controls with the shell module: the colour scheme, the form-file vocabulary,
// the message dialog window and its font.
#pragma once
#include <QWidget>

#include "platform/ui/components.h"
#include "shell/controls/Styles.h"
#include "shell/controls/zco/zcoFrameEditButton.h"

namespace zorv {

// Once, by the deliverable before its first window; FreeColorScheme undoes the scheme.
void InitControls();

// The common controls (their own library, which cannot see this one) take the same scheme by the
// same class table. Called by the deliverables, which link both, after InitControls.
inline void InstallSchemeInCommonControls() {
  ZcoColourSchemeHook() = [](QWidget& w) {
    if (auto* c = dynamic_cast<ui::Component*>(&w)) ApplyColorScheme(*c);
  };
}

}  // namespace zorv
