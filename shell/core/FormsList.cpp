/*
 * Keeps the shell's windows in one ordered list, acts on that list for windows that come, go or
 * hide, and saves and restores window placement. The entries are QPointers, so a destroyed window
 * leaves a null entry that still counts until it is removed or the list is cleared; code walking
 * the list has to skip nulls. GetFormState and SetFormState use the window's class name as the
 * key, so windows of one class share one stored placement.
 */
#include "shell/core/FormsList.h"

#include <QMdiSubWindow>
#include <QMetaObject>
#include <sstream>

#include "platform/base/text.h"
#include "platform/ui/components.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Settings.h"
#include "shell/core/fMainConsole.h"

namespace zorv {

QWidget* TFormsList::Item(int index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].data() : nullptr;
}

int TFormsList::IndexOf(const QWidget* w) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == w) return int(i);
  return -1;
}

void TFormsList::Add(QWidget* w) { items_.emplace_back(w); }

bool TFormsList::Remove(QWidget* w) {
  int i = IndexOf(w);
  if (i < 0) return false;
  items_.erase(items_.begin() + i);
  return true;
}

bool TFormsList::InsertAfter(QWidget* w, QWidget* other) {
  int i = IndexOf(other);
  if (i < 0) return false;
  items_.insert(items_.begin() + i + 1, QPointer<QWidget>(w));
  return true;
}

TFormsList& FormsList() {
  static TFormsList list;
  return list;
}

std::string WindowClassName(const QWidget* w) {
  if (!w) return {};
  QVariant v = w->property("windowClass");
  if (v.isValid()) return v.toString().toStdString();
  // A control made from form text answers by its component class (xbGrid, xbLabelEdit): Qt's
  // meta-object knows only the Qt class beneath it.
  if (auto* component = dynamic_cast<const ui::Component*>(w)) return component->className();
  // Example: "zorv::TfrmMainConsole" has its last "::" at 4, so the text from 6 on,
  // "TfrmMainConsole", is returned.
  std::string name = w->metaObject()->className();
  size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

namespace {

void Activate(QWidget* w) {
  if (!w) return;
  w->show();
  w->raise();
  w->activateWindow();
}

bool SameClass(const QWidget* w, const char* name) {
  return base::equalNoCaseAscii(WindowClassName(w), name);
}

}  // namespace

void DoActionOnFRForm(QWidget* form, int action, QWidget* other) {
  TFormsList& list = FormsList();
  TfrmMainConsole* main = MainConsole();
  // The task bar and the window menu follow the list.
  auto rebuild = [main] {
    if (main) main->FormsCountChanged();
  };
  switch (action) {
    case 0:
      if (!form || list.IndexOf(form) >= 0) break;
      list.Add(form);
      rebuild();
      if (main) Activate(form);
      break;
    case 1:
      // Remove runs even without a main window. The last remaining entry is activated; with an
      // empty list Item(-1) is null and Activate does nothing.
      if (list.Remove(form) && main) {
        rebuild();
        Activate(list.Item(list.Count() - 1));
      }
      break;
    case 2:
      // The hidden window stays in the list. Raising the other visible ones in list order leaves
      // the last of them on top.
      if (form) form->hide();
      for (int i = 0; i < list.Count(); ++i)
        if (QWidget* w = list.Item(i); w && w != form && w->isVisible()) w->raise();
      rebuild();
      break;
    case 3:
      Activate(form);
      break;
    case 4:
      if (form && list.InsertAfter(form, other) && main) {
        rebuild();
        Activate(form);
      }
      break;
    default:
      break;
  }
}

bool CloseAfterAll(bool closeMain) {
  try {
    TFormsList& list = FormsList();
    // Walking from the end keeps the lower indexes valid if closing a preview takes it out of the
    // list.
    for (int i = list.Count() - 1; i >= 0; --i) {
      QWidget* w = list.Item(i);
      if (!w) continue;
      // A script window stops the walk at once: previews after it in the list have already been
      // told to close, those before it are not touched.
      if (SameClass(w, "TfrmHBWin")) return false;
      if (SameClass(w, "TfrPreviewForm")) w->close();
    }
    if (closeMain && MainConsole() && !MainConsole()->Closing()) MainConsole()->close();
    return true;
  } catch (const std::exception& e) {
    LogError("CloseAfterAll: " + std::string(e.what()));
    return false;
  }
}

void GetFormState(QWidget* form, const std::string& def) {
  try {
    std::string value = ReadRegValue(WindowClassName(form), kRootUser, kKeyShell, def);
    if (value.empty()) {
      form->setWindowState(Qt::WindowNoState);
      return;
    }
    std::vector<int> n;
    std::stringstream in(value);
    // "10;20;800;600;2" gives left 10, top 20, width 800, height 600, maximised. A part that is
    // not a number makes stoi throw; the handler below logs it and the form stays as it was.
    for (std::string item; std::getline(in, item, ';');) n.push_back(std::stoi(item));
    if (n.size() < 5) throw std::invalid_argument("'" + value + "' is not a placement");
    // The geometry goes first so that a maximised window has this rectangle to return to.
    form->setGeometry(n[0], n[1], n[2], n[3]);
    form->setWindowState(n[4] == 2 ? Qt::WindowMaximized : n[4] == 1 ? Qt::WindowMinimized : Qt::WindowNoState);
  } catch (const std::exception& e) {
    LogError("GetFormState: " + std::string(e.what()));
  }
}

void SetFormState(QWidget* form) {
  try {
    // normalGeometry is the rectangle of the window when not maximised, so a window saved while
    // maximised does not store the screen's size as its own.
    QRect r = form->normalGeometry().isValid() ? form->normalGeometry() : form->geometry();
    // An MDI child's position is its frame's in the client area; the size is its own.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) r.moveTopLeft(sub->pos());
    else if (QVariant frame = form->property(kFramePosition); frame.isValid()) r.moveTopLeft(frame.toPoint());
    int state = form->isMaximized() ? 2 : form->isMinimized() ? 1 : 0;
    WriteRegValue(WindowClassName(form),
                  std::to_string(r.x()) + ";" + std::to_string(r.y()) + ";" + std::to_string(r.width()) + ";" +
                      std::to_string(r.height()) + ";" + std::to_string(state),
                  kRootUser, kKeyShell);
  } catch (const std::exception& e) {
    LogError("SetFormState(" + form->objectName().toStdString() + "): " + std::string(e.what()));
  }
}

}  // namespace zorv
