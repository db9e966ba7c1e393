// Published properties that every windowed component shares, for component classes that
// are Qt widgets: Left, Top, Width, Height, Visible, Enabled, Hint (Windows-1251), TabStop.
//
//   ClassBuilder<xbPanel> b(info);
//   publishControlProperties(b);
//   b.text("Caption", ...);
#pragma once
#include <QString>
#include <QWidget>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/ui/components.h"

namespace zorv::ui {

template <class T>
ClassBuilder<T>& publishControlProperties(ClassBuilder<T>& b) {
  static_assert(std::is_base_of_v<QWidget, T> && std::is_base_of_v<Component, T>);
  b.integer("Left", [](const T& w) -> int64_t { return w.x(); },
            [](T& w, int64_t v) { w.move(int(v), w.y()); })
      .integer("Top", [](const T& w) -> int64_t { return w.y(); },
               [](T& w, int64_t v) { w.move(w.x(), int(v)); })
      .integer("Width", [](const T& w) -> int64_t { return w.width(); },
               [](T& w, int64_t v) { w.resize(int(v), w.height()); })
      .integer("Height", [](const T& w) -> int64_t { return w.height(); },
               [](T& w, int64_t v) { w.resize(w.width(), int(v)); })
      // Visible is the wish of the control: it shows when its parent does.
      .boolean("Visible", [](const T& w) { return !w.isHidden(); },
               [](T& w, bool v) { w.setVisible(v); })
      .boolean("Enabled", [](const T& w) { return w.isEnabled(); },
               [](T& w, bool v) { w.setEnabled(v); })
      .text("Hint",
            [](const T& w) { return base::fromQString(w.toolTip()); },
            [](T& w, std::string v) { w.setToolTip(base::toQString(v)); })
      .boolean("TabStop", [](const T& w) { return (w.focusPolicy() & Qt::TabFocus) != 0; },
               [](T& w, bool v) {
                 w.setFocusPolicy(v ? Qt::FocusPolicy(w.focusPolicy() | Qt::TabFocus)
                                    : Qt::FocusPolicy(w.focusPolicy() & ~Qt::TabFocus));
               });
  return b;
}

}  // namespace zorv::ui
