/*
 * Runs the platform's folder dialog for callers that hold 1251 text. The starting path becomes a
 * Linux path and, if it exists, takes the spelling found on disk before the dialog opens; the
 * answer is converted back.
 */
#include "shell/reports/zcoFolderDialog.h"

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/qttext.h"
#include "platform/ui/filedialogs.h"

namespace zorv {
namespace {

QString Q(const std::string& text1251) { return base::toQString(text1251); }

}  // namespace

// The loop stops at one character, so the root "/" survives.
void TzcoFolderDialog::SetInitialPath(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  initialPath_ = std::move(path);
}

bool TzcoFolderDialog::Execute() {
  std::string start = !initialPath_.empty() ? initialPath_ : Root;
  start = base::toLinuxPath(start);
  // The disk names folders in UTF-8; the dialog is given the system's text.
  if (auto found = base::findExisting(start)) start = base::diskNameTo1251(*found);
  const QString chosen = ui::folderName(Owner, Q(Title), Q(start));
  if (chosen.isEmpty()) return false;
  SelectedPath = base::fromQString(chosen);
  return true;
}

std::string PickFolder(const std::string& initialFolder, const std::string& title, QWidget* owner) {
  TzcoFolderDialog dialog;
  dialog.Title = title;
  dialog.SetInitialPath(initialFolder);
  dialog.Owner = owner;
  // Execute writes SelectedPath only after a choice, so a cancel must return the caller's own
  // text.
  return dialog.Execute() ? dialog.SelectedPath : initialFolder;
}

}  // namespace zorv
