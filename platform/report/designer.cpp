/*
 * Lets a user edit a report on screen: canvases draw the pages and turn mouse and key input into
 * calls on the form, which changes the report's objects in place. Canvas, inspector and clipboard
 * share the form's selection, which holds bare pointers into the pages and must be emptied or
 * rebuilt when objects go. Edits end in SetModified, which records a snapshot of the whole report
 * for undo, unless a grouped change or a restore is under way. Code that replaces the pages has to
 * call Reload, which rebuilds the canvases; a new or opened report also restarts the history.
 */
#include "platform/report/designer.h"

#include <algorithm>
#include <cerrno>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/data/value.h"
#include "platform/report/codec.h"
#include "platform/report/errorlist.h"
#include "platform/report/exprbuilder.h"
#include "platform/report/hooks.h"
#include "platform/report/names.h"
#include "platform/report/pictures.h"
#include "platform/report/qtext.h"
#include "platform/report/registry.h"
#include "platform/report/render.h"
#include "platform/report/stream.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/filedialogs.h"

namespace zorv::report {
namespace {

// Returns a reference to the one static pointer, so callers can assign through it as well as read
// it.
TfrDesigner*& FirstDesigner() {
  static TfrDesigner* first = nullptr;
  return first;
}

void ErrorBox(const std::string& text) { ShowMessageBox("FastReport", text, ui::MessageIcon::Error); }

// Adds half a grid step, then cuts down to a whole one. On a grid of 8, 11 becomes 15 / 8 * 8 = 8
// and 12 becomes 16 / 8 * 8 = 16.
int Snap(int value) { return (value + TfrDesignPage::kGrid / 2) / TfrDesignPage::kGrid * TfrDesignPage::kGrid; }

QRect RectOf(const TfrView& v) { return QRect(v.x, v.y, v.dx, v.dy); }

// A non-visual object that has no window on its dialog (a data set, a database): only a picture.
bool PictureOnly(const TfrView& v) { return v.IsNonVisual() && !dynamic_cast<const TfrControl*>(&v); }

// Where the designer shows an object: a picture-only one is at least as large as its picture, so an
// object made without a size can still be seen and picked.
constexpr int kPictureSize = 28;
QRect DesignRect(const TfrView& v) {
  if (!PictureOnly(v)) return RectOf(v);
  return QRect(v.x, v.y, std::max(v.dx, kPictureSize), std::max(v.dy, kPictureSize));
}

// The dialog's OK and Cancel in the system's language (Qt's own texts are English here).
QDialogButtonBox* OkCancelButtons(QWidget* dialog) {
  // The dialog owns the button box, but its signals are left unconnected: each caller has to
  // connect accepted and rejected and put the box in a layout.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QText(W("ОК")));
  buttons->button(QDialogButtonBox::Cancel)->setText(QText(W("Отмена")));
  return buttons;
}

// A registered picture as a button's icon; none when the name has no picture.
QIcon PictureIcon(const std::string& name) {
  const QImage* bitmap = name.empty() ? nullptr : frFindBitmap(name);
  return bitmap ? QIcon(QPixmap::fromImage(*bitmap)) : QIcon();
}

// A tool's 20 x 20 button picture: its registered bitmap, or, where none is registered, the first
// letters of its caption's two first words in a frame (a caption squeezed into the button is unreadable).
QIcon ToolIcon(const DesignerTool& tool) {
  if (QIcon icon = PictureIcon(tool.icon); !icon.isNull()) return icon;
  QString letters;
  // Empty parts are skipped, so front() has a character to return even with double spaces.
  // "Expression builder" gives EB, a single word just one letter.
  for (const QString& word : QText(tool.caption).split(' ', Qt::SkipEmptyParts))
    if (letters.size() < 2) letters += word.front().toUpper();
  QPixmap picture(20, 20);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setPen(QColor(40, 70, 140));
  painter.drawRect(1, 1, 17, 17);
  QFont font = painter.font();
  font.setPixelSize(9);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRect(1, 1, 18, 18), Qt::AlignCenter, letters);
  return QIcon(picture);
}

// The built-in kinds the palette offers on report pages, before the registered add-ins.
struct BuiltInKind {
  const char* name;
  const char* hint;  // UTF-8
  const char* icon;
};
constexpr BuiltInKind kBuiltIns[] = {{"Memo", "Текст", "FR_MEMO"},
                                     {"Band", "Бэнд", "FR_BAND"},
                                     {"Picture", "Рисунок", "FR_PICTURE"},
                                     {"Line", "Линия", "FR_LINE"}};

// Makes an object that belongs to no page yet. The built-in names are tried before the registered
// classes, so an add-in cannot take one of them over; an unknown name gives nullptr.
std::unique_ptr<TfrView> MakeObject(const std::string& className) {
  if (className == "Memo") return std::make_unique<TfrMemoView>();
  if (className == "Band") return std::make_unique<TfrBandView>();
  if (className == "Picture") return std::make_unique<TfrPictureView>();
  if (className == "Line") return std::make_unique<TfrLineView>();
  if (const ObjectClassInfo* info = frFindObjectClass(className)) return info->create();
  return nullptr;
}

// The band kinds the band tool offers, in the order of its list.
constexpr std::pair<BandType, const char*> kBandKinds[] = {
    {BandType::ReportTitle, "Заголовок отчета"},
    {BandType::ReportSummary, "Итог отчета"},
    {BandType::PageHeader, "Заголовок страницы"},
    {BandType::PageFooter, "Подвал страницы"},
    {BandType::MasterHeader, "Заголовок данных 1 уровня"},
    {BandType::MasterData, "Данные 1 уровня"},
    {BandType::MasterFooter, "Подвал данных 1 уровня"},
    {BandType::DetailHeader, "Заголовок данных 2 уровня"},
    {BandType::DetailData, "Данные 2 уровня"},
    {BandType::DetailFooter, "Подвал данных 2 уровня"},
    {BandType::GroupHeader, "Заголовок группы"},
    {BandType::GroupFooter, "Подвал группы"},
};

// Data-set objects whose band data source the dictionary keeps as "DialogForm._" + name.
bool OwnsBandDataSource(const TfrView& view) {
  // The exact class name is compared. DeleteSelection relies on this to know which deleted objects
  // also have an entry in the dictionary.
  const std::string name = view.ClassName();
  for (const char* cls : {"TzalFRZDADataSet", "TzalFRZDAQuery", "TfrADOTable", "TfrADOQuery"})
    if (name == cls) return true;
  return false;
}

// The value typed into a cell; none when a number's text is no number (it must not become 0).
std::optional<Value> ValueOfCell(const PropInfo& info, const QString& text) {
  bool ok = true;
  switch (info.type) {
    case PropType::Integer: {
      const int64_t n = text.trimmed().toLongLong(&ok);
      return ok ? std::optional<Value>(n) : std::nullopt;
    }
    case PropType::Float: {
      // A comma is taken as the decimal sign too: "12,5" and "12.5" both give 12.5. Empty text
      // fails the conversion and so gives no value.
      const double d = text.trimmed().replace(',', '.').toDouble(&ok);
      return ok ? std::optional<Value>(d) : std::nullopt;
    }
    case PropType::Boolean: return Value(text == "True");
    default: return Value(FromQText(text));
  }
}

// A name property's cell: the names to choose from (data sets, fields) drop down, asked for afresh
// each time, as the data source chosen meanwhile decides the fields; another name can be typed.
class ChoiceBox : public QComboBox {
public:
  // The callback returns the names in one string parted by semicolons. NoInsert keeps a typed name
  // from joining the list, which would otherwise grow with each entry.
  explicit ChoiceBox(std::function<std::string()> choices) : choices_(std::move(choices)) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    addItems(QText(choices_()).split(';', Qt::SkipEmptyParts));
  }
  void showPopup() override {
    // Clearing the list also empties the edit line, and adding items puts the first of them there,
    // so the user's text is kept aside and set again.
    const QString text = currentText();
    clear();
    addItems(QText(choices_()).split(';', Qt::SkipEmptyParts));
    setEditText(text);
    QComboBox::showPopup();
  }

private:
  std::function<std::string()> choices_;
};

}  // namespace

const char* DesignerFileFilter() {
  return "Report (*.frf);;XML report (*.fr3);;Template (*.frt);;Dictionary (*.frd)";
}

// ---- TfrDesigner ----------------------------------------------------------------------------

TfrDesigner::TfrDesigner() {
  // Only the first designer alive registers itself; later ones leave the entry as it is.
  if (!FirstDesigner()) FirstDesigner() = this;
}

TfrDesigner::~TfrDesigner() {
  // Another designer's destruction does not touch the entry. When the registered one goes, no
  // other takes its place until a new one is constructed.
  if (FirstDesigner() == this) FirstDesigner() = nullptr;
}

TfrDesigner* TfrDesigner::FirstInstance() { return FirstDesigner(); }

// Edits the caller's report in place and returns when the window closes. True means that changes
// remain which were not saved; after a save followed by no further edit the result is false.
bool TfrDesigner::DesignReport(TfrReport& report, const std::string& fileName) {
  TfrDesignerForm form(report, this);
  form.DocumentName = fileName;
  form.SetModified(false);  // the caption names the file from the start
  ui::runModal(form);
  return form.Modified();
}

// ---- TfrDesignPage --------------------------------------------------------------------------

TfrDesignPage::TfrDesignPage(TfrDesignerForm& form, TfrPage& page, QWidget* parent)
    : QWidget(parent), form_(form), page_(page) {
  // Without tracking, move events arrive only while a button is held, which is all that dragging
  // needs.
  setMouseTracking(false);
  resize(sizeHint());
}

QSize TfrDesignPage::sizeHint() const { return QSize(page_.Width, page_.Height); }

// Searches from the last object to the first, so a later one wins where two overlap. A band is
// only remembered and returned if nothing else is hit: a memo on a band is found even when the
// band comes after it in the list.
TfrView* TfrDesignPage::ObjectAt(QPoint at) const {
  TfrView* band = nullptr;
  for (auto it = page_.Objects.rbegin(); it != page_.Objects.rend(); ++it) {
    TfrView& v = **it;
    // Picture-only objects are tested against the enlarged rectangle they are drawn with; the rest
    // decide for themselves what counts as a hit.
    if (PictureOnly(v) ? !DesignRect(v).contains(at) : !v.HitsAt(at.x(), at.y())) continue;
    if (v.Typ != gtBand) return &v;
    if (!band) band = &v;
  }
  return band;
}

void TfrDesignPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  RenderOptions options;
  options.designer = true;
  DrawPage(painter, page_.Width, page_.Height, page_.Objects, options);
  // Dialog pages and non-visual objects draw nothing of their own: an outline with the name.
  for (const auto& o : page_.Objects)
    if (o->IsNonVisual() || page_.IsDialog()) {
      // An object that draws its own design view returns true and gets no outline, picture or name
      // from here.
      if (o->DrawDesign(painter)) continue;
      painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
      const QRect shown = DesignRect(*o);
      painter.drawRect(shown);
      const QImage* bitmap = frFindBitmap(o->DesignBitmap());
      if (bitmap) painter.drawImage(shown.topLeft() + QPoint(2, 2), *bitmap);
      const int indent = bitmap ? bitmap->width() + 4 : 2;
      painter.drawText(shown.adjusted(indent, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, QText(o->Name));
    }
  painter.setPen(QPen(Qt::blue, 1, Qt::DotLine));
  painter.setBrush(Qt::NoBrush);
  for (const TfrView* v : form_.Selection()) {
    // The selection belongs to the form, so each canvas marks only the objects of its own page.
    if (v->Parent != &page_) continue;
    painter.drawRect(DesignRect(*v));
    // The handle is centred on the lower right corner of the object's stored size, the same corner
    // that mousePressEvent tests.
    painter.fillRect(QRect(v->x + v->dx - kHandle / 2, v->y + v->dy - kHandle / 2, kHandle, kHandle), Qt::blue);
  }
  if (drag_ == Drag::Band) {
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(RubberBand());
  }
}

void TfrDesignPage::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  setFocus();
  // A class picked in the palette uses up this click. PendingClass is emptied only after
  // InsertObject returns, since that function takes it by reference, and it is emptied even when
  // the band choice was cancelled.
  if (!form_.PendingClass.empty()) {
    form_.InsertObject(form_.PendingClass, at);
    form_.PendingClass.clear();
    return;
  }
  TfrView* hit = ObjectAt(at);
  // The sizing handle of a selected object wins over what lies beneath.
  for (TfrView* v : form_.Selection())
    if (v->Parent == &page_ &&
        QRect(v->x + v->dx - kHandle, v->y + v->dy - kHandle, 2 * kHandle, 2 * kHandle).contains(at)) {
      // The area tested reaches kHandle to each side of the corner, twice the width of the handle
      // drawn, so it is easier to catch. The change opened here is closed in mouseReleaseEvent.
      drag_ = Drag::Size;
      start_ = at;
      form_.BeginChange();
      return;
    }
  const bool add = event->modifiers() & Qt::ShiftModifier;
  const auto& sel = form_.Selection();
  const bool selected = hit && std::find(sel.begin(), sel.end(), hit) != sel.end();
  // A press on empty paper or on a band not yet selected starts a selection rectangle; otherwise
  // objects lying on a band could not be framed. To drag a band, the user first selects it with a
  // click.
  if (!hit || (hit->Typ == gtBand && !selected)) {
    drag_ = Drag::Band;
    start_ = band_ = at;
    // Kept for the release, which only then can tell a click on this band from a drag.
    pressed_ = hit;
    addToSelection_ = add;
    return;
  }
  // Pressing an object that is already selected, without Shift, leaves the selection alone so the
  // whole group can be dragged. With Shift, Select takes a selected object out again.
  if (add || !selected) form_.Select(hit, add);
  drag_ = Drag::Move;
  start_ = at;
  // Puts all the steps of the drag into one undo step.
  form_.BeginChange();
}

void TfrDesignPage::mouseMoveEvent(QMouseEvent* event) {
  if (drag_ == Drag::None) return;
  const QPoint at = event->position().toPoint();
  if (drag_ == Drag::Band) {
    band_ = at;
    update();
    return;
  }
  // The distance is snapped, not the position, so an object that stood between grid lines keeps
  // its offset.
  const int dx = Snap(at.x() - start_.x()), dy = Snap(at.y() - start_.y());
  if (dx == 0 && dy == 0) return;
  if (drag_ == Drag::Move) form_.MoveSelection(dx, dy);
  else form_.SizeSelection(dx, dy);
  // Only the distance used is taken off, and the rest counts towards the next step. On a grid of
  // 8, a pull of 11 moves the objects by 8 and leaves 3; one more pixel makes 4, which rounds up
  // to another 8.
  start_ += QPoint(dx, dy);
}

void TfrDesignPage::mouseReleaseEvent(QMouseEvent* event) {
  // The state is reset before any work, so each path out of this method leaves no drag running.
  const Drag drag = std::exchange(drag_, Drag::None);
  if (drag == Drag::Move || drag == Drag::Size) {
    form_.EndChange();
    return;
  }
  if (drag != Drag::Band) return;
  band_ = event->position().toPoint();
  const QRect rect = QRect(start_, band_).normalized();
  // Both sides must be short for a click. A long flat rectangle, as drawn across a row of memos,
  // still selects by area.
  if (rect.width() < QApplication::startDragDistance() && rect.height() < QApplication::startDragDistance()) {
    // A click: the band under it, or nothing.
    if (pressed_) form_.Select(pressed_, addToSelection_);
    else if (!addToSelection_) form_.ClearSelection();
  } else {
    form_.SelectInRect(rect, addToSelection_);
  }
  pressed_ = nullptr;
  update();
}

void TfrDesignPage::mouseDoubleClickEvent(QMouseEvent* event) {
  TfrView* v = ObjectAt(event->position().toPoint());
  // Memos get the text editor. Other report objects do nothing here, and a non-visual one marks
  // the report changed only if its editor says it altered something.
  if (v && v->Typ == gtMemo) form_.EditMemo(*v);
  // A non-visual object's default editor (the empty property name).
  else if (v && v->IsNonVisual() && v->EditProperty("")) form_.SetModified(true);
}

// ---- TfrDesignerForm ------------------------------------------------------------------------

TfrDesignerForm::TfrDesignerForm(TfrReport& report, TfrDesigner* designer, QWidget* parent)
    : TNVSavePosForm("TfrDesignerForm", parent), report_(report), designer_(designer) {
  setObjectName("frDesignerForm");
  setWindowFlag(Qt::Window);
  resize(1000, 700);
  // File choices go through this callable, which returns an empty string when the user cancels;
  // FileOpen and FileSaveAs both read it that way. Names pass through as UTF-8.
  ChooseFile = [this](bool save, const std::string& suggested, const std::string& filter) {
    const QString f = QString::fromLatin1(filter.c_str());
    const QString name = save ? ui::saveFileName(this, QString(), QString::fromStdString(suggested), f.split(";;"))
                              : ui::openFileName(this, QString(), QString::fromStdString(suggested), f.split(";;"));
    return name.toStdString();
  };

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  MenuBar = new QMenuBar(this);
  layout->setMenuBar(MenuBar);
  FileMenu = MenuBar->addMenu(T("Файл"));
  FileMenu->setObjectName("FileMenu");
  auto item = [&](QMenu* menu, const char* name, const char* text, auto slot, QKeySequence keys = {}) {
    QAction* a = menu->addAction(T(text), this, slot);
    a->setObjectName(name);
    if (!keys.isEmpty()) a->setShortcut(keys);
    return a;
  };
  QAction* newAction = item(FileMenu, "FileNew", "Новый", [this] { FileNew(); }, QKeySequence::New);
  QAction* openAction = item(FileMenu, "FileOpen", "Открыть...", [this] { FileOpen(); }, QKeySequence::Open);
  QAction* saveAction = item(FileMenu, "FileSave", "Сохранить", [this] { FileSave(); }, QKeySequence::Save);
  SaveAsAction = item(FileMenu, "FileSaveAs", "Сохранить как...", [this] { FileSaveAs(); });
  FileMenu->addSeparator();
  QAction* previewAction = item(FileMenu, "FilePreview", "Предварительный просмотр", [this] { Preview(); });
  FileMenu->addSeparator();
  item(FileMenu, "FileExit", "Выход", [this] { close(); });
  QMenu* editMenu = MenuBar->addMenu(T("Правка"));
  UndoAction = item(editMenu, "EditUndo", "Отменить", [this] { Undo(); }, QKeySequence::Undo);
  RedoAction = item(editMenu, "EditRedo", "Повторить", [this] { Redo(); }, QKeySequence::Redo);
  editMenu->addSeparator();
  CutAction = item(editMenu, "EditCut", "Вырезать", [this] { CutSelection(); }, QKeySequence::Cut);
  CopyAction = item(editMenu, "EditCopy", "Копировать", [this] { CopySelection(); }, QKeySequence::Copy);
  PasteAction = item(editMenu, "EditPaste", "Вставить", [this] { Paste(); }, QKeySequence::Paste);
  editMenu->addSeparator();
  item(editMenu, "EditDelete", "Удалить", [this] { DeleteSelection(); });
  // Applies to the first selected object only, the same one the inspector shows.
  item(editMenu, "EditFormat", "Формат отображения...", [this] {
    if (!selection_.empty()) EditDisplayFormat(*selection_.front());
  });
  QMenu* pageMenu = MenuBar->addMenu(T("Страница"));
  item(pageMenu, "PageAdd", "Добавить страницу", [this] { AddPage(PageType::Report); });
  item(pageMenu, "PageAddDialog", "Добавить диалоговую форму", [this] { AddPage(PageType::Dialog); });
  item(pageMenu, "PageRemove", "Удалить страницу", [this] { RemoveCurrentPage(); });
  ToolsMenu = MenuBar->addMenu(T("Сервис"));
  ToolsMenu->setObjectName("ToolsMenu");

  MainToolBar = new QToolBar(this);
  MainToolBar->setObjectName("MainToolBar");
  MainToolBar->setIconSize(QSize(20, 20));
  // Must come before the loop below, which looks these pictures up by name.
  RegisterEnginePictures();
  for (auto [a, picture] : {std::pair{newAction, "FR_NEW"}, {openAction, "FR_OPEN"}, {saveAction, "FR_SAVE"},
                            {previewAction, "FR_PREVIEW"}}) {
    a->setIcon(PictureIcon(picture));
    MainToolBar->addAction(a);
  }
  MainToolBar->addSeparator();
  layout->addWidget(MainToolBar);

  auto* body = new QHBoxLayout;
  Palette = new QToolBar(this);
  Palette->setObjectName("Palette");
  Palette->setOrientation(Qt::Vertical);
  Palette->setIconSize(QSize(20, 20));
  body->addWidget(Palette);
  auto* splitter = new QSplitter(this);
  Tabs = new QTabWidget(splitter);
  Tabs->setObjectName("Tabs");
  // The selection belongs to the page just left, and report pages and dialog pages offer different
  // objects, so both are renewed with the tab.
  connect(Tabs, &QTabWidget::currentChanged, this, [this] {
    ClearSelection();
    FillPalette();
  });
  Inspector = new QTableWidget(0, 2, splitter);
  Inspector->setObjectName("Inspector");
  Inspector->horizontalHeader()->setStretchLastSection(true);
  Inspector->verticalHeader()->hide();
  Inspector->setHorizontalHeaderLabels({T("Свойство"), T("Значение")});
  // The table also sends this signal when the program fills cells; InspectorEdited tells the two
  // apart by filling_.
  connect(Inspector, &QTableWidget::cellChanged, this, [this](int row, int column) {
    if (column == 1) InspectorEdited(row);
  });
  // Opens an editor for values that cannot be typed into a cell: string lists get the dialog of
  // EditText, and properties flagged pfEditor the object's own editor. Read-only properties are
  // left out.
  connect(Inspector, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    TfrObject* object = InspectedObject();
    QTableWidgetItem* name = Inspector->item(row, 0);
    if (!object || !name) return;
    const std::optional<PropInfo> info = object->FindProperty(FromQText(name->text()));
    if (!info || (info->flags & pfReadOnly)) return;
    if (info->type == PropType::Text) {
      if (EditText(*object, info->name)) RefreshInspector();
    } else if ((info->flags & pfEditor) && object->EditProperty(base::upper1251(info->name))) {
      SetModified(true);
      RefreshInspector();
    }
  });
  splitter->setStretchFactor(0, 4);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({700, 260});
  body->addWidget(splitter, 1);
  layout->addLayout(body, 1);

  auto* help = new QAction(this);
  help->setShortcut(Qt::Key_F1);
  addAction(help);
  connect(help, &QAction::triggered, this, [this] { ShowHelp(); });

  AddTools();
  // A page is added before the history starts, so the first snapshot already holds it and undo
  // cannot lead back to a report without pages.
  if (report_.Pages.empty()) report_.AddPage();
  Reload();
  ResetHistory();
  SetDesignerWindow(this);
  report_.OwnerForm = this;
}

TfrDesignerForm::~TfrDesignerForm() {
  if (GetDesignerWindow() == this) SetDesignerWindow(nullptr);  // no dangling parent for dialogs
  // Another form may have put itself in since, and its entry must stay.
  if (report_.OwnerForm == this) report_.OwnerForm = nullptr;
}

// A form without a designer may save and print.
uint32_t TfrDesignerForm::Permissions() const { return designer_ ? designer_->Permissions : dpSave | dpPrint; }

void TfrDesignerForm::SetModified(bool modified) {
  // Inside BeginChange and EndChange the edit is only noted; outside, it is recorded at once.
  // During a restore nothing is recorded, as that would make undo itself a new step. Passing false
  // leaves the history alone, so undo still works after a save.
  modified_ = modified;
  if (modified && !restoring_) {
    if (changeDepth_ > 0) changedInside_ = true;
    else RecordChange();
  }
  UpdateCaption();
}

// ---- Undo and redo ---------------------------------------------------------------------------

std::string TfrDesignerForm::Snapshot() {
  // Always the binary stream: it is what LoadFromString reads back.
  const bool xml = std::exchange(report_.StoreInXML, false);
  std::string data;
  try {
    data = report_.SaveToString();
  } catch (...) {
    // StoreInXML also decides how the user's file is written, so it is put back on the failing
    // path as well as on the normal one.
    report_.StoreInXML = xml;
    throw;
  }
  report_.StoreInXML = xml;
  return data;
}

// Makes the report's present state the starting point: both stacks are emptied and any open change
// group is forgotten. The changed mark is left to the caller.
void TfrDesignerForm::ResetHistory() {
  undo_.clear();
  redo_.clear();
  changeDepth_ = 0;
  changedInside_ = false;
  try {
    snapshot_ = Snapshot();
  } catch (const std::exception&) {
    snapshot_.clear();  // a report that cannot be written: nothing to go back to
  }
  UpdateEditActions();
}

void TfrDesignerForm::RecordChange() {
  // snapshot_ is the state after the last recorded change, and undo_ holds the states before it.
  // Going from A to B puts A on undo_ and makes B the snapshot.
  std::string now;
  try {
    now = Snapshot();
  } catch (const std::exception&) {
    return;  // saving reports it; the history keeps its last good state
  }
  // An edit that altered nothing in the stream, such as typing the old value again, leaves no undo
  // step and keeps the redo list.
  if (now == snapshot_) return;
  // An empty snapshot stands for a state that could not be written, so it must not become a step
  // to return to.
  if (!snapshot_.empty()) {
    undo_.push_back(std::move(snapshot_));
    if (undo_.size() > kUndoDepth) undo_.erase(undo_.begin());
  }
  snapshot_ = std::move(now);
  // A new change starts from here, so the states undone earlier no longer follow from it.
  redo_.clear();
  UpdateEditActions();
}

// Calls may be nested, and each needs its EndChange: while the count is above zero, nothing is
// recorded.
void TfrDesignerForm::BeginChange() { ++changeDepth_; }

void TfrDesignerForm::EndChange() {
  // Only the outermost call goes on to record, and a call without a matching BeginChange is
  // ignored rather than taking the count below zero.
  if (changeDepth_ == 0 || --changeDepth_ > 0) return;
  if (std::exchange(changedInside_, false)) RecordChange();
}

void TfrDesignerForm::RestoreSnapshot(const std::string& snapshot) {
  const int page = CurrentPageIndex();
  // Loading replaces all objects, so the selection is remembered by name and the page by index.
  // The old pointers must not be used after LoadFromString.
  std::vector<std::string> selected;
  for (const TfrView* v : selection_) selected.push_back(v->Name);
  restoring_ = true;
  try {
    report_.LoadFromString(snapshot);
  } catch (const std::exception& e) {
    restoring_ = false;
    ErrorBox(e.what());
    if (report_.Pages.empty()) report_.AddPage();
    Reload();
    ResetHistory();
    return;
  }
  if (report_.Pages.empty()) report_.AddPage();
  Reload();
  // The restored report may have fewer pages. The page is set before the selection because a
  // change of tab clears it.
  SetCurrentPage(std::clamp(page, 0, int(report_.Pages.size()) - 1));
  if (TfrPage* current = CurrentPage())
    for (const std::string& name : selected)
      if (TfrView* v = current->FindObject(name)) Select(v, true);
  // Still under restoring_, so this sets the changed mark without recording a step. Lowering the
  // flag first would let RecordChange run and might clear the redo list.
  SetModified(true);
  restoring_ = false;
  UpdateEditActions();
}

bool TfrDesignerForm::Undo() {
  if (undo_.empty()) return false;
  // With A and B on undo_ and C as the snapshot, C goes to redo_, B becomes the snapshot and is
  // loaded, and A stays on undo_.
  redo_.push_back(std::exchange(snapshot_, std::move(undo_.back())));
  undo_.pop_back();
  RestoreSnapshot(snapshot_);
  return true;
}

bool TfrDesignerForm::Redo() {
  if (redo_.empty()) return false;
  // The mirror of Undo: the present state goes back to undo_ and the last undone one becomes the
  // snapshot.
  undo_.push_back(std::exchange(snapshot_, std::move(redo_.back())));
  redo_.pop_back();
  RestoreSnapshot(snapshot_);
  return true;
}

void TfrDesignerForm::UpdateEditActions() {
  // The constructor makes the edit actions together, so testing the first one covers the others.
  if (!UndoAction) return;
  UndoAction->setEnabled(CanUndo());
  RedoAction->setEnabled(CanRedo());
  CutAction->setEnabled(!selection_.empty());
  CopyAction->setEnabled(!selection_.empty());
}

// ---- Clipboard -------------------------------------------------------------------------------

void TfrDesignerForm::CopySelection() {
  // Puts the selected objects on the clipboard twice: as a count with stream records for Paste,
  // and as plain text with their names, one to a line. An empty selection leaves the clipboard as
  // it was.
  if (selection_.empty()) return;
  StreamWriter s;
  s.Word(uint16_t(std::min<size_t>(selection_.size(), 0xFFFF)));
  size_t written = 0;
  for (const TfrView* v : selection_) {
    // Stops after 65535 records, the number the count above was limited to; more would not agree
    // with what Paste reads.
    if (written++ == 0xFFFF) break;
    WriteObject(s, *v, {});
  }
  auto* mime = new QMimeData;
  mime->setData(ClipboardFormat(), QByteArray::fromStdString(s.Take()));
  std::string names;
  for (const TfrView* v : selection_) names += (names.empty() ? "" : "\n") + v->Name;
  mime->setText(QText(names));
  // The clipboard takes over the data object, so it is not deleted here.
  QApplication::clipboard()->setMimeData(mime);
}

void TfrDesignerForm::CutSelection() {
  if (selection_.empty()) return;
  // Copying has to come first, since deleting frees the objects.
  CopySelection();
  DeleteSelection();
}

bool TfrDesignerForm::Paste() {
  TfrPage* page = CurrentPage();
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (!page || !mime || !mime->hasFormat(ClipboardFormat())) return false;
  const QByteArray bytes = mime->data(ClipboardFormat());
  // All records are read before any object is placed, so broken data leaves the page untouched.
  std::vector<std::unique_ptr<TfrView>> objects;
  try {
    StreamReader s(std::string_view(bytes.constData(), size_t(bytes.size())));
    const uint16_t count = s.Word();
    for (uint16_t i = 0; i < count; ++i) objects.push_back(ReadObject(s, {}));
  } catch (const std::exception& e) {
    ErrorBox(e.what());
    return false;
  }
  std::vector<TfrView*> placed;
  for (auto& object : objects) {
    // Dialog pages hold controls and non-visual objects; report pages everything else.
    if (object->IsNonVisual() != page->IsDialog()) continue;
    // A name in use on any page gives way; a copy over its original moves off it.
    if (object->Name.empty() || report_.FindObject(object->Name)) object->Name.clear();
    // An object counts as lying over another only when place and size both agree; then it moves
    // two grid steps right and down so that both can be seen.
    for (const auto& other : page->Objects)
      if (other->x == object->x && other->y == object->y && other->dx == object->dx && other->dy == object->dy) {
        object->x += 2 * TfrDesignPage::kGrid;
        object->y += 2 * TfrDesignPage::kGrid;
        break;
      }
    placed.push_back(page->Add(std::move(object)));
  }
  // Nothing suited this kind of page: no change is recorded and the selection stays.
  if (placed.empty()) return false;
  // Read from a stream like a loaded report's: controls bind again by the names they keep.
  for (TfrView* v : placed)
    if (auto* nv = dynamic_cast<TfrNonVisualControl*>(v)) nv->AfterLoad();
  // Filled directly instead of through Select, which would refresh the inspector and canvas for
  // each object. One SetModified for the lot makes the paste a single undo step.
  selection_.clear();
  for (TfrView* v : placed) selection_.push_back(v);
  SetModified(true);
  RefreshInspector();
  RefreshCanvas();
  return true;
}

void TfrDesignerForm::UpdateCaption() {
  // A changed report named a.frf shows as "Дизайнер отчетов - a.frf *"; without a name, the middle
  // part is left out.
  QString title = T("Дизайнер отчетов");
  if (!DocumentName.empty()) title += " - " + QString::fromStdString(DocumentName);
  if (modified_) title += " *";
  setWindowTitle(title);
  SaveAsAction->setEnabled(Permissions() & dpSave);
}

void TfrDesignerForm::Reload() {
  // The old canvases still name the pages the report has just freed: they go before any refresh.
  selection_.clear();
  // While the tabs are exchanged, currentChanged would refresh the inspector and palette with tabs
  // and pages out of step. With the signal blocked, both are refreshed by hand at the end.
  const QSignalBlocker block(Tabs);
  while (Tabs->count() > 0) {
    QWidget* w = Tabs->widget(0);
    // removeTab only takes the widget out of the tab bar, so it has to be deleted too; the canvas
    // goes with its scroll area.
    Tabs->removeTab(0);
    delete w;
  }
  for (const auto& page : report_.Pages) {
    auto* scroll = new QScrollArea;
    auto* canvas = new TfrDesignPage(*this, *page, scroll);
    canvas->setObjectName(QText(page->Name));
    scroll->setWidget(canvas);
    Tabs->addTab(scroll, QText(page->Name));
  }
  Tabs->setCurrentIndex(0);
  FillPalette();
  RefreshInspector();
  UpdateCaption();
}

void TfrDesignerForm::ShowHelp() {
  ShowHelpTopic(FocusedHelpContext(this), OpenHelp);
}

int TfrDesignerForm::CurrentPageIndex() const { return Tabs->currentIndex(); }

TfrPage* TfrDesignerForm::CurrentPage() const {
  // Tabs and pages are kept in the same order, so the tab's index is the page's. No tab, or an
  // index beyond the pages, gives nullptr.
  const int i = CurrentPageIndex();
  return i >= 0 && i < int(report_.Pages.size()) ? report_.Pages[size_t(i)].get() : nullptr;
}

void TfrDesignerForm::SetCurrentPage(int index) { Tabs->setCurrentIndex(index); }

TfrPage* TfrDesignerForm::AddPage(PageType type) {
  TfrPage* page = report_.AddPage(type);
  // The size is set before the canvas is made, because the canvas takes its own size from the page
  // in its constructor.
  if (type == PageType::Dialog) page->Width = 400, page->Height = 300;
  auto* scroll = new QScrollArea;
  auto* canvas = new TfrDesignPage(*this, *page, scroll);
  canvas->setObjectName(QText(page->Name));
  scroll->setWidget(canvas);
  Tabs->setCurrentIndex(Tabs->addTab(scroll, QText(page->Name)));
  SetModified(true);
  return page;
}

void TfrDesignerForm::RemoveCurrentPage() {
  const int i = CurrentPageIndex();
  if (i < 0 || report_.Pages.size() <= 1) return;  // a report keeps one page
  // The selection and the canvas both refer to the page, so they are dropped before it is erased.
  ClearSelection();
  QWidget* w = Tabs->widget(i);
  Tabs->removeTab(i);
  delete w;
  report_.Pages.erase(report_.Pages.begin() + i);
  SetModified(true);
}

void TfrDesignerForm::FillPalette() {
  Palette->clear();
  TfrPage* page = CurrentPage();
  const bool dialog = page && page->IsDialog();
  // Each kind as its picture; one without a picture shows its caption, which the toolbar's overflow
  // menu lists too: the kind's own text, the class name only for a kind without one.
  auto add = [this](const std::string& className, const QString& hint, const std::string& icon) {
    const QString caption = hint.isEmpty() ? QText(className) : hint;
    // Choosing a kind places nothing yet: it sets PendingClass, and the next press on a canvas
    // inserts the object there. The class name is captured by value, as the action outlives this
    // call.
    QAction* a = Palette->addAction(caption, this, [this, className] { PendingClass = className; });
    a->setObjectName(QText(className));
    a->setIcon(PictureIcon(icon));
    a->setToolTip(caption);
    a->setStatusTip(caption);
  };
  // The built-in kinds are for report pages; a dialog page offers registered objects only.
  if (!dialog)
    for (const BuiltInKind& kind : kBuiltIns) add(kind.name, T(kind.hint), kind.icon);
  for (const ObjectClassInfo* info : frRegisteredObjects(dialog))
    add(info->className, QText(info->hint), info->icon);
}

void TfrDesignerForm::AddTools() {
  // May be called again when the list of tools has changed: the earlier actions are taken out of
  // menu and toolbar and deleted first, so no tool shows twice.
  for (QAction* a : toolActions_) {
    ToolsMenu->removeAction(a);
    MainToolBar->removeAction(a);
    delete a;
  }
  toolActions_.clear();
  for (const DesignerTool& tool : frTools()) {
    // Copied into the action, so it does not depend on the tool list staying as it is.
    auto run = tool.run;
    QAction* a = new QAction(ToolIcon(tool), QText(tool.caption), this);
    a->setObjectName(QText(tool.icon.empty() ? tool.caption : tool.icon));
    a->setToolTip(QText(tool.caption));
    connect(a, &QAction::triggered, this, [run] {
      if (run) run();
    });
    ToolsMenu->addAction(a);
    MainToolBar->addAction(a);
    if (auto* button = qobject_cast<QToolButton*>(MainToolBar->widgetForAction(a))) {
      button->setAutoRaise(true);
      button->setToolButtonStyle(Qt::ToolButtonIconOnly);
      button->setIconSize(QSize(20, 20));
      button->setFixedSize(22, 22);
    }
    toolActions_.push_back(a);
  }
}

// ---- Selection and objects -------------------------------------------------------------------

void TfrDesignerForm::Select(TfrView* view, bool add) {
  // Without add, the object becomes the whole selection. With add it is toggled: a selected one is
  // taken out, another goes to the end. The order matters, as the inspector shows the first.
  if (!add) selection_.clear();
  auto it = std::find(selection_.begin(), selection_.end(), view);
  if (it != selection_.end() && add) selection_.erase(it);
  else if (it == selection_.end()) selection_.push_back(view);
  RefreshInspector();
  RefreshCanvas();
}

void TfrDesignerForm::ClearSelection() {
  selection_.clear();
  RefreshInspector();
  RefreshCanvas();
}

void TfrDesignerForm::SelectInRect(const QRect& rect, bool add) {
  if (!add) selection_.clear();
  if (TfrPage* page = CurrentPage())
    for (const auto& o : page->Objects) {
      // A line has no height: its rectangle grows by one to be met at all.
      const QRect r(o->x, o->y, std::max(1, o->dx), std::max(1, o->dy));
      // A band has to lie wholly inside the rectangle, other objects need only touch it. Bands are
      // inserted across the full page, so touching would pick them up with nearly anything drawn
      // on them.
      const bool taken = o->Typ == gtBand ? rect.contains(r) : rect.intersects(r);
      if (taken && std::find(selection_.begin(), selection_.end(), o.get()) == selection_.end())
        selection_.push_back(o.get());
    }
  RefreshInspector();
  RefreshCanvas();
}

void TfrDesignerForm::DeleteSelection() {
  if (selection_.empty()) return;
  std::vector<TfrView*> doomed;
  // The selection is emptied before the first object is freed, so nothing that reads it meanwhile
  // can meet a dead pointer.
  doomed.swap(selection_);
  for (TfrView* v : doomed) {
    // Done before Remove, as the entry is found by the name of an object that may then be gone.
    if (OwnsBandDataSource(*v)) report_.Dictionary.RemoveBandDataSource("DialogForm._" + v->Name);
    if (v->Parent) v->Parent->Remove(v);
  }
  SetModified(true);
  RefreshInspector();
  RefreshCanvas();
}

TfrView* TfrDesignerForm::InsertObject(const std::string& className, QPoint at) {
  TfrPage* page = CurrentPage();
  if (!page) return nullptr;
  std::unique_ptr<TfrView> object = MakeObject(className);
  if (!object) return nullptr;
  object->x = Snap(at.x());
  object->y = Snap(at.y());
  // Sizes for classes that bring none of their own: 96 wide and 20 high, with a line staying flat
  // at 0.
  if (object->dx <= 0) object->dx = 96;
  if (object->dy <= 0) object->dy = object->Typ == gtLine ? 0 : 20;
  if (object->Typ == gtBand) {
    const std::optional<BandType> kind = ChooseBandType();
    // On Cancel the new object is dropped with its unique_ptr before it reaches the page, so
    // nothing has changed.
    if (!kind) return nullptr;
    static_cast<TfrBandView&>(*object).Type = *kind;
    // A band ignores the clicked x and runs across the page; only its y comes from the mouse.
    object->x = 0;
    object->dx = page->Width;
    object->dy = 40;
  }
  TfrView* placed = page->Add(std::move(object));
  SetModified(true);
  Select(placed);
  return placed;
}

std::optional<BandType> TfrDesignerForm::ChooseBandType() {
  QDialog dialog(this);
  dialog.setObjectName("frBandTypeForm");
  dialog.setWindowTitle(T("Вставить бэнд"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  list->setObjectName("BandTypes");
  for (const auto& [type, caption] : kBandKinds) {
    auto* item = new QListWidgetItem(T(caption), list);
    // Each row carries its band type, so the captions can be reordered without touching the code
    // that reads the choice. MasterData is chosen beforehand.
    item->setData(Qt::UserRole, int(type));
    if (type == BandType::MasterData) list->setCurrentItem(item);
  }
  layout->addWidget(list);
  QDialogButtonBox* buttons = OkCancelButtons(&dialog);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
  list->setFocus();
  if (ui::runModal(dialog) != QDialog::Accepted || !list->currentItem()) return std::nullopt;
  return BandType(list->currentItem()->data(Qt::UserRole).toInt());
}

// Each object stops at 0 on its own, so a group pushed against the edge closes up: with x at 4 and
// 20, a step of -8 gives 0 and 12. There is no limit to the right or below.
void TfrDesignerForm::MoveSelection(int dx, int dy) {
  for (TfrView* v : selection_) {
    v->x = std::max(0, v->x + dx);
    v->y = std::max(0, v->y + dy);
  }
  if (!selection_.empty()) SetModified(true);
  RefreshInspector();
  RefreshCanvas();
}

void TfrDesignerForm::SizeSelection(int dx, int dy) {
  for (TfrView* v : selection_) {
    // Width never falls under one grid step, nor does height except for lines, which may be flat.
    // Place is unaffected, as only the lower right corner moves.
    v->dx = std::max(TfrDesignPage::kGrid, v->dx + dx);
    v->dy = std::max(v->Typ == gtLine ? 0 : TfrDesignPage::kGrid, v->dy + dy);
  }
  if (!selection_.empty()) SetModified(true);
  RefreshInspector();
  RefreshCanvas();
}

void TfrDesignerForm::RefreshCanvas() {
  if (QWidget* w = Tabs->currentWidget()) w->update();
  if (auto* scroll = qobject_cast<QScrollArea*>(Tabs->currentWidget()))
    if (QWidget* canvas = scroll->widget()) {
      // The page's size may have been edited: the paper follows it, so all of it takes objects.
      canvas->resize(canvas->sizeHint());
      canvas->update();
    }
}

// ---- Inspector ------------------------------------------------------------------------------

TfrObject* TfrDesignerForm::InspectedObject() const {
  // With several objects selected, the first is shown and edited; with none, the page itself is.
  if (!selection_.empty()) return selection_.front();
  return CurrentPage();
}

void TfrDesignerForm::RefreshInspector() {
  UpdateEditActions();
  // Filling the cells sends cellChanged for each of them; the flag stops InspectorEdited from
  // writing those values back into the object.
  filling_ = true;
  Inspector->setRowCount(0);
  TfrObject* object = InspectedObject();
  if (object) {
    const PropList props = object->Properties();
    Inspector->setRowCount(int(props.size()));
    for (int row = 0; row < int(props.size()); ++row) {
      const PropInfo& info = props[size_t(row)];
      auto* name = new QTableWidgetItem(QText(info.name));
      name->setFlags(Qt::ItemIsEnabled);
      Inspector->setItem(row, 0, name);
      const Value value = object->GetProp(info.name).value_or(Value());
      auto* cell = new QTableWidgetItem;
      Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      // A boolean is shown as a check box without text, and a read-only one cannot be ticked.
      if (info.type == PropType::Boolean) {
        cell->setCheckState(ToBool(value) ? Qt::Checked : Qt::Unchecked);
        if (!(info.flags & pfReadOnly)) flags |= Qt::ItemIsUserCheckable;
      } else if (info.type == PropType::Text) {
        cell->setText(QText(ToText(value)).replace("\r\n", QString(QChar(0x21B5))));  // edited in its editor
      } else {
        cell->setText(QText(ToText(value)));
        // Properties with an editor of their own show their value but cannot be typed over; a
        // double click opens the editor.
        if (!(info.flags & (pfReadOnly | pfEditor))) flags |= Qt::ItemIsEditable;
      }
      cell->setFlags(flags);
      Inspector->setItem(row, 1, cell);
      if (info.type == PropType::Enumeration && !(info.flags & pfReadOnly)) {
        auto* box = new QComboBox;
        // The choices come in one string parted by semicolons, which are turned into line breaks
        // so that SplitLines can part them.
        for (const std::string& choice : SplitLines([&] {
               std::string list = info.enumeration;
               std::replace(list.begin(), list.end(), ';', '\n');
               return list;
             }()))
          if (!choice.empty()) box->addItem(QText(choice));
        // The property's value is the place of the choice in the list, so the third one stands for
        // 2. Reordering the list changes what stored values mean.
        box->setCurrentIndex(int(ToInt64(value)));
        connect(box, &QComboBox::activated, this, [this, row](int index) {
          if (filling_) return;
          // Looked up when the choice is made rather than captured, since the object shown may
          // have been freed and replaced by then.
          TfrObject* target = InspectedObject();
          QTableWidgetItem* nameItem = Inspector->item(row, 0);
          if (!target || !nameItem) return;
          target->SetProp(FromQText(nameItem->text()), int64_t(index));
          SetModified(true);
          // Refreshes values only: RefreshInspector would remove the very combo box whose signal
          // is being handled.
          RefreshInspectorValues();
          RefreshCanvas();
        });
        Inspector->setCellWidget(row, 1, box);
      } else if ((info.flags & pfChoices) && info.choices && !(info.flags & pfReadOnly)) {
        auto* box = new ChoiceBox(info.choices);
        box->setEditText(cell->text());
        // The cell takes the name, so the inspector's own edit path sets and checks it.
        auto commit = [this, row, box] {
          QTableWidgetItem* item = Inspector->item(row, 1);
          // Choosing from the list and leaving the field can both report the same name; the
          // comparison makes the second call do nothing.
          if (filling_ || !item || item->text() == box->currentText()) return;
          item->setText(box->currentText());
          // setText has by now run InspectorEdited, so the cell holds what the object kept, and
          // the box follows it.
          box->setEditText(item->text());
        };
        connect(box, &QComboBox::textActivated, this, commit);
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, commit);
        Inspector->setCellWidget(row, 1, box);
      }
    }
  }
  filling_ = false;
}

void TfrDesignerForm::RefreshInspectorValues() {
  TfrObject* object = InspectedObject();
  if (!object) return;
  // The earlier state is put back at the end instead of plain false, so a call made while the
  // inspector is being filled does not lift the guard too early.
  const bool filling = std::exchange(filling_, true);
  for (int row = 0; row < Inspector->rowCount(); ++row) {
    QTableWidgetItem* name = Inspector->item(row, 0);
    QTableWidgetItem* cell = Inspector->item(row, 1);
    const std::optional<PropInfo> info = name ? object->FindProperty(FromQText(name->text())) : std::nullopt;
    if (!info || !cell) continue;
    const Value value = object->GetProp(info->name).value_or(Value());
    if (info->type == PropType::Boolean) {
      cell->setCheckState(ToBool(value) ? Qt::Checked : Qt::Unchecked);
      continue;
    }
    QString text = QText(ToText(value));
    if (info->type == PropType::Text) text.replace("\r\n", QString(QChar(0x21B5)));
    cell->setText(text);
    if (auto* box = qobject_cast<QComboBox*>(Inspector->cellWidget(row, 1))) {
      // An enumeration is set by index, while a name box takes the text, which need not be in its
      // list.
      if (info->type == PropType::Enumeration) box->setCurrentIndex(int(ToInt64(value)));
      else box->setEditText(text);
    }
  }
  filling_ = filling;
}

void TfrDesignerForm::InspectorEdited(int row) {
  if (filling_) return;
  TfrObject* object = InspectedObject();
  QTableWidgetItem* name = Inspector->item(row, 0);
  QTableWidgetItem* cell = Inspector->item(row, 1);
  if (!object || !name || !cell) return;
  const std::optional<PropInfo> info = object->FindProperty(FromQText(name->text()));
  // These are changed through their editors or not at all, so a change of their cell must not be
  // written to the object.
  if (!info || (info->flags & (pfReadOnly | pfEditor)) || info->type == PropType::Text) return;
  // A check box always gives a value; typed text may give none, which leads to the error box below
  // and leaves the object as it was.
  const std::optional<Value> value = info->type == PropType::Boolean ? Value(cell->checkState() == Qt::Checked)
                                                                    : ValueOfCell(*info, cell->text());
  if (value) {
    // A refusal (a data set that cannot open) is told here, and the cell shows what the object kept.
    try {
      object->SetProp(info->name, *value);
      // Reached only when SetProp has not thrown, so a refusal by exception leaves no changed
      // mark.
      SetModified(true);
    } catch (const data::AbortError&) {
      // the data set has shown its own box
    } catch (const std::exception& e) {
      ErrorBox(e.what());
    }
  } else {
    ErrorBox(W("Недопустимое число: ") + FromQText(cell->text()));
  }
  // What the object kept (a refused name, a clamped number, the old value) shows again, and so do the
  // values that follow from it (an opened data set's record count).
  RefreshInspectorValues();
  if (info->name == "Name") {
    if (auto* page = dynamic_cast<TfrPage*>(object)) Tabs->setTabText(CurrentPageIndex(), QText(page->Name));
  }
  RefreshCanvas();
}

bool TfrDesignerForm::EditMemo(TfrView& view) { return EditText(view, "Memo"); }

bool TfrDesignerForm::EditText(TfrObject& object, const std::string& property) {
  // The comparison ignores case. Memos get the expression button as well; other string lists are
  // edited as plain lines.
  const bool memo = base::equalNoCase1251(property, "Memo");
  QDialog dialog(this);
  dialog.setObjectName(memo ? "frMemoEditor" : "frStringsEditor");
  dialog.setWindowTitle(memo ? T("Редактор текста") : T("Редактор списка строк"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* edit = new QPlainTextEdit(&dialog);
  edit->setObjectName("MemoText");
  const QString original = QText(ToText(object.GetProp(property).value_or(Value())));
  edit->setPlainText(QString(original).replace("\r\n", "\n"));
  layout->addWidget(edit);
  QDialogButtonBox* buttons = OkCancelButtons(&dialog);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (memo) {
    // An expression from the builder goes in at the cursor, in the brackets a memo computes.
    QPushButton* insert = buttons->addButton(T("Вставить выражение"), QDialogButtonBox::ActionRole);
    insert->setObjectName("InsertExpressionB");
    // The expression "Page#" goes in as "[Page#]". A cancelled builder returns nothing and leaves
    // the text as it is.
    connect(insert, &QPushButton::clicked, &dialog, [this, &dialog, edit] {
      const std::string expression = BuildExpression(&report_, {}, &dialog);
      if (!expression.empty()) edit->insertPlainText(QText("[" + expression + "]"));
      edit->setFocus();
    });
  }
  for (;;) {
    int result = ui::runModal(dialog);
    // setPlainText clears the document's modified flag, so this is true only after the user has
    // edited the text.
    const bool changed = edit->document()->isModified();
    if (result != QDialog::Accepted && changed) {
      ui::MessageBoxParams box;
      box.caption = FromQText(dialog.windowTitle());
      box.text = W("Сохранить изменения?");
      box.icon = ui::MessageIcon::Question;
      box.buttons = {ui::yesButton(), ui::noButton(), ui::cancelButton()};
      const int answer = ui::messageBox(box);
      // The dialog and its text live outside the loop, so running it again shows everything as the
      // user left it. Yes then counts as OK, and No gives up the edit.
      if (answer == ui::mrCancel) continue;  // back to the editor
      result = answer == ui::mrYes ? QDialog::Accepted : QDialog::Rejected;
    }
    if (result != QDialog::Accepted) return false;
    object.SetProp(property, JoinLines(SplitLines(FromQText(edit->toPlainText()))));
    SetModified(true);
    RefreshCanvas();
    RefreshInspector();  // the inspector shows the new text too (the canvas's double click edits it)
    return true;
  }
}

// ---- Display format -------------------------------------------------------------------------

TfrFormatEditor::TfrFormatEditor(const TfrView& view, QWidget* parent) : QDialog(parent), base_(view.Format & 0xFFFF) {
  setObjectName("frFormatEditor");
  setWindowTitle(T("Формат отображения"));
  auto* layout = new QVBoxLayout(this);
  auto* lists = new QHBoxLayout;
  Categories = new QListWidget(this);
  Categories->setObjectName("Categories");
  for (const char* c : {"Текст", "Число", "Дата", "Время", "Логический"}) Categories->addItem(T(c));
  Types = new QListWidget(this);
  Types->setObjectName("Types");
  lists->addWidget(Categories);
  lists->addWidget(Types);
  layout->addLayout(lists);
  auto* form = new QFormLayout;
  VariableName = new QLineEdit(this);
  VariableName->setObjectName("VariableName");
  FormatText = new QLineEdit(this);
  FormatText->setObjectName("FormatText");
  form->addRow(T("Имя переменной :"), VariableName);
  form->addRow(T("Формат :"), FormatText);
  layout->addLayout(form);
  QDialogButtonBox* buttons = OkCancelButtons(this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  connect(Categories, &QListWidget::currentRowChanged, this, [this] { FillTypes(); });
  connect(Types, &QListWidget::currentRowChanged, this, [this](int type) {
    // Row 4 is the user's own format and row 5 a variable; each has its own input line, and the
    // other rows need neither.
    VariableName->setEnabled(type == 5);
    FormatText->setEnabled(type == 4);
  });
  // The category sits in bits 24 to 27 and the type in bits 16 to 23: 0x0102022C gives category 1
  // and type 2. The lower 16 bits are kept in base_ for Apply.
  const int cls = (view.Format >> 24) & 0xF, type = (view.Format >> 16) & 0xFF;
  // Changing the category refills the type list through FillTypes, which selects row 0, so the
  // type can only be set afterwards.
  Categories->setCurrentRow(std::clamp(cls, 0, 4));
  Types->setCurrentRow(std::clamp(type, 0, Types->count() - 1));
  (type == 5 ? VariableName : FormatText)->setText(QText(view.FormatStr));
  // Set here too, because currentRowChanged does not fire when the row is already the right one.
  VariableName->setEnabled(Types->currentRow() == 5);
  FormatText->setEnabled(Types->currentRow() == 4);
}

void TfrFormatEditor::FillTypes() {
  static const char* const kTypes[5][5] = {
      {"Как есть", "", "", "", ""},
      {"Стандартный", "1234,50", "1 234,50", "1 234", "Свой"},
      {"дд.мм.гггг", "дд.мм.гг", "дд/мм/гггг", "гггг-мм-дд", "Свой"},
      {"чч:мм:сс", "ч:мм:сс", "чч:мм", "ч:мм", "Свой"},
      {"0;1", "Нет;Да", "_;x", "False;True", "Свой"},
  };
  const int category = std::max(0, Categories->currentRow());
  Types->clear();
  // Blanks occur only in the first category. The others have five types each, so the variable row
  // added below lands on 5 and the row number is the type number.
  for (const char* type : kTypes[category])
    if (*type) Types->addItem(T(type));
  if (category > 0) Types->addItem(T("Переменная"));
  Types->setCurrentRow(0);
}

void TfrFormatEditor::Apply(TfrView& view) const {
  const int category = std::max(0, Categories->currentRow()), type = std::max(0, Types->currentRow());
  // The lower 16 bits come from the format the editor was opened with, as the dialog has no fields
  // for them. A missing selection, row -1, was raised to 0 above.
  view.Format = MakeFormat(category, type, (base_ >> 8) & 0xFF, char(base_ & 0xFF));
  // For the other types FormatStr is left alone, so an earlier text stays with the object.
  if (type == 5) view.FormatStr = FromQText(VariableName->text());
  else if (type == 4) view.FormatStr = FromQText(FormatText->text());
}

bool TfrDesignerForm::EditDisplayFormat(TfrView& view) {
  TfrFormatEditor editor(view, this);
  // The dialog works on its own fields, and the object is first touched by Apply, so Cancel has
  // nothing to undo.
  if (ui::runModal(editor) != QDialog::Accepted) return false;
  editor.Apply(view);
  SetModified(true);
  RefreshInspector();
  RefreshCanvas();
  return true;
}

// ---- File commands ---------------------------------------------------------------------------

bool TfrDesignerForm::MayDropChanges() {
  // True means the caller may go on and replace or close the report. Where saving is not allowed
  // there is nothing to offer, so the user is not asked.
  if (!modified_ || !(Permissions() & dpSave)) return true;
  ui::MessageBoxParams box;
  box.caption = "FastReport";
  box.text = W("Сохранить изменения?");
  box.icon = ui::MessageIcon::Question;
  box.buttons = {ui::yesButton(), ui::noButton(), ui::cancelButton()};
  const int answer = ui::messageBox(box);
  // Cancel, or a save that did not happen, keeps the report and its changes.
  return answer == ui::mrNo || (answer == ui::mrYes && FileSave());
}

bool TfrDesignerForm::FileNew() {
  if (!MayDropChanges()) return false;
  report_.Clear();
  // The canvas and inspector need a page to work on, so an empty report gets one before Reload.
  report_.AddPage();
  DocumentName.clear();
  modified_ = false;
  Reload();
  ResetHistory();
  // Called last, so changes made by the handler come after the history was restarted and can be
  // undone.
  if (designer_ && designer_->OnNewReport) designer_->OnNewReport(*this);
  return true;
}

bool TfrDesignerForm::FileOpen() {
  if (!MayDropChanges()) return false;
  if (designer_ && designer_->OnLoadReport) {
    // The store's own dialog decides: a cancelled choice opens no file dialog instead.
    if (!designer_->OnLoadReport(*this)) return false;
    Reload();
    ResetHistory();
    return true;
  }
  const std::string name = ChooseFile(false, DocumentName, DesignerFileFilter());
  return !name.empty() && OpenFile(name);
}

bool TfrDesignerForm::OpenFile(const std::string& fileName) {
  std::optional<std::string> data = base::readFile(fileName);
  if (!data) {
    ErrorBox(W("Не удалось прочитать файл ") + FromQText(QString::fromStdString(fileName)));
    return false;
  }
  // A file that is no report leaves the report being designed as it was, changes and undo included.
  std::string before;
  try {
    // Taken before loading because LoadFromString empties the report even when it then fails. If
    // no snapshot can be made, the string stays empty and the failure path below starts a new
    // report.
    before = Snapshot();
  } catch (const std::exception&) {
  }
  try {
    report_.LoadFromString(*data);
  } catch (const std::exception& e) {
    ErrorBox(W("Не удалось открыть файл ") + FromQText(QString::fromStdString(fileName)) + "\r\n" + e.what());
    // RestoreSnapshot marks the report as changed, so the mark it had before is kept and set
    // again.
    const bool modified = modified_;
    if (!before.empty()) {
      RestoreSnapshot(before);
      SetModified(modified);
      return false;
    }
    if (report_.Pages.empty()) report_.AddPage();  // nothing to go back to: an empty report
    Reload();
    ResetHistory();
    return false;
  }
  if (report_.Pages.empty()) report_.AddPage();
  // The name changes only once the file has loaded; after a failure the document keeps the one it
  // had.
  DocumentName = fileName;
  modified_ = false;
  Reload();
  ResetHistory();
  return true;
}

bool TfrDesignerForm::FileSave() {
  // A handler that stores reports replaces file saving altogether. Its second argument is false
  // here and true from FileSaveAs, which is how it can tell the two commands apart.
  if (designer_ && designer_->OnSaveReport) {
    // Unsaved (cancelled, refused) keeps the changed mark.
    if (!designer_->OnSaveReport(*this, false)) return false;
    SetModified(false);
    return true;
  }
  if (DocumentName.empty()) return FileSaveAs();
  return SaveToFile(DocumentName);
}

bool TfrDesignerForm::FileSaveAs() {
  if (!(Permissions() & dpSave)) return false;
  if (designer_ && designer_->OnSaveReport) {
    if (!designer_->OnSaveReport(*this, true)) return false;
    SetModified(false);
    return true;
  }
  // A template's name is cleaned whole; a file's path keeps its folders.
  std::string suggested = CleanFileName(DocumentName);
  // For "/tmp/a.frf" the folder part "/tmp/" is kept and only "a.frf" is cleaned; cleaning the
  // whole path could alter its slashes.
  if (!DocumentName.empty() && DocumentName[0] == '/') {
    const size_t slash = DocumentName.rfind('/');
    suggested = DocumentName.substr(0, slash + 1) + CleanFileName(DocumentName.substr(slash + 1));
  }
  const std::string name = ChooseFile(true, suggested, DesignerFileFilter());
  if (name.empty()) return false;
  if (!SaveToFile(name)) return false;
  DocumentName = name;
  // SaveToFile has already redrawn the caption, but with the former name, so it is redrawn once
  // the new one is set.
  UpdateCaption();
  return true;
}

bool TfrDesignerForm::SaveToFile(const std::string& fileName) {
  std::string error;
  if (!base::writeFileAtomic(fileName, report_.SaveToString(), &error)) {
    ErrorBox(W("Не удалось сохранить файл ") + FromQText(QString::fromStdString(fileName)) + ": " + WriteFailureText(errno));
    return false;
  }
  // The changed mark goes only after the write has succeeded, so a failed save still leads to the
  // question on closing.
  SetModified(false);
  return true;
}

void TfrDesignerForm::Preview() {
  // Messages of an earlier run would otherwise appear again among the new ones.
  report_.MessageList.clear();
  bool prepared = false;
  try {
    prepared = report_.RunPreparation();
  } catch (const data::AbortError&) {
    return;  // the failed source has shown its own box
  } catch (const std::exception& e) {
    ErrorBox(e.what());
    return;
  }
  // Shown before the result is checked, so the user also learns why a preparation was refused.
  ShowErrorList(report_.MessageList, this);
  if (!prepared) return;
  // When this callback is set, it receives the prepared report in place of the preview window.
  if (PreviewShown) {
    PreviewShown(report_);
    return;
  }
  TfrPreviewForm preview(report_, this);
  ui::runModal(preview);
}

// ---- Events ---------------------------------------------------------------------------------

bool TfrDesignerForm::DesignKey(QKeyEvent* event) {
  // Arrows move by one grid step, or by 1 with Ctrl, and with Shift they change the size:
  // Ctrl+Shift+Right makes the selection wider by 1. No change group is opened, so each key press
  // is an undo step of its own.
  const int step = event->modifiers() & Qt::ControlModifier ? 1 : TfrDesignPage::kGrid;
  const bool size = event->modifiers() & Qt::ShiftModifier;
  auto change = [&](int dx, int dy) { size ? SizeSelection(dx, dy) : MoveSelection(dx, dy); };
  const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right || event->key() == Qt::Key_Up ||
                     event->key() == Qt::Key_Down;
  if (arrow && selection_.empty()) return false;  // the arrows scroll the page then
  switch (event->key()) {
    case Qt::Key_Delete: DeleteSelection(); break;
    case Qt::Key_Left: change(-step, 0); break;
    case Qt::Key_Right: change(step, 0); break;
    case Qt::Key_Up: change(0, -step); break;
    case Qt::Key_Down: change(0, step); break;
    case Qt::Key_Escape: ClearSelection(); break;
    default: return false;
  }
  event->accept();
  return true;
}

void TfrDesignerForm::keyPressEvent(QKeyEvent* event) {
  // The form and the canvas share DesignKey, so the keys work whichever of them has the focus.
  // Keys it does not take go on to the base class.
  if (!DesignKey(event)) TNVSavePosForm::keyPressEvent(event);
}

void TfrDesignPage::keyPressEvent(QKeyEvent* event) {
  if (!form_.DesignKey(event)) QWidget::keyPressEvent(event);
}

void TfrDesignerForm::closeEvent(QCloseEvent* event) {
  if (!MayDropChanges()) {
    // An ignored close event keeps the window open, with the report and its history as they were.
    event->ignore();
    return;
  }
  // After No the report stays changed (Modified), for the caller to see.
  TNVSavePosForm::closeEvent(event);
}

}  // namespace zorv::report
