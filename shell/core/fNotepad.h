// The shell's plain-text notepad (scripts open it through ShowNotepad, kind 30 of the UI requests)
// and the viewer of a rich-text notice before a data import (StartViewRtf).
#pragma once
#include <QPlainTextEdit>
#include <string>
#include <vector>

#include "shell/core/Z5Form.h"

class QDateTime;
class QDialog;
class QMenu;
class QTextBrowser;

namespace zorv {

class TfrmNotepad : public TZ5Form {
  Q_OBJECT

public:
  explicit TfrmNotepad(QWidget* owner = nullptr);

  QPlainTextEdit* Memo() const { return memo_; }
  const std::string& FileName() const { return fileName_; }
  // Loads the file (OEM text converted), sets the caption, and shows the window; false (said to
  // the user, nothing shown) when the file is there but cannot be read.
  bool Open(const std::string& fileName, const std::string& title, bool oemText, bool modal);
  // The menu commands by tag (3 "Сохранить" ... 20 "Шрифт...").
  void Command(int tag);
  // Print (tag 39) runs "Печать...".
  void DoCommand(int32_t tag, const std::string& shortCutText) override;
  bool Save();
  bool SaveAs();
  // While active, the main window's menu strip holds the notepad's menus.
  void FormActivate() override;
  void FormDeactivate() override;
  const std::vector<std::pair<std::string, QMenu*>>& MenuStrip() const { return strip_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  QPlainTextEdit* memo_ = nullptr;
  std::string fileName_;
  std::string eol_ = "\n";  // the loaded file's line end, written back by a save
  // The file as this window last read or wrote it (time and size; empty: there was none), so a
  // save does not silently write over what another user saved meanwhile.
  std::string diskStamp_;
  std::vector<std::pair<std::string, QMenu*>> strip_;
};

// The notepad on a file: modal, or an MDI child that shows at once. Caption: the title, else the
// file name, else "Без имени".
void StartNotepad(const std::string& fileName, const std::string& title, bool modal, bool oemText);

// "Время и дата": the short date and the long time, as the notepad inserts them.
std::string DateTimeText(const QDateTime& at);

// The notice before a data import: 1 go on, 2 cancelled (also the close box); 1 when there is no
// such file. A name without "\" lies in README_PATH.
int StartViewRtf(const std::string& fileName);
// The viewer's caption for a notice file name.
std::string ViewRtfCaption(const std::string& fileName);

}  // namespace zorv
