// The list of the shell's windows (task windows, report windows, console-mode script windows) in
// the order they joined it, the registration of report windows, the end of all windows before
// the application closes, and window placement kept per window class.
#pragma once
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

namespace zorv {

class TFormsList {
public:
  int Count() const { return int(items_.size()); }
  // The live window at `index`; null when it has gone.
  QWidget* Item(int index) const;
  int IndexOf(const QWidget* w) const;
  void Add(QWidget* w);
  bool Remove(QWidget* w);
  // After `other`; false when `other` is not in the list.
  bool InsertAfter(QWidget* w, QWidget* other);
  void Clear() { items_.clear(); }

private:
  std::vector<QPointer<QWidget>> items_;
};

// Made when the shell loads.
TFormsList& FormsList();

// The class name the system knows a window by: the widget's "windowClass" property, a control's
// component class, else its C++ class name without the namespace.
std::string WindowClassName(const QWidget* w);

// Report windows register here: 0 add, 1 remove, 2 hide, 3 activate, 4 insert after `other`.
void DoActionOnFRForm(QWidget* form, int action, QWidget* other);
// True when no console-mode script window is left; report previews met on the way are closed.
// With closeMain the main window is closed then.
bool CloseAfterAll(bool closeMain);

// Placement "Left;Top;Width;Height;State" (state 0 normal, 1 minimised, 2 maximised) in the user's
// value named after the window's class. A window of its own is fitted to its screen; a form that
// opens as an MDI child (inClientArea) keeps the stored placement, which is in the client area's
// coordinates: whoever places it there cuts it to that area.
void GetFormState(QWidget* form, const std::string& def, bool inClientArea = false);
void SetFormState(QWidget* form);
// The property under which an MDI child keeps its frame's position in the client area.
constexpr const char* kFramePosition = "framePosition";

}  // namespace zorv
