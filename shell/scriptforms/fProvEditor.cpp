/*
 * Runs a modal editor for a piece of xBase text and gives the changed text back through the
 * caller's buffer. The exported functions at the end take the text in, run TfrmProvEditor on the
 * UI thread and copy the result out only after OK. The form fills its tree from Data(), the
 * operations at once and their parameters on expansion, and tree codes, operators and code
 * templates all enter the text through Insert. Line breaks are CR LF for the caller and a single
 * LF inside the editor. Tree items hold bare pointers to TClassesInfo records that infos_ owns, so
 * the records must live as long as the items.
 */
#include "shell/scriptforms/fProvEditor.h"

#include "platform/vm/hostcatalogue.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/numbers.h"
#include "platform/xbase/literal.h"
#include "shell/core/DataModule.h"
#include "shell/core/QtText.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"
#include "shell/database/zorvtable.h"
#include "shell/scriptforms/RunFormHost.h"

namespace zorv {
namespace {

constexpr size_t kTextLimit = 32767;  // the caller's buffer holds 32768 bytes with the NUL

std::string Trim(const std::string& s) { return std::string(ui::trimBlanks(s)); }

// The work connection's temporary tables.
class ServerData : public TProvEditorData {
public:
  // Throws when there is no data module or the selection does not open. An empty selection is no
  // error and gives an empty vector.
  std::vector<TProvRow> Select(const std::string& table, const std::string& condition) override {
    if (!DM) throw std::runtime_error(W("Нет соединения с базой данных предприятия."));
    TZorvTable t;
    t.SetZorvConnection(&DM->ZrvCnn);
    if (!t.OpenTmpTable(table, condition)) throw std::runtime_error(W("Не открылась выборка из таблицы ") + table);
    std::vector<TProvRow> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      TProvRow row;
      // Keys are upper-cased here, so a lookup through Field must spell the column in capitals.
      for (int i = 0; i < t.FieldCount(); ++i) row[base::upper1251(t.Fields(i).FieldName())] = t.Fields(i).AsString();
      rows.push_back(std::move(row));
    }
    t.Close();
    return rows;
  }
};

// Returned by reference so that SetProvEditorData can assign it; null means the server's tables
// are used.
TProvEditorData*& InstalledData() {
  static TProvEditorData* data = nullptr;
  return data;
}

// Resolved at each call, so a newly installed source serves the next Select.
TProvEditorData& Data() {
  static ServerData server;
  return InstalledData() ? *InstalledData() : server;
}

// A column missing from the row reads as empty text, the same as an empty value.
std::string Field(const TProvRow& row, const char* name) {
  auto it = row.find(name);
  return it == row.end() ? std::string() : it->second;
}

// The flat buttons take no focus and never become the dialog's default: Enter in the tree pressed
// the first of them and put a "+" into the text.
void SpeedButton(QPushButton* b) {
  b->setFocusPolicy(Qt::NoFocus);
  b->setAutoDefault(false);
}

// The record's address is kept as an integer in the item's user data. An item without that data
// gives null, as a null item does.
TClassesInfo* InfoOf(QTreeWidgetItem* item) {
  return item ? reinterpret_cast<TClassesInfo*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

// xBase keywords, strings, numbers and comments.
class XBaseHighlighter : public QSyntaxHighlighter {
public:
  explicit XBaseHighlighter(QTextDocument* doc) : QSyntaxHighlighter(doc) {
    keyword_.setForeground(Qt::darkBlue);
    keyword_.setFontWeight(QFont::Bold);
    string_.setForeground(Qt::darkRed);
    number_.setForeground(Qt::darkMagenta);
    comment_.setForeground(Qt::darkGreen);
    comment_.setFontItalic(true);
  }

protected:
  // Later formats overwrite earlier ones, so the order matters: in "IF 5" within quotes the word
  // and the number are coloured first and then covered by the string colour. Each line is matched
  // by itself, with no state carried over to the next.
  void highlightBlock(const QString& text) override {
    static const QRegularExpression words(
        QStringLiteral("\\b(IF|ELSEIF|ELSE|ENDIF|DO|WHILE|ENDDO|CASE|OTHERWISE|ENDCASE|FOR|TO|STEP|NEXT|EXIT|LOOP|"
                       "RETURN|LOCAL|PRIVATE|PUBLIC|STATIC|FUNCTION|PROCEDURE|NIL|AND|OR|NOT)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression numbers(QStringLiteral("\\b\\d+(\\.\\d+)?\\b"));
    static const QRegularExpression strings(QStringLiteral("\"[^\"]*\"|'[^']*'"));
    for (auto [re, fmt] : {std::pair{&words, &keyword_}, {&numbers, &number_}, {&strings, &string_}})
      for (auto it = re->globalMatch(text); it.hasNext();) {
        auto m = it.next();
        setFormat(int(m.capturedStart()), int(m.capturedLength()), *fmt);
      }
    // Applied last, from the first // to the end of the line, to cover the keywords and numbers
    // inside the comment.
    int comment = int(text.indexOf(QStringLiteral("//")));
    if (comment >= 0) setFormat(comment, int(text.size()) - comment, comment_);
  }

private:
  QTextCharFormat keyword_, string_, number_, comment_;
};

}  // namespace

// The source is not owned here: it must outlive its use, and null goes back to the server's
// tables.
void SetProvEditorData(TProvEditorData* data) { InstalledData() = data; }

std::string ProvodkaTextLimitMessage() {
  return W("Текст шаблона длиннее 32767 байт и не может быть сохранён.");
}

// ---- the text editor --------------------------------------------------------------------------

class TProvodkaText::Gutter : public QWidget {
public:
  // The editor is the parent, so Qt deletes the gutter with it.
  explicit Gutter(TProvodkaText* editor) : QWidget(editor), editor_(editor) {}

protected:
  void mousePressEvent(QMouseEvent*) override { editor_->ToggleBreakPoint(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // Starts at the first visible line and stops below the lower edge, so the cost depends on the
    // lines in view and not on the length of the text.
    for (QTextBlock b = editor_->firstVisibleBlock(); b.isValid(); b = b.next()) {
      // The block's rectangle is in document coordinates; the content offset shifts it to match
      // the scrolled view.
      QRectF r = editor_->blockBoundingGeometry(b).translated(editor_->contentOffset());
      if (r.top() > height()) break;
      if (editor_->HasBreakPoint(b.blockNumber())) {
        p.setBrush(Qt::red);
        p.drawEllipse(QPointF(8, r.center().y()), 5, 5);
      }
    }
  }

private:
  TProvodkaText* editor_;
};

TProvodkaText::TProvodkaText(QWidget* parent) : QPlainTextEdit(parent), gutter_(new Gutter(this)) {
  QFont f(QStringLiteral("Courier New"));
  f.setStyleHint(QFont::Monospace);
  f.setPixelSize(13);
  setFont(f);
  // A tab is as wide as eight blanks of this font.
  setTabStopDistance(QFontMetricsF(f).horizontalAdvance(QLatin1Char(' ')) * 8);
  // Keeps a strip free at the left of the text; resizeEvent lays the gutter over it.
  setViewportMargins(GutterWidth(), 0, 0, 0);
  // Owned by the document, so no pointer to it is kept.
  new XBaseHighlighter(document());
  // The signal comes on scrolling as well as on changes to the text, which keeps the marks beside
  // their lines.
  connect(this, &QPlainTextEdit::updateRequest, gutter_, [this] { gutter_->update(); });
}

// Works on the line holding the text cursor, numbered from 0, wherever in the gutter the click
// fell.
void TProvodkaText::ToggleBreakPoint() {
  int line = textCursor().blockNumber();
  // erase returns 0 when the line had no mark, and only then is one added.
  if (!breakPoints_.erase(line)) breakPoints_.insert(line);
  gutter_->update();
}

// Plain Enter starts a new line with the indentation of the current one: after "  IF x" the next
// line begins with two blanks. Other keys, Enter with a modifier and read-only text go to the base
// class.
void TProvodkaText::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The keypad's Enter carries KeypadModifier, which is masked out so that it counts as
  // unmodified.
  if (!enter || isReadOnly() || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  QTextCursor c = textCursor();
  // Only the text left of the cursor counts: with the cursor inside the indentation, just the
  // blanks before it are copied.
  const QString line = c.block().text().left(c.positionInBlock());
  qsizetype blanks = 0;
  while (blanks < line.size() && (line[blanks] == QLatin1Char(' ') || line[blanks] == QLatin1Char('\t'))) ++blanks;
  c.insertText(QStringLiteral("\n") + line.left(blanks));  // one undo step
  // textCursor() returned a copy, so the moved cursor has to be set back.
  setTextCursor(c);
  ensureCursorVisible();
}

void TProvodkaText::resizeEvent(QResizeEvent* event) {
  // The base class lays out the viewport first; the gutter is in no layout and is placed by hand
  // afterwards.
  QPlainTextEdit::resizeEvent(event);
  QRect r = contentsRect();
  gutter_->setGeometry(r.left(), r.top(), GutterWidth(), r.height());
}

// ---- the window -------------------------------------------------------------------------------

const std::vector<std::pair<std::string, std::vector<std::string>>>& TfrmProvEditor::CodeTemplates() {
  // Each pair is the menu caption and the lines to insert. FlatButton10Click finds the lines by
  // the caption's position in the menu.
  static const std::vector<std::pair<std::string, std::vector<std::string>>> templates = {
      {"if...endif",
       {"IF //<lExpression1>", "  //<SourceCode>...", "//ELSEIF <lExpression2>", "  //<SourceCode>...", "//ELSE",
        "  //<SourceCode>...", "ENDIF"}},
      {"do case...endcase",
       {"DO CASE", "CASE //<lExpression1>", "  //<SourceCode>...", "//CASE <lExpression2>", "  //<SourceCode>...",
        "//OTHERWISE", "  //<SourceCode>...", "ENDCASE"}},
      {"do while...enddo",
       {"DO WHILE //<lExpression>", "  //<SourceCode>...", "//EXIT", "  //<SourceCode>...", "//LOOP",
        "  /<SourceCode>...", "ENDDO"}},
      {"for...next",
       {"FOR /*<CounterVar> := <nStart>*/ TO //<nEnd> [STEP <nStep>]", "  //<SourceCode>...", "  //EXIT",
        "  //<SourceCode>...", "  //LOOP", "  //<SourceCode>...", "NEXT"}}};
  return templates;
}

TfrmProvEditor::TfrmProvEditor(QWidget* owner) : TZ5Form(owner) {
  setWindowTitle(Q(W("Редактор типовых проводок")));
  resize(661, 398);
  tvClasses = new QTreeWidget(this);
  tvClasses->setHeaderHidden(true);
  tvClasses->setFixedWidth(166);
  tvClasses->setIndentation(19);
  // Names wider than the tree scroll into view instead of being cut short with "...".
  tvClasses->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tvClasses->header()->setStretchLastSection(false);
  tvClasses->setTextElideMode(Qt::ElideNone);
  ProvodkaText = new TProvodkaText(this);
  auto* top = new QHBoxLayout;
  top->addWidget(tvClasses);
  top->addWidget(ProvodkaText, 1);
  auto* bottom = new QHBoxLayout;
  for (const char* caption : {"+", "-", "*", "/", "(", ")", "=", ":=", "=="}) {
    auto* b = new QPushButton(QString::fromLatin1(caption), this);
    b->setFixedSize(20, 20);
    SpeedButton(b);
    // The caption points to a string literal, which outlives the loop, so the pointer can be
    // captured by value.
    connect(b, &QPushButton::clicked, this, [this, caption] { FlatButtonClick(caption); });
    OperatorButtons.push_back(b);
    bottom->addWidget(b);
  }
  btnTemplates = new QPushButton(Q(W("Шаблоны кода")), this);
  SpeedButton(btnTemplates);
  connect(btnTemplates, &QPushButton::clicked, this, [this] { FlatButton10Click(); });
  bottom->addWidget(btnTemplates);
  bottom->addStretch(1);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnCancel = new QPushButton(Q(W("Отмена")), this);
  connect(btnOK, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(ui::mrCancel); });
  bottom->addWidget(btnOK);
  bottom->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(bottom);
  // Sends the tree's key presses through eventFilter before the tree sees them.
  tvClasses->installEventFilter(this);
  connect(tvClasses, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { tvClassesExpanding(item); });
  connect(tvClasses, &QTreeWidget::itemDoubleClicked, this, [this] { tvClassesDblClick(); });
}

TfrmProvEditor::~TfrmProvEditor() = default;

bool TfrmProvEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tvClasses && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Returning true ends the event here; passed on, an Enter the tree does not use would reach
    // the dialog and could press its default button.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  }
  return TZ5Form::eventFilter(watched, event);
}

// Tells the caller whether it may go on closing the window. Read-only or unchanged text needs no
// question.
bool TfrmProvEditor::MayDropText() {
  if (!Editable || !ProvodkaText->document()->isModified()) return true;
  switch (ShowDialog({dbYes, dbNo, dbCancel}, dbYes, diQuestion, std::nullopt, W("Сохранить изменения?"))) {
    case kResultNo: return true;
    // OkClick ends the window itself, or keeps it open when the text is too long, so in both cases
    // the caller must not close it again.
    case kResultYes: OkClick(); return false;
    default: return false;
  }
}

void TfrmProvEditor::keyPressEvent(QKeyEvent* event) {
  // When the text may not be dropped the key is swallowed, since the base class would otherwise
  // get to act on Esc.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !MayDropText()) return;
  TZ5Form::keyPressEvent(event);
}

void TfrmProvEditor::closeEvent(QCloseEvent* event) {
  // A window already ended (OK, "Отмена", Esc answered) closes without a second question.
  if (isVisible() && result() == 0 && !MayDropText()) {
    // Either the user chose to stay, or Yes was answered and OkClick has already dealt with the
    // window.
    event->ignore();
    return;
  }
  TZ5Form::closeEvent(event);
}

// Adds one top-level item per operation of this journal or of journal 0. With JournalId 7 the
// condition reads "where jrn_id == 7 or jrn_id == 0 order by Ename". Errors from Select pass to
// ShowProvodkaEditor.
void TfrmProvEditor::FillOperations() {
  auto rows = Data().Select("oper_head", "where jrn_id == " + std::to_string(JournalId) +
                                             " or jrn_id == 0 order by Ename");
  tvClasses->setUpdatesEnabled(false);
  for (const TProvRow& row : rows) {
    auto info = std::make_unique<TClassesInfo>();
    info->RecId = Field(row, "REC_ID").substr(0, 38);
    info->HeadCode = Trim(Field(row, "PCODE"));
    info->ItemCode = Trim(Field(row, "ENAME"));
    auto* item = new QTreeWidgetItem(tvClasses);
    item->setText(0, Q(Trim(Field(row, "ENAME")) + " (" + Trim(Field(row, "RNAME")) + ")"));
    // The item has no children yet; the forced arrow lets the user expand it, and that is what
    // loads the parameters.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    // Moving the unique_ptr into infos_ below does not move the record, so the stored address
    // stays valid.
    item->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(info.get())));
    infos_.push_back(std::move(info));
  }
  tvClasses->setUpdatesEnabled(true);
}

void TfrmProvEditor::tvClassesExpanding(QTreeWidgetItem* item) {
  // Children are loaded once. After a failed query there are still none, so the next expansion
  // tries again.
  if (!item || item->childCount() > 0) return;
  try {
    TClassesInfo* head = InfoOf(item);
    if (!head) return;
    // The key goes in as a literal, whatever it holds.
    auto rows = Data().Select("oper_prm", "where head_id == " + xbase::stringLiteral(head->RecId) +
                                              " and (jrn_id == " + std::to_string(JournalId) +
                                              " or jrn_id == 0) order by PCode");
    tvClasses->setUpdatesEnabled(false);
    for (const TProvRow& row : rows) {
      auto info = std::make_unique<TClassesInfo>();
      info->RecId = Field(row, "REC_ID").substr(0, 38);
      // The operation's code is copied into each parameter, so a double click can build the full
      // code from this record alone.
      info->HeadCode = head->HeadCode;
      info->ItemCode = Trim(Field(row, "PCODE"));
      auto* child = new QTreeWidgetItem(item);
      child->setText(0, Q(Trim(Field(row, "PCODE")) + " (" + Trim(Field(row, "PNAME")) + ")"));
      child->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(info.get())));
      infos_.push_back(std::move(info));
    }
    // Nothing was found, so the arrow forced by FillOperations is taken away.
    if (rows.empty()) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    tvClasses->setUpdatesEnabled(true);
  } catch (const std::exception& e) {
    // Without this the tree would stay frozen after an error. The error is logged and goes no
    // further, because exceptions must not pass through Qt's signal delivery.
    tvClasses->setUpdatesEnabled(true);
    LogError("TfrmProvEditor.tvClassesExpanding: " + std::string(e.what()));
  }
}

// Replaces the selection if there is one, and gives the focus back to the text so that typing can
// go on.
void TfrmProvEditor::Insert(const QString& text) {
  QTextCursor c = ProvodkaText->textCursor();
  c.insertText(text);  // one undo step
  ProvodkaText->setTextCursor(c);
  ProvodkaText->setFocus();
}

void TfrmProvEditor::tvClassesDblClick() {
  QTreeWidgetItem* item = tvClasses->currentItem();
  TClassesInfo* info = InfoOf(item);
  // Only parameters insert text; a top-level operation has no parent item and is left to the
  // tree's own handling.
  if (!Editable || !item || !item->parent() || !info) return;
  std::string t = info->HeadCode;
  // Codes SALE and SUM give "SALE:SUM "; without a head code only "SUM " is inserted. The trailing
  // blank separates it from what is typed next.
  if (!info->ItemCode.empty()) t = t.empty() ? info->ItemCode : t + ":" + info->ItemCode;
  Insert(Q(t + " "));
}

void TfrmProvEditor::FlatButtonClick(const std::string& caption) {
  // The check is needed because read-only mode stops the user's typing but not an insertion
  // through a text cursor.
  if (Editable) Insert(QString::fromStdString(caption));
}

// A negative choose shows the menu at the text cursor, an index within the list picks that
// template without showing it, and a larger index picks nothing.
void TfrmProvEditor::FlatButton10Click(int choose) {
  QMenu menu(this);
  for (const auto& [description, lines] : CodeTemplates()) menu.addAction(QString::fromStdString(description));
  QAction* chosen = nullptr;
  if (choose >= 0 && choose < int(menu.actions().size()))
    chosen = menu.actions()[choose];
  else if (choose < 0)
    chosen = menu.exec(ProvodkaText->viewport()->mapToGlobal(ProvodkaText->cursorRect().bottomLeft()));
  // The focus returns to the text even when no template was chosen.
  ProvodkaText->setFocus();
  if (!chosen || !Editable) return;
  // Actions were added in the order of CodeTemplates, so an action's index is also its template's
  // index.
  const auto& lines = CodeTemplates()[size_t(menu.actions().indexOf(chosen))].second;
  QString text;
  for (const std::string& line : lines) text += QString::fromStdString(line) + "\n";
  Insert(text);
}

void TfrmProvEditor::OkClick() {
  // The caller gets each line break as CR LF.
  const QString edited = ProvodkaText->toPlainText();
  // toPlainText has one LF per break, so one byte is added for each. A converted text of 32760
  // bytes with 7 breaks comes to 32767 and passes; with 8 it comes to 32768 and is refused.
  if (base::fromQString(edited).size() + size_t(edited.count(QLatin1Char('\n'))) > kTextLimit) {
    ui::MessageBoxParams box;
    box.caption = W("Редактор типовых проводок");
    box.text = ProvodkaTextLimitMessage();
    box.icon = ui::MessageIcon::Warning;
    box.buttons = {ui::okButton()};
    ui::messageBox(box);
    // The window stays open with the text untouched, so the user can shorten it.
    return;
  }
  done(ui::mrOk);
}

// Returns true only after OK, and text changes only then. Cancelling, or an error, which is
// logged, gives false.
bool TfrmProvEditor::ShowProvodkaEditor(int32_t editable, int32_t journalId, std::string& text) {
  try {
    Editable = editable;
    JournalId = journalId;
    std::string lines = text;
    // Removes the CR and leaves the LF, so "A\r\nB" becomes "A\nB"; a CR without an LF after it
    // stays.
    for (size_t at; (at = lines.find("\r\n")) != std::string::npos;) lines.erase(at, 1);
    // setPlainText also clears the document's modified flag, so MayDropText asks only about
    // changes made afterwards.
    ProvodkaText->setPlainText(Q(lines));
    ProvodkaText->setReadOnly(editable == 0);
    FillOperations();
    if (ShowModal() != ui::mrOk) return false;
    std::string edited = base::fromQString(ProvodkaText->toPlainText());
    text.clear();
    // Turns each LF back into CR LF, the form whose size OkClick has checked.
    for (char c : edited) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return true;
  } catch (const std::exception& e) {
    LogError("TfrmProvEditor.ShowProvodkaEditor: " + std::string(e.what()));
    return false;
  }
}

}  // namespace zorv

// Returns -1 when the edited text was written to the buffer and 0 otherwise, with the buffer then
// unchanged. The capacity is in bytes and includes the closing NUL.
int32_t dshowprovodkaeditorSized(int32_t editable, int32_t journalId, char* text, uint32_t capacity) {
  try {
    // Reads no further than capacity even if the buffer has no NUL; a null pointer starts the
    // editor with empty text.
    std::string value = text ? std::string(text, strnlen(text, capacity)) : std::string();
    // A console task calls from its script thread: the window lives on the UI thread meanwhile.
    bool confirmed = zorv::ui::sendFor(
        [&] {
          // The form is created and destroyed inside this call, so its whole life is spent on the
          // UI thread.
          zorv::TfrmProvEditor editor(zorv::RunFormHost().ActiveMdiChild());
          return editor.ShowProvodkaEditor(editable, journalId, value);
        },
        false);
    if (!confirmed) return 0;
    // The edited text and its NUL go back only when they fit the caller's buffer.
    if (!text || value.size() + 1 > capacity) return 0;
    std::memcpy(text, value.c_str(), value.size() + 1);
    return -1;
  } catch (const std::exception& e) {
    zorv::LogError("ShowProvodkaEditor: " + std::string(e.what()));
    return 0;
  }
}

// No size is passed here, so the caller's buffer must hold kProvodkaCapacity bytes.
int32_t dshowprovodkaeditor(int32_t editable, int32_t journalId, char* text) {
  return dshowprovodkaeditorSized(editable, journalId, text, zorv::dsfunc::kProvodkaCapacity);
}

ZORV_DS_FUNC_CHECK(dshowprovodkaeditor);
ZORV_DS_FUNC_CHECK(dshowprovodkaeditorSized);
