/*
 * A text editor window for one file, a start function that opens it as an MDI child or as a modal
 * form, and a modal viewer that shows an RTF text and asks whether to go on. Open fills the memo
 * and remembers the file's name, line ending and disk stamp; Save compares that stamp before it
 * writes and takes a new one afterwards. Menu items carry a number that ends in Command, and the
 * closing window goes through Save as well. While a notepad is active it lends its menu list to
 * the main window by pointer, so the list has to be taken back before the notepad is freed.
 */
#include "shell/core/fNotepad.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLocale>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <sys/stat.h>

#include <cerrno>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/ui/dialogs.h"
#include "shell/core/QtText.h"
#include "shell/core/RtfReader.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Utils.h"
#include "shell/core/fMainConsole.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

// The tag is the number Command switches on; an empty shortCut means the item gets no key.
struct MenuItem {
  int tag;
  const char* caption;
  const char* shortCut;
};

// The file's modification time and size as one text; empty when there is no such file.
std::string DiskStamp(const std::string& fileName) {
  struct stat st;
  // Save resolves the name the same way, so the stamp describes the very file that is going to be
  // replaced. The parts are joined without padding, since stamps are only tested for equality: 120
  // bytes changed at second 1000 and nanosecond 5 give "1000.5/120".
  const std::string path = base::resolveForCreate(fileName);
  if (::stat(path.c_str(), &st) != 0) return {};
  return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "/" +
         std::to_string(st.st_size);
}

}  // namespace

std::string DateTimeText(const QDateTime& at) {
  // The locale's long time names the time zone (in Latin letters): the system's long time has none.
  QLocale l;
  QString time = l.timeFormat(QLocale::LongFormat);
  // Drops the zone letters with the blanks around them: "HH:mm:ss t" becomes "HH:mm:ss".
  time.remove(QRegularExpression("\\s*t+\\s*"));
  return FromQ(l.toString(at.date(), QLocale::ShortFormat) + " " + l.toString(at.time(), time.trimmed()));
}

TfrmNotepad::TfrmNotepad(QWidget* owner) : TZ5Form(owner, TWindowKind::Notepad) {
  setObjectName("frmNotepad");
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName("DCMemo1");
  QFont f("Courier New");
  f.setPointSize(13);
  f.setStyleHint(QFont::Monospace);
  memo_->setFont(f);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Key presses reach this window's eventFilter before the memo handles them, which is how Esc
  // closes the notepad.
  memo_->installEventFilter(this);
  layout->addWidget(memo_);

  const std::vector<MenuItem> file = {{3, "Сохранить", "Ctrl+S"},        {4, "Сохранить как...", ""},
                                      {5, "Параметры страницы...", ""},     {6, "Печать...", "F9"},
                                      {7, "Выход", ""}};
  const std::vector<MenuItem> edit = {{8, "Отменить", "Ctrl+Z"},      {9, "Вырезать", "Ctrl+X"},
                                      {10, "Копировать", "Ctrl+C"},   {11, "Вставить", "Ctrl+V"},
                                      {12, "Удалить", "Del"},         {13, "Найти...", "Ctrl+F"},
                                      {14, "Найти далее", "F3"},      {15, "Заменить...", "Ctrl+H"},
                                      {16, "Перейти...", "Ctrl+G"},   {17, "Выделить всё", "Ctrl+A"},
                                      {18, "Время и дата", "F5"}};
  const std::vector<MenuItem> format = {{19, "Перенос по словам", ""}, {20, "Шрифт...", ""}};
  auto build = [this](const char* name, const std::vector<MenuItem>& items) {
    auto* menu = new QMenu(this);
    menu->setObjectName(name);
    for (const MenuItem& i : items) {
      QAction* a = menu->addAction(Q(W(i.caption)));
      a->setData(i.tag);
      if (*i.shortCut) {
        // A key with this context works only while the focus is in a widget that owns the action,
        // or in its children. The menu never holds the memo, so the action is added to the window
        // too.
        a->setShortcut(QKeySequence(i.shortCut));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
      }
      // Qt flips the check mark on each click while Command flips the wrap mode; both start off,
      // which keeps them in step.
      if (i.tag == 19) a->setCheckable(true);
      // Copied for the lambda, because the item lists are local to the constructor and are gone
      // when the action fires.
      int tag = i.tag;
      QObject::connect(a, &QAction::triggered, this, [this, tag] { Command(tag); });
    }
    return menu;
  };
  strip_ = {{W("Файл"), build("popFile", file)}, {W("Правка"), build("popEdit", edit)},
            {W("Формат"), build("popFormat", format)}};
  // The three menus above stand in for the main window's first three, and the rest follow: with
  // five menus there, those at 3 and 4 are appended. These are borrowed pointers, still owned
  // elsewhere.
  if (auto* main = MainConsole()) {
    const auto& own = main->Menus();
    for (size_t i = 3; i < own.size(); ++i) strip_.push_back(own[i]);
  }
}

bool TfrmNotepad::Open(const std::string& fileName, const std::string& title, bool oemText, bool modal) {
  std::string text;
  // A name with no file behind it is no error: the memo starts empty with an empty stamp, and the
  // first save creates the file. If somebody else creates it meanwhile, the stamps differ and Save
  // asks.
  if (!fileName.empty())
    if (auto path = base::findExisting(fileName)) {
      auto bytes = base::readFile(*path);
      // Shown empty, the file would be written over by the next save.
      if (!bytes) {
        ShowMessage(W("Не удалось прочитать файл ") + fileName + ".", diStop);
        return false;
      }
      text = *bytes;
    }
  if (oemText) text = ToAnsi(text.c_str());
  // One "\r\n" anywhere decides for the whole text, so a file with mixed endings is saved with
  // "\r\n" throughout. New and empty files get "\n".
  eol_ = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  memo_->setPlainText(Q(text));
  fileName_ = fileName;
  diskStamp_ = fileName.empty() ? std::string() : DiskStamp(fileName);
  std::string caption = !title.empty() ? title : !fileName.empty() ? fileName : W("Без имени");
  setWindowTitle(Q(caption));
  if (Modal()) return true;
  if (modal) {
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    // The outer modal form is put back afterwards, so modal windows may nest. After ShowModal no
    // member is touched, because a closed notepad frees itself.
    QWidget* previous = ActiveConfig.ModalForm;
    ActiveConfig.ModalForm = this;
    ShowModal();
    ActiveConfig.ModalForm = previous;
  } else {
    ShowAsMdiChild();
  }
  return true;
}

// True only when the text is on disk; each refusal or failure returns false and leaves the changed
// mark as it was, which closeEvent relies on to keep the window open.
bool TfrmNotepad::Save() {
  if (fileName_.empty()) return SaveAs();
  const std::string path = base::resolveForCreate(fileName_);
  // The file is replaced by a rename, which a read-only mark would not stop.
  struct stat st;
  // Refused only when owner, group and others all lack the write bit: 0444 stops here, 0644 goes
  // on. A file that does not exist yet passes.
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0) {
    ShowMessage(W("Файл ") + fileName_ + W(" доступен только для чтения."), diStop);
    return false;
  }
  // A file deleted since it was opened counts as changed too, as its stamp is now empty. The
  // preset answer is No.
  if (DiskStamp(fileName_) != diskStamp_) {
    const std::string question = W("Файл ") + fileName_ + W(" изменён другим пользователем после открытия. ") +
                                 W("Записать поверх его изменений?");
    if (ShowDialog({dbYes, dbNo}, dbNo, diExclamation, std::nullopt, question) != kResultYes) return false;
  }
  // The raw text keeps no-break spaces (the plain text makes them blanks); lines end as the file's did.
  QString raw = memo_->document()->toRawText();
  for (QChar& ch : raw)
    if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator) ch = u'\n';
  std::string text;
  for (char ch : FromQ(raw)) {
    if (ch == '\n') text += eol_;
    else text += ch;
  }
  std::string error;
  if (!base::writeFileAtomic(path, text, &error)) {
    // Read at once, since building the message may run calls that overwrite errno.
    const int cause = errno;
    ShowWriteFailure("TfrmNotepad.Save", W("Не удалось сохранить файл ") + fileName_, cause, error);
    return false;
  }
  memo_->document()->setModified(false);
  // Without the new stamp the next save would take this write for another user's change.
  diskStamp_ = DiskStamp(fileName_);
  return true;
}

bool TfrmNotepad::SaveAs() {
  std::string chosen = ShowSaveDialog(fileName_, "txt", W("Текстовые документы|*.txt|Все файлы|*.*"));
  if (chosen.empty()) return false;
  // The name is set before Save is called: Save turns to SaveAs only for an empty name, so the two
  // cannot call each other endlessly.
  fileName_ = chosen;
  // The save dialog has asked about a file already there.
  diskStamp_ = DiskStamp(chosen);
  setWindowTitle(Q(chosen));
  return Save();
}

void TfrmNotepad::Command(int tag) {
  // Commands run from Qt signals, and an exception must not travel through Qt's event loop, so it
  // is logged here.
  try {
    switch (tag) {
      case 3: Save(); break;
      case 4: SaveAs(); break;
      case 5:
      case 6: {
        QPrinter printer;
        // On the heap: the window closed from elsewhere while the dialog is up takes it along.
        if (!ui::runOwnedModal(new QPrintDialog(&printer, this))) return;
        memo_->print(&printer);
        break;
      }
      case 7: close(); break;
      case 8: memo_->undo(); break;
      case 9: memo_->cut(); break;
      case 10: memo_->copy(); break;
      case 11: memo_->paste(); break;
      case 12: memo_->textCursor().removeSelectedText(); break;
      case 13:
      case 14: {
        // One search text for all notepads, kept until the program ends. F3 asks for it only while
        // it is empty; otherwise the search goes forward from the cursor and stops at the end
        // without starting over.
        static QString last;
        if (tag == 13 || last.isEmpty()) {
          bool ok = false;
          QString what = QInputDialog::getText(this, Q(W("Найти")), Q(W("Что:")), QLineEdit::Normal, last, &ok);
          if (!ok) break;
          last = what;
        }
        memo_->find(last);
        break;
      }
      case 15: {
        bool ok = false;
        QString what = QInputDialog::getText(this, Q(W("Заменить")), Q(W("Что:")), QLineEdit::Normal, {}, &ok);
        // An empty search text would match between all characters. An empty replacement is
        // accepted below and deletes the matches.
        if (!ok || what.isEmpty()) break;
        QString with = QInputDialog::getText(this, Q(W("Заменить")), Q(W("Чем:")), QLineEdit::Normal, {}, &ok);
        if (!ok) break;
        // One edit through a cursor: undo and the changed mark stay (setting the text drops both),
        // and the raw text keeps no-break spaces.
        QString text = memo_->document()->toRawText();
        // replace changes text in place; when nothing matched, the document is left alone and gets
        // neither an undo step nor the changed mark.
        if (text.replace(what, with) == memo_->document()->toRawText()) break;
        QTextCursor all(memo_->document());
        all.select(QTextCursor::Document);
        all.insertText(text);
        break;
      }
      case 16: {
        bool ok = false;
        int line = QInputDialog::getInt(this, Q(W("Перейти")), Q(W("Строка:")), 1, 1,
                                        std::max(1, memo_->document()->blockCount()), 1, &ok);
        if (!ok) break;
        QTextCursor c(memo_->document()->findBlockByNumber(line - 1));
        memo_->setTextCursor(c);
        break;
      }
      case 17: memo_->selectAll(); break;
      case 18:
        memo_->insertPlainText(Q(DateTimeText(QDateTime::currentDateTime())));
        break;
      case 19:
        memo_->setLineWrapMode(memo_->lineWrapMode() == QPlainTextEdit::NoWrap ? QPlainTextEdit::WidgetWidth
                                                                              : QPlainTextEdit::NoWrap);
        break;
      case 20: {
        // Qt's own getFont keeps its dialog on the stack: freed twice when this window goes meanwhile.
        auto* dialog = new QFontDialog(memo_->font(), this);
        QFont chosen;
        if (ui::runOwnedModal(dialog, [&] { chosen = dialog->selectedFont(); })) memo_->setFont(chosen);
        break;
      }
      default:
        break;
    }
  } catch (const std::exception& e) {
    LogError("TfrmNotepad.Command: " + std::string(e.what()));
  }
}

void TfrmNotepad::FormActivate() {
  TZ5Form::FormActivate();
  // The main window gets the address of strip_, not a copy, so every way out of the active state
  // has to pass null again.
  if (auto* main = MainConsole()) main->SetMenuStrip(&strip_);
}

void TfrmNotepad::FormDeactivate() {
  TZ5Form::FormDeactivate();
  if (auto* main = MainConsole()) main->SetMenuStrip(nullptr);
}

void TfrmNotepad::DoCommand(int32_t tag, const std::string&) {
  if (tag == 39) Command(6);
}

bool TfrmNotepad::eventFilter(QObject* watched, QEvent* event) {
  if (watched == memo_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    // An MDI notepad is closed through its frame, which passes the close on to this widget, so the
    // question in closeEvent is still asked. Returning true keeps Esc from the memo.
    if (MdiWindow()) MdiWindow()->close();
    else close();
    return true;
  }
  return TZ5Form::eventFilter(watched, event);
}

void TfrmNotepad::closeEvent(QCloseEvent* event) {
  // Typed text is not dropped unasked: saved, given up, or the window stays.
  if (memo_->document()->isModified()) {
    int answer = ShowDialog({dbYes, dbNo, dbCancel}, dbYes, diQuestion, std::nullopt,
                            W("Сохранить изменения в файле ") + (fileName_.empty() ? W("Без имени") : fileName_) + "?");
    // Yes closes only after a successful Save: a cancelled file dialog or a failed write keeps the
    // window and its text.
    if (answer == kResultCancel || (answer == kResultYes && !Save())) {
      event->ignore();
      return;
    }
  }
  // Done here as well as on deactivation, because strip_ dies with this window.
  if (auto* main = MainConsole()) main->SetMenuStrip(nullptr);
  TZ5Form::closeEvent(event);
  // Deferred, since this handler may be running inside the frame's own close event.
  if (QMdiSubWindow* sub = MdiWindow()) sub->deleteLater();
}

void StartNotepad(const std::string& fileName, const std::string& title, bool modal, bool oemText) {
  try {
    // A modal notepad frees itself as it closes: only one still there is freed here.
    QPointer<TfrmNotepad> pad = new TfrmNotepad(nullptr);
    const bool opened = pad->Open(fileName, title, oemText, modal);
    // An MDI notepad that opened is left to free itself on closing; one that failed to open was
    // never shown, so no close would free it.
    if ((modal || !opened) && pad) pad->deleteLater();
  } catch (const std::exception& e) {
    LogError("StartNotepad: " + std::string(e.what()));
  }
}

std::string ViewRtfCaption(const std::string& fileName) {
  // The whole name is compared with case ignored, so "upgrade.rtf" matches, while a name with a
  // folder in front gets the last caption.
  std::string name = UpperCaseRus(fileName);
  if (name == "UPGRADE.RTF") return W("Импорт данных их ЗОРВ-5");
  if (name == "UPGRADE_ZO.RTF") return W("Импорт данных их ЗОРВ-ОФИС");
  return W("Импорт данных их ЗОРВ-4");
}

// Returns 1 to go on and 2 to stop. A missing or unreadable file also gives 1, so the lack of a
// text to show does not hold up the caller.
int StartViewRtf(const std::string& fileName) {
  int result = 1;
  try {
    // A backslash marks a name that already has its folder; a bare name is looked up in
    // README_PATH.
    std::string path =
        fileName.find('\\') != std::string::npos ? fileName : base::joinPath(ActiveConfig.README_PATH, fileName);
    auto found = base::findExisting(path);
    if (!found) return result;
    auto bytes = base::readFile(*found);
    if (!bytes) return result;
    QDialog viewer;
    viewer.setObjectName("frmViewRtf");
    viewer.setWindowTitle(Q(ViewRtfCaption(fileName)));
    auto* layout = new QVBoxLayout(&viewer);
    auto* re1 = new QTextBrowser(&viewer);
    re1->setObjectName("re1");
    re1->setHtml(QString::fromStdString(RtfToHtml(*bytes)));
    auto* buttons = new QDialogButtonBox(&viewer);
    QPushButton* go = buttons->addButton(Q(W("Продолжить")), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(Q(W("Отмена")), QDialogButtonBox::RejectRole);
    QObject::connect(go, &QPushButton::clicked, &viewer, [&viewer] { viewer.done(1); });
    QObject::connect(cancel, &QPushButton::clicked, &viewer, [&viewer] { viewer.done(2); });
    layout->addWidget(re1, 1);
    layout->addWidget(buttons);
    viewer.resize(600, 450);
    int answer = ui::runModal(viewer);
    // Closing the window by Esc or its frame button ends the dialog with 0, which counts as a
    // refusal like 2.
    result = answer == 1 ? 1 : 2;
  } catch (const std::exception& e) {
    LogError("StartViewRtf: " + std::string(e.what()));
  }
  return result;
}

}  // namespace zorv
