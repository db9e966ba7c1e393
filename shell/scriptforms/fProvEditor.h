// The posting-template editor "Редактор типовых проводок": a modal window with an xBase text
// editor and the tree of the journal's operation kinds with their parameters, whose codes a
// double-click inserts into the text.
#pragma once
#include <QPlainTextEdit>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "shell/core/Z5Form.h"

class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;

namespace zorv {

// The rows of a query on the enterprise database as the editor reads them: column name in upper
// case -> value text (Windows-1251).
using TProvRow = std::map<std::string, std::string>;

// Where the editor's rows come from: the application server's temporary tables on the work
// connection, or a fake in tests.
class TProvEditorData {
public:
  virtual ~TProvEditorData() = default;
  // "select * ... from <table> <condition>"; throws when the server gives nothing.
  virtual std::vector<TProvRow> Select(const std::string& table, const std::string& condition) = 0;
};
// The data module's work connection; null restores it.
void SetProvEditorData(TProvEditorData* data);

// A node's data: the operation kind's key, its code, and the parameter's code (or the kind's short name).
struct TClassesInfo {
  std::string RecId, HeadCode, ItemCode;
};

// The text editor with a gutter of "BreakPoint" marks and xBase colouring.
class TProvodkaText : public QPlainTextEdit {
  Q_OBJECT

public:
  explicit TProvodkaText(QWidget* parent = nullptr);
  int GutterWidth() const { return 16; }
  // A click in the gutter toggles the mark on the caret line.
  void ToggleBreakPoint();
  bool HasBreakPoint(int line) const { return breakPoints_.count(line) != 0; }

protected:
  void resizeEvent(QResizeEvent* event) override;
  // Enter keeps the indent of the line it breaks (automatic indent).
  void keyPressEvent(QKeyEvent* event) override;

private:
  class Gutter;
  Gutter* gutter_;
  std::set<int> breakPoints_;
};

class TfrmProvEditor : public TZ5Form {
  Q_OBJECT

public:
  explicit TfrmProvEditor(QWidget* owner = nullptr);
  ~TfrmProvEditor() override;

  // Runs the editor modally; true with the edited text in `text` when closed with OK.
  bool ShowProvodkaEditor(int32_t editable, int32_t journalId, std::string& text);

  // Handlers (public for the window's own buttons and for tests).
  void FillOperations();
  void tvClassesExpanding(QTreeWidgetItem* item);
  void tvClassesDblClick();
  void FlatButtonClick(const std::string& caption);
  // Opens the template list at the caret; `choose` picks an entry in place of the user (-1: none).
  void FlatButton10Click(int choose = -1);
  void OkClick();

  int32_t Editable = 0;
  int32_t JournalId = 0;
  QTreeWidget* tvClasses = nullptr;
  TProvodkaText* ProvodkaText = nullptr;
  std::vector<QPushButton*> OperatorButtons;
  QPushButton *btnOK = nullptr, *btnCancel = nullptr, *btnTemplates = nullptr;
  // The four code templates: description and lines.
  static const std::vector<std::pair<std::string, std::vector<std::string>>>& CodeTemplates();

protected:
  // Enter in the tree is the tree's: it neither presses a button nor closes the window.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Esc and the close box ask before they drop a changed text; "Отмена" drops it unasked.
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  // True when the window may close without the text: unchanged, read-only, or the user gives the
  // changes up; "Да" saves as OK does.
  bool MayDropText();
  void Insert(const QString& text);
  std::vector<std::unique_ptr<TClassesInfo>> infos_;
};

// The message that refuses OK for a text longer than the caller's 32767 bytes.
std::string ProvodkaTextLimitMessage();

}  // namespace zorv

// The editor's export: the text in and out of a buffer of the catalogue's room, and the same with
// the room the caller gives.
extern "C" __attribute__((visibility("default"))) int32_t dshowprovodkaeditor(int32_t editable, int32_t journalId,
                                                                               char* text);
extern "C" __attribute__((visibility("default"))) int32_t dshowprovodkaeditorSized(int32_t editable,
                                                                                    int32_t journalId, char* text,
                                                                                    uint32_t capacity);
