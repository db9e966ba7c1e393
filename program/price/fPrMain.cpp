/*
 * Runs the window that shows one of five blocks of goods in a grid, lets the user filter, search,
 * sort and mark rows, and feeds them to label forms. block_ picks the working table through
 * CurrentTable; columns, filter conditions and the report's price expression follow from it.
 * OpenPriceTables detaches the grids, closes the tables, lays out the columns, then opens and
 * attaches again, and rebuilds go through it too. Scans move a table's engine directly, and
 * GoToRecNo then brings dataset and grid to a record. marks_, a list of record numbers, serves the
 * grid, the marked filter and the document import.
 */
#include "program/price/fPrMain.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QScreen>
#include <QStyle>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/qttext.h"
#include "platform/base/text.h"
#include "platform/report/designer.h"
#include "platform/report/errorlist.h"
#include "platform/report/preview.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/keys.h"
#include "platform/xbase/literal.h"
#include "program/price/PriceText.h"
#include "program/price/fPrBase.h"
#include "program/price/fPrDoc.h"
#include "program/price/fPrLCFG.h"

namespace zorv::price {

using base::toQString;

namespace {
// The height CollapseGrid leaves to the main grid, and the width RestoreGrid allows it beside the
// kit's contents, both in pixels.
constexpr int kCollapsedHeight = 22, kKitGridWidth = 268;
// Prices as the shell's grids show a table's two-decimal number fields: "1662.50".
constexpr const char* kPriceDisplayFormat = "0.00";
// The splash's layout: the caption 5 pixels off the picture's top, the gauge at 40, the step bar at
// 57 under the gauge or at 50 under the caption.
constexpr int kSplashWidth = 360, kSplashHeight = 80, kMargin = 8, kPictureTop = 12, kPictureSize = 24;
// With the picture's top at 12, the caption starts at 12 - 5 = 7 when the gauge shows and at 12 +
// 5 = 17 when it does not. At 20 pixels high it ends at 27 or 37, above the gauge at 40 or the
// step bar at 50.
constexpr int kCaptionShift = 5, kCaptionHeight = 20, kGaugeTop = 40, kBarHeight = 14;
// The gauge covers 40 to 54, so a step bar at 57 clears it and ends at 67, inside the splash's 80
// pixels. A change to one height has to be carried through the others.
constexpr int kStepsUnderGauge = 57, kStepsUnderCaption = 50, kStepsHeight = 10;
const char* const kBlockNames[] = {"Ном.спр.", "Спр.партий", "Прайс ТЗ", "Доп.прайс", "Комплекты"};

// A speed button: a short caption of our own, the system's text as its hint.
QToolButton* Button(QWidget* parent, const char* name, const char* hint, const char* text = nullptr) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setToolTip(toQString(W(hint)));
  // With no caption given the hint serves as the button's text too, as for bt_Find and
  // bt_UserFilter.
  b->setText(toQString(W(text ? text : hint)));
  return b;
}

QLabel* Label(QWidget* parent, const char* name, const char* text = "") {
  auto* l = new QLabel(toQString(W(text)), parent);
  l->setObjectName(name);
  return l;
}

// TextSearch strips quotes from both the typed text and the field, so goods stored as Сок "Сад"
// are found by typing сок сад: after UpperTrim both sides read СОК САД.
std::string NoDoubleQuotes(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
  return text;
}

std::string UpperTrim(const std::string& text) { return base::upper1251(base::trimmed(text)); }

// Empty reports are not printed: a label form without a row to print (a filter that leaves none,
// tables another workplace holds) prepares blank pages only.
bool AnythingPrepared(const report::TfrPreparedPages& pages) {
  // One page with an object on it settles the answer, and zero prepared pages give false, so
  // PrintForm opens no preview.
  for (int i = 0; i < pages.Count(); ++i)
    if (!pages.LoadObjects(i).empty()) return true;
  return false;
}

// The label report's preview starts at page width: the page fills the view's width, and keeps it
// filled as the window's size changes, until the user zooms by hand.
class PageWidthZoom : public QObject {
public:
  // The preview is the QObject parent and deletes this helper, so PrintForm creates it with new
  // and keeps no pointer. It also means the helper cannot outlive the preview it refers to.
  explicit PageWidthZoom(report::TfrPreviewForm& preview) : QObject(&preview), preview_(preview) {
    scroll_ = preview.findChild<QScrollArea*>("ScrollBox");
    // Without a scroll box no filter is installed, so eventFilter is not reached from there and
    // Fit does not touch the null pointer.
    if (scroll_) scroll_->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // fit_ goes from true to false once and is not set back: after a zoom by hand, later resizes
    // leave the user's scale alone.
    if (!fit_ || watched != scroll_ || event->type() != QEvent::Resize) return false;
    // A scale other than the one fitted last was chosen by hand (keys, the zoom menu, the wheel).
    if (fitted_ && preview_.Zoom() != fittedZoom_) fit_ = false;
    else Fit();
    // The event is watched, not consumed: the scroll area still has to handle its own resize.
    return false;
  }

private:
  void Fit() {
    // A resize can arrive while there is no page to measure; fitted_ then stays false and the next
    // resize tries again.
    if (preview_.PageCount() == 0) return;
    const double width = preview_.Report().PreparedPages.Page(preview_.CurrentPage()).Width;
    if (width <= 0) return;
    // The page view keeps 20 pixels around the page; a page as wide as the view is taller than it,
    // so the vertical scroll bar takes its room too.
    const int room = scroll_->width() - 2 * scroll_->frameWidth() - scroll_->verticalScrollBar()->sizeHint().width() - 20;
    preview_.SetZoom(room / width);
    // Read back from the preview instead of keeping the quotient, because eventFilter compares
    // this with what Zoom() reports later; a difference between the two would look like a zoom by
    // hand.
    fittedZoom_ = preview_.Zoom();
    fitted_ = true;
  }

  report::TfrPreviewForm& preview_;
  QScrollArea* scroll_ = nullptr;
  bool fit_ = true;
  // False until the first Fit, so that the scale the preview opened with is not mistaken for one
  // the user chose.
  bool fitted_ = false;
  double fittedZoom_ = 0;
};
}  // namespace

// ---- Progress splash ----------------------------------------------------------------------------

TfrmProgressSplash::TfrmProgressSplash(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("TfrmProgressSplash");
  // Lets the splash take the keyboard focus, without which keyPressEvent would get no keys.
  setFocusPolicy(Qt::StrongFocus);
  setFixedSize(kSplashWidth, kSplashHeight);
  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::Box);
  frame->setGeometry(rect());
  Picture = new QLabel(this);
  Picture->setObjectName("Picture");
  Picture->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(kPictureSize, kPictureSize));
  Picture->setGeometry(kMargin, kPictureTop, kPictureSize, kPictureSize);
  Caption = new QLabel(this);
  Caption->setObjectName("Caption");
  Gauge = new QProgressBar(this);
  Gauge->setObjectName("Gauge");
  Gauge->setGeometry(kMargin, kGaugeTop, kSplashWidth - 2 * kMargin, kBarHeight);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setTextVisible(false);
  // Both bars are hidden explicitly, because a child that was not would appear together with the
  // splash on show(). ShowProgress and StartSteps bring them out when they are wanted.
  Gauge->hide();
  ProgressBar->hide();
}

// Calls are not counted: a second ShowProgress just replaces the caption and the layout, and the
// first HideProgress ends the busy state for both. Methods that call each other, such as
// bt_FilterClick and ApplyMarkedFilter, each make their own pair of calls.
void TfrmProgressSplash::ShowProgress(const std::string& caption, bool withGauge) {
  if (OnBusy) OnBusy(true);
  Caption->setText(toQString(caption));
  Gauge->setVisible(withGauge);
  // With the gauge the caption rises above the picture's top to leave it room; the step bar goes
  // under the gauge, else under the caption.
  const int left = kMargin + kPictureSize + kMargin;
  Caption->setGeometry(left, kPictureTop + (withGauge ? -kCaptionShift : kCaptionShift), kSplashWidth - left - kMargin, kCaptionHeight);
  ProgressBar->setGeometry(kMargin, withGauge ? kStepsUnderGauge : kStepsUnderCaption, kSplashWidth - 2 * kMargin, kStepsHeight);
  // The splash is centred over the owner's top-level window when that is visible, else on the free
  // area of the screen, as happens while the window is still being opened.
  const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
  const QRect area = over && over->isVisible() ? over->frameGeometry()
                                               : (screen() ? screen()->availableGeometry() : QRect(0, 0, kSplashWidth, kSplashHeight));
  // rect().center() is (179, 39) for a splash of 360 by 80, so over an area centred at (960, 540)
  // its corner goes to (781, 501).
  move(area.center() - rect().center());
  show();
  // The work that follows runs on this same thread, so the splash has to be painted now or it
  // would stay blank until the work is over.
  ProcessMessages();
}

// A key with Shift, Alt or Ctrl goes to the gauge as its key code and no further.
void TfrmProgressSplash::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier)) {
    // QProgressBar ignores a value outside its range, so the key code is clamped to the nearest
    // end instead of being lost.
    Gauge->setValue(std::clamp(ui::qtKeyToVk(event->key()), Gauge->minimum(), Gauge->maximum()));
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TfrmProgressSplash::hideEvent(QHideEvent* event) {
  Gauge->hide();
  QWidget::hideEvent(event);
}

void TfrmProgressSplash::HideProgress() {
  if (isVisible()) hide();
  // Lets the windows repaint the place the splash covered while the buttons are still disabled;
  // they are enabled after that.
  ProcessMessages();
  if (OnBusy) OnBusy(false);
}

void TfrmProgressSplash::StartSteps(int count) {
  // While the bar is on screen a nested operation's call is ignored, so the outer count and the
  // steps made so far stand.
  if (ProgressBar->isVisible()) return;
  ProgressBar->setRange(0, count);
  ProgressBar->setValue(0);
  ProgressBar->show();
}
// A step beyond the count changes nothing, since QProgressBar refuses a value above its maximum.
void TfrmProgressSplash::NextStep() { ProgressBar->setValue(ProgressBar->value() + 1); }
void TfrmProgressSplash::EndSteps() { ProgressBar->hide(); }
void TfrmProgressSplash::SetGauge(int maximum, int position) {
  // A maximum of 0 is raised to 1, because QProgressBar treats the range 0 to 0 as "busy" and
  // shows an endless animation. SetGauge(0, 0) gives 0 of 1, and SetGauge(200, 250) gives 200 of
  // 200.
  Gauge->setRange(0, std::max(1, maximum));
  Gauge->setValue(std::min(position, std::max(1, maximum)));
}
// User input is held back, not thrown away: a click or key made during a long operation cannot
// start another one in the middle of it, and is delivered when the normal event loop runs again.
void TfrmProgressSplash::ProcessMessages() { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// ---- The window -----------------------------------------------------------------------------------

std::function<std::optional<std::string>(const std::string&, const std::string&)> TPR_MAIN::InputHook;

// value is both the text offered first and the result, and is written only when true is returned.
// A hook that returns nothing for a question lets the dialog ask it as usual.
bool TPR_MAIN::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  if (InputHook)
    if (auto answer = InputHook(caption, prompt)) {
      value = *answer;
      return true;
    }
  QInputDialog dialog;
  dialog.setWindowTitle(toQString(caption));
  dialog.setLabelText(toQString(prompt));
  dialog.setTextValue(toQString(value));
  if (ui::runModal(dialog) != ui::mrOk && dialog.result() != QDialog::Accepted) return false;
  value = base::fromQString(dialog.textValue());
  return true;
}

// The splash is a child of the window and is also held by splashOwner_. The member goes first,
// before the QWidget base deletes its children, and a deleted child takes itself off its parent's
// list, so it is not deleted twice.
TPR_MAIN::TPR_MAIN(std::string folder, std::string enterpriseDb, QWidget* parent)
    : QWidget(parent), splashOwner_(std::make_unique<TfrmProgressSplash>(this)), splash_(splashOwner_.get()) {
  setObjectName("PR_MAIN");
  setWindowTitle(toQString(W("Печать ценников")));
  // The data module is built on the settings and the splash, so these two must exist before it.
  settings_ = std::make_unique<TPriceSettings>(std::move(folder), std::move(enterpriseDb));
  dm_ = std::make_unique<TPriceData>(*settings_, *splash_);
  BuildWidgets();
  // Set after BuildWidgets, since the callback needs the widgets. Disabling the tool bar disables
  // the buttons on it; bt_Filter lies outside the bar and is switched separately.
  splash_->OnBusy = [this](bool busy) {
    ToolBar_Left->setEnabled(!busy);
    bt_Filter->setEnabled(!busy);
  };
  report_.OwnerForm = this;
  // A form refers to a data set by name, and the name is matched without regard to case. Null
  // tells the report that the window has no such set.
  report_.OwnerDataSets = [this](std::string_view name) -> report::TfrDataSet* {
    for (auto& s : reportSets_)
      if (base::equalNoCase1251(s->Name, name)) return s.get();
    return nullptr;
  };
  // The block is handed over as a function, not as a value, so the data sets see the block shown
  // at the time of the run and need not be made anew when it changes.
  reportSets_ = MakeReportDataSets(*dm_, [this] { return block_; }, &warned_);
}

TPR_MAIN::~TPR_MAIN() {
  // OnDestroy is called first, while the settings and the tables are still there for its receiver.
  if (OnDestroy) OnDestroy(*this);
  // The library was registered in FormShow, so a window destroyed without having been shown has
  // none to take back.
  if (functions_) report::frUnRegisterFunctionLibrary(functions_.get());
  dm_->CloseAll();
}

// Creates every widget, menu and connection once. What depends on the block or the settings, such
// as columns, captions, enabled states and the form and filter menus, is set later by
// OpenPriceTables and BuildMenus.
void TPR_MAIN::BuildWidgets() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  auto* top = new QVBoxLayout;
  auto* body = new QHBoxLayout;
  ToolBar_Left = new QToolBar(this);
  ToolBar_Left->setObjectName("ToolBar_Left");
  ToolBar_Left->setOrientation(Qt::Vertical);
  bt_Design = Button(this, "bt_Design", "Дизайн печатных форм", "Дизайн");
  bt_Print = Button(this, "bt_Print", "Печать форм", "Печать");
  bt_Select = Button(this, "bt_Select", "Выделение произвольных записей для фильтрации", "Выделение");
  bt_Sort = Button(this, "bt_Sort", "Сортировка данных", "Сортировка");
  bt_ReadFromDoc = Button(this, "bt_ReadFromDoc",
                          "Обновление данных из ЗОРВа\r\nдля позиций из выбранного документа\r\nприхода или расхода",
                          "Из документа");
  bt_ReRead = Button(this, "bt_ReRead", "Обновление данных из ЗОРВа\r\nдля всех позиций одновременно", "Обновление");
  bt_ReIndex = Button(this, "bt_ReIndex", "Индексация данных", "Индексация");
  bt_Setup = Button(this, "bt_Setup", "Настройка программы", "Настройка");
  bt_Exit = Button(this, "bt_Exit", "Выход из программы", "Выход");
  // The design, print and user filter menus stay empty here and are filled by BuildMenus from the
  // settings; the other three get their fixed items further down.
  pmn_Design = new QMenu(this);
  pmn_Print = new QMenu(this);
  pmn_Selection = new QMenu(this);
  pmn_Sort_Sclad = new QMenu(this);
  pmn_Find = new QMenu(this);
  pmn_Filter = new QMenu(this);
  std::pair<QToolButton*, QMenu*> menus[] = {{bt_Design, pmn_Design}, {bt_Print, pmn_Print}, {bt_Select, pmn_Selection},
                                             {bt_Sort, pmn_Sort_Sclad}};
  for (auto& [b, m] : menus) {
    b->setMenu(m);
    // These buttons have no action of their own, so one click opens the menu. The default mode of
    // QToolButton would open it only after the button is held down.
    b->setPopupMode(QToolButton::InstantPopup);
  }
  for (QToolButton* b : {bt_Design, bt_Print, bt_Select, bt_Sort, bt_ReadFromDoc, bt_ReRead, bt_ReIndex, bt_Setup, bt_Exit})
    ToolBar_Left->addWidget(b);

  lbl_Grup = Label(this, "lbl_Grup", "Группа");
  cmb_Grup = new QComboBox(this);
  cmb_Grup->setObjectName("cmb_Grup");
  edt_Grup = new QLineEdit(this);
  edt_Grup->setObjectName("edt_Grup");
  edt_Grup->setReadOnly(true);
  lbl_NNum = Label(this, "lbl_NNum", "Ном. номер");
  edt_NNum = new QLineEdit(this);
  edt_NNum->setObjectName("edt_NNum");
  edt_NNum->setMaxLength(13);
  lbl_Part = Label(this, "lbl_Part", "Партия");
  edt_Part = new QLineEdit(this);
  edt_Part->setObjectName("edt_Part");
  edt_Part->setMaxLength(5);
  lbl_Dop = Label(this, "lbl_Dop");
  lcb_Mag = new QComboBox(this);
  lcb_Mag->setObjectName("lcb_Mag");
  // Editable, so a code that is not in the list can be typed; bt_FilterClick reads the text and
  // not the chosen item.
  lcb_Mag->setEditable(true);
  bt_Go = Button(this, "bt_Go", "Перейти к выбранной группе", "Перейти");
  bt_Filter = Button(this, "bt_Filter", "Установить фильтр", "Фильтр");
  bt_SetMyFilter = Button(this, "bt_SetMyFilter", "Установить выборочный фильтр (Shift+F6)", "Выборочный");
  bt_ClearFilter = Button(this, "bt_ClearFilter", "Сбросить фильтр (Ctrl+F6)", "Сбросить");
  bt_Edit = Button(this, "bt_Edit", "Включить режим редактирования БД", "Правка");
  bt_Edit->setCheckable(true);
  bt_BaseEdit = Button(this, "bt_BaseEdit", "Перейти в режим редактирования БД", "Редактор");
  bt_SeekName = Button(this, "bt_SeekName", "Режим поиска по наименованию товара", "Наим.");
  bt_SeekAdd = Button(this, "bt_SeekAdd", "Режим поиска по дополнительному полю", "Доп. поле");
  bt_SeekName->setCheckable(true);
  bt_SeekAdd->setCheckable(true);
  // Auto-exclusive buttons with the same parent switch each other off, so exactly one search field
  // is chosen. bt_Edit has the same parent and is checkable, but stays independent because it is
  // not auto-exclusive.
  bt_SeekName->setAutoExclusive(true);
  bt_SeekAdd->setAutoExclusive(true);
  bt_SeekName->setChecked(true);
  bt_Find = Button(this, "bt_Find", "Поиск");
  bt_Find->setMenu(pmn_Find);
  bt_Find->setPopupMode(QToolButton::InstantPopup);
  bt_UserFilter = Button(this, "bt_UserFilter", "Фильтры");
  bt_UserFilter->setMenu(pmn_Filter);
  bt_UserFilter->setPopupMode(QToolButton::InstantPopup);
  txt_FindNNum = Label(this, "txt_FindNNum");
  txt_FindNNum->hide();
  // Two rows: what the filter takes, then the window's modes and searches. Nothing in them is
  // narrower than its caption, so a window of about a thousand pixels shows every caption whole.
  auto* filterRow = new QHBoxLayout;
  auto* modeRow = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{lbl_Grup, cmb_Grup, edt_Grup, lbl_NNum, edt_NNum, lbl_Part, edt_Part,
                                                    lbl_Dop, lcb_Mag, bt_Go, bt_Filter, bt_SetMyFilter, bt_ClearFilter})
    filterRow->addWidget(w);
  filterRow->addStretch();
  for (QWidget* w : std::initializer_list<QWidget*>{bt_Edit, bt_BaseEdit, bt_SeekName, bt_SeekAdd, bt_Find,
                                                    bt_UserFilter, txt_FindNNum})
    modeRow->addWidget(w);
  modeRow->addStretch();
  for (QWidget* w : std::initializer_list<QWidget*>{lbl_Grup, lbl_NNum, lbl_Part, lbl_Dop, bt_Go, bt_Filter, bt_SetMyFilter,
                                                    bt_ClearFilter, bt_Edit, bt_BaseEdit, bt_SeekName, bt_SeekAdd, bt_Find,
                                                    bt_UserFilter})
    w->setSizePolicy(QSizePolicy::Minimum, w->sizePolicy().verticalPolicy());
  // The narrowest widths are measured in the window's font as a row of zeros plus 16 pixels: 13
  // zeros for the number and 5 for the batch, the same counts as the fields' length limits.
  const QFontMetrics metrics(font());
  edt_Grup->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("00000")) + 16);
  edt_NNum->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("0000000000000")) + 16);
  edt_Part->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("00000")) + 16);
  cmb_Grup->setMinimumContentsLength(12);
  lcb_Mag->setMinimumContentsLength(8);
  top->addLayout(filterRow);
  top->addLayout(modeRow);

  DBGrid = new QTableView(this);
  DBGrid->setObjectName("DBGrid");
  DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridModel = new TPriceGridModel(this);
  // The model asks by record number, so marks survive sorting and reloading and no row positions
  // need to be kept in step.
  gridModel->SetMarkTest([this](uint32_t r) { return IsMarked(r); });
  DBGrid->setModel(gridModel);
  DBGrid->installEventFilter(this);
  DBGrid_MKITM = new QTableView(this);
  DBGrid_MKITM->setObjectName("DBGrid_MKITM");
  kitModel = new TPriceGridModel(this);
  DBGrid_MKITM->setModel(kitModel);
  DBGrid_MKITM->hide();
  // The selection model is created by setModel, so this connection has to come after it. Moving
  // the current row takes the dataset to the same record; a row without a record number, or a
  // table not active, is passed over.
  connect(DBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
    if (uint32_t r = gridModel->RecNoOfRow(current.row()); r && gridModel->Table() && gridModel->Table()->Active())
      gridModel->Table()->GotoBookmark(data::IntBookmark(r));
  });
  // In edit mode a double click opens the cell's editor, so it marks a row only outside that mode.
  connect(DBGrid, &QTableView::doubleClicked, this, [this] {
    if (!bt_Edit->isChecked()) ToggleMark();
  });
  ToolBar_Left->setParent(this);
  body->addWidget(ToolBar_Left);
  // The grid's own column: collapsed, it is a strip at the top of its place and the room under it
  // stays empty, so the panels, the tool bar and the status line keep where they are.
  auto* gridColumn = new QVBoxLayout;
  gridColumn->addWidget(DBGrid, 1);
  gridColumn->addStretch(0);
  body->addLayout(gridColumn, 1);
  body->addWidget(DBGrid_MKITM, 1);

  auto* status = new QHBoxLayout;
  txt_RecInFilter = Label(this, "txt_RecInFilter");
  txt_Block = Label(this, "txt_Block");
  txt_Path = Label(this, "txt_Path");
  txt_Cena = Label(this, "txt_Cena");
  txt_Sclad = Label(this, "txt_Sclad");
  txt_RecInMyFilter = Label(this, "txt_RecInMyFilter");
  for (QLabel* l : {txt_RecInFilter, txt_Block, txt_Path, txt_Cena, txt_Sclad, txt_RecInMyFilter}) status->addWidget(l);
  root->addLayout(top);
  root->addLayout(body, 1);
  root->addLayout(status);

  // Menus of fixed items.
  struct MarkItem {
    const char* text;
    bool mark;
    GroupMark how;
  } groupItems[] = {{"Пометить всю текущую группу", true, GroupMark::WholeGroup},
                    {"Пометить группу с самого начала", true, GroupMark::FromStart},
                    {"Пометить группу до конца", true, GroupMark::ToEnd},
                    {"Убрать выделение со всей группы", false, GroupMark::WholeGroup},
                    {"Убрать выделение группы с начала", false, GroupMark::FromStart},
                    {"Убрать выделение группы до конца", false, GroupMark::ToEnd}};
  for (const MarkItem& m : groupItems) {
    QAction* a = pmn_Selection->addAction(toQString(W(m.text)));
    // OpenPriceTables finds the group commands by this property and switches them off for kits,
    // whose rows are not shown by group.
    a->setProperty("groupItem", true);
    // m is captured by value: groupItems is local to this method and is gone when the menu is
    // used.
    connect(a, &QAction::triggered, this, [this, m] { MarkGroup(m.mark, m.how); });
  }
  pmn_Selection->addSeparator();
  connect(pmn_Selection->addAction(toQString(W("Пометить все видимые записи"))), &QAction::triggered, this,
          [this] { MarkAllVisible(true); });
  QAction* unmarkAll = pmn_Selection->addAction(toQString(W("Убрать выделение со всех видимых записей")));
  unmarkAll->setObjectName("UnmarkAll");
  connect(unmarkAll, &QAction::triggered, this, [this] { MarkAllVisible(false); });
  // Offered only while there is something to unmark.
  connect(pmn_Selection, &QMenu::aboutToShow, this, [this, unmarkAll] { unmarkAll->setEnabled(!marks_.empty()); });
  // The two sort orders must stay the first items, with the MAIN one in front, and the separator
  // right after them: SortBy and OpenPriceTables walk the actions up to the separator and take the
  // front one for MAIN.
  QAction* byMain = pmn_Sort_Sclad->addAction(toQString(W("Группа - Ном.номер - [Код партии] ")));
  QAction* byName = pmn_Sort_Sclad->addAction(toQString(W("Группа - Наименование / Код партии (Склад.парт)")));
  byMain->setCheckable(true);
  byName->setCheckable(true);
  connect(byMain, &QAction::triggered, this, [this] { SortBy("MAIN"); });
  connect(byName, &QAction::triggered, this, [this] { SortBy("NAME"); });
  pmn_Sort_Sclad->addSeparator();
  connect(pmn_Sort_Sclad->addAction(toQString(W("Инвертировать порядок сортировки"))), &QAction::triggered, this,
          [this] { InvertSort(); });
  connect(pmn_Find->addAction(toQString(W("Искать с самого начала (F7)"))), &QAction::triggered, this,
          [this] { TextSearch(SearchFrom::Start); });
  connect(pmn_Find->addAction(toQString(W("Искать с текущей позиции (Ctrl+F7)"))), &QAction::triggered, this,
          [this] { TextSearch(SearchFrom::Current); });
  connect(pmn_Find->addAction(toQString(W("Продолжить поиск (Shift+F7)"))), &QAction::triggered, this,
          [this] { TextSearch(SearchFrom::Continue); });
  std::pair<QKeySequence, std::function<void()>> keys[] = {
      {QKeySequence(Qt::SHIFT | Qt::Key_F6), [this] { ApplyMarkedFilter(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_F6), [this] { bt_ClearFilterClick(); }},
      {QKeySequence(Qt::Key_F7), [this] { TextSearch(SearchFrom::Start); }},
      {QKeySequence(Qt::CTRL | Qt::Key_F7), [this] { TextSearch(SearchFrom::Current); }},
      {QKeySequence(Qt::SHIFT | Qt::Key_F7), [this] { TextSearch(SearchFrom::Continue); }}};
  for (auto& [seq, run] : keys) {
    auto* s = new QShortcut(seq, this);
    // The keys work while the focus is in this window or in one of its children, so other windows
    // of the same program can give F6 and F7 meanings of their own.
    s->setContext(Qt::WidgetWithChildrenShortcut);
    connect(s, &QShortcut::activated, this, run);
  }
  connect(bt_Filter, &QToolButton::clicked, this, [this] { bt_FilterClick(); });
  connect(bt_ClearFilter, &QToolButton::clicked, this, [this] { bt_ClearFilterClick(); });
  connect(bt_SetMyFilter, &QToolButton::clicked, this, [this] { ApplyMarkedFilter(); });
  connect(bt_Go, &QToolButton::clicked, this, [this] { bt_GoClick(); });
  connect(bt_ReRead, &QToolButton::clicked, this, [this] { bt_ReReadClick(); });
  connect(bt_ReIndex, &QToolButton::clicked, this, [this] { bt_ReIndexClick(); });
  connect(bt_ReadFromDoc, &QToolButton::clicked, this, [this] { bt_ReadFromDocClick(); });
  connect(bt_Setup, &QToolButton::clicked, this, [this] { bt_SetupClick(); });
  connect(bt_BaseEdit, &QToolButton::clicked, this, [this] { bt_BaseEditClick(); });
  // A label has no click signal, and an edit has none for a double click, so these widgets are
  // watched through eventFilter.
  txt_Sclad->installEventFilter(this);
  edt_NNum->installEventFilter(this);
  edt_Part->installEventFilter(this);
  bt_Close = new QPushButton(toQString(W("Закрыть")), this);
  bt_Close->setObjectName("bt_Close");
  status->addWidget(bt_Close);
  connect(bt_Close, &QPushButton::clicked, this, [this] { CloseWindow(); });
  connect(bt_Exit, &QToolButton::clicked, this, [this] { CloseWindow(); });
  connect(bt_Edit, &QToolButton::toggled, this, [this](bool on) { SetEditMode(on); });
  for (TPriceGridModel* m : {gridModel, kitModel})
    m->OnEditRefused = [](const data::Field& field, const std::exception& why) { ErrorBox(RefusedValueText(field, why)); };
  // activated comes from the user's choice and not from setCurrentIndex, so resetting the list in
  // code leaves edt_Grup as it is. The item's data is the group's code, its text the group's name.
  connect(cmb_Grup, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
    edt_Grup->setText(cmb_Grup->itemData(index).toString());
  });
}

// Reading mode selects whole rows and leaves the keyboard to marking and number search; edit mode
// selects cells and starts an editor on any key. The contents grid takes edits only in the kits
// block.
void TPR_MAIN::SetEditMode(bool on) {
  const auto triggers = on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                           : QAbstractItemView::NoEditTriggers;
  const auto selection = on ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows;
  gridModel->SetEditable(on);
  // block_ is read here, so OpenPriceTables calls this method again after a change of block.
  kitModel->SetEditable(on && block_ == bkKits);
  for (QTableView* grid : {DBGrid, DBGrid_MKITM}) {
    grid->setEditTriggers(grid == DBGrid || block_ == bkKits ? triggers : QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(selection);
  }
}

void TPR_MAIN::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt sends a show event also when a window comes back after being minimised or hidden; without
  // the flag the tables would be reopened and the marks lost each time.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

// The data module's tables that label forms must not use: the designer offers a band only the
// dictionary's data sources, and a loaded form brings its own dictionary, so they are taken out
// at the start and after every load.
void TPR_MAIN::DisableDictionaryNames() {
  static const char* const kDisabled[] = {"DM.B_MDOC", "DM.B_MDOCM", "DM.B_MSCLAD", "DM.B_MOVES", "DM.B_M_PRICE", "DM.B_MAG",
                                          "DM.B_MAG_SEK", "DM.B_MLABEL", "DM.B_SPR_PART", "DM.MAG", "DM.GRUP", "DM.SCLAD",
                                          "DM.RPRICE", "DM.", "DM.tbLabelPro", "DM.tmpTB"};
  for (const char* name : kDisabled) report_.Dictionary.RemoveBandDataSource(name);
}

void TPR_MAIN::FormShow() {
  DisableDictionaryNames();
  // Registered once, since the library is kept for the life of the window and taken back in the
  // destructor.
  if (!functions_) {
    functions_ = std::make_shared<TPriceFunctions>(*dm_);
    report::frRegisterFunctionLibrary(functions_);
  }
  // With neither an enterprise database nor the autonomous mode the tables stay closed. The
  // commands that work on the shown table test IsOpen and do nothing then.
  if (!settings_->EnterpriseDb().empty() || settings_->ReadBool("Autonom")) OpenPriceTables();
  txt_Cena->setText(toQString(settings_->PriceColumn()));
  BuildMenus();
  UpdateButtons();
}

TApTable& TPR_MAIN::CurrentTable() {
  // The table is returned whether it is open or not, so callers test IsOpen before using it. The
  // nomenclature block takes the default branch.
  switch (block_) {
    case bkBatches: return dm_->SPR_PART;
    case bkHallPrice: return dm_->M_PRICE;
    case bkExtraPrice: return dm_->RPRICE_M;
    case bkKits: return dm_->MKIT;
    default: return dm_->BASES;
  }
}

void TPR_MAIN::SetColumn(int index, const std::string& field, const std::string& caption, int width, bool visible) {
  // The whole entry is replaced, so a display format set earlier is lost: formats have to be set
  // after this call. The index must be one of the slots OpenPriceTables has laid out.
  GridColumn& c = gridModel->Columns()[size_t(index)];
  c = {field, caption, width, visible};
}

void TPR_MAIN::ApplyColumns() {
  // The model is reloaded first, so that the view has a section for each column before sections
  // are hidden and sized.
  gridModel->Reload();
  for (size_t i = 0; i < gridModel->Columns().size(); ++i) {
    DBGrid->setColumnHidden(int(i), !gridModel->Columns()[i].visible);
    // The width the block gives the column, and never less than its caption.
    DBGrid->setColumnWidth(int(i), std::max(gridModel->Columns()[i].width, DBGrid->horizontalHeader()->sectionSizeHint(int(i))));
  }
}

// Rebuilds the window for the block in the settings. Early returns leave the grids without a table
// but still apply the columns, so the window shows an empty grid with proper captions and says in
// txt_Path what is wrong, or a box has said it.
void TPR_MAIN::OpenPriceTables() {
  block_ = settings_->ReadBlock();
  const std::string price = settings_->PriceColumn();
  UpdateButtons();
  marks_.clear();
  edt_Part->clear();
  // Both models must let go before CloseAll, or they would go on reading tables that are closed.
  gridModel->SetTable(nullptr);
  kitModel->SetTable(nullptr);
  dm_->CloseAll();
  txt_Sclad->setText(toQString(W("Не выбран склад...")));
  auto& cols = gridModel->Columns();
  // Ten fixed slots that other code addresses by number: 4 is the goods number, 5 the batch, 6 the
  // name, 7 the price, 8 the quantity and 9 the extra field. Slots are hidden, not removed, so the
  // numbers hold in every block.
  cols.assign(10, GridColumn{});
  SetColumn(0, "", "", 24, true);
  SetColumn(1, "", "", 60, true);
  SetColumn(2, "GRUP", W("Группа"), 60, true);
  SetColumn(3, "NAME_GRUP", W("Наименование группы"), 120, true);
  SetColumn(4, "NNUM", W("Ном. номер"), 111, true);
  SetColumn(5, "PARTIA", W("Партия"), 60, true);
  SetColumn(6, "NAME", W("Наименование"), 200, true);
  SetColumn(7, price, W("Цена"), 80, true);
  // Set after SetColumn, which puts the format back to its default.
  cols[7].displayFormat = kPriceDisplayFormat;
  SetColumn(8, "", W("Кол-во"), 70, true);
  SetColumn(9, "", "", 100, false);
  const bool kits = block_ == bkKits;
  for (QWidget* w : std::initializer_list<QWidget*>{cmb_Grup, lbl_Grup, edt_Grup, bt_Go}) w->setEnabled(!kits);
  for (QAction* a : pmn_Selection->actions())
    if (a->property("groupItem").toBool()) a->setEnabled(!kits);
  lbl_NNum->setText(toQString(W(kits ? "Комплект" : "Ном. номер")));
  // The previous block may have disabled these, so they are first enabled again and then switched
  // off as the new block needs.
  for (QWidget* w : std::initializer_list<QWidget*>{edt_Part, lbl_Part, lcb_Mag, lbl_Dop}) w->setEnabled(true);
  DBGrid_MKITM->hide();
  lcb_Mag->clear();
  switch (block_) {
    case bkNomenclature:
      cols[1].visible = false;
      cols[5].visible = false;
      break;
    case bkBatches:
      cols[1].visible = false;
      // The batch table keeps the batch under CODE and the goods' name under NAME_TOVAR, so the
      // same slots get other field names. SearchField relies on this for slot 6.
      cols[5].field = "CODE";
      cols[6].field = "NAME_TOVAR";
      cols[8].field = "KOL_TEK";
      break;
    case bkHallPrice:
      cols[1] = {"CODE", W("Магазин"), 60, true};
      break;
    case bkExtraPrice:
      cols[1] = {"CODE", W("Прайс-лист"), 60, true};
      break;
    case bkKits:
      // The mark, the kit's number and its name remain. Their widths, 24 + 50 + 160 = 234 pixels,
      // fit in the 268 that RestoreGrid allows the grid in this block.
      for (int i : {1, 2, 3, 5, 7, 8, 9}) cols[size_t(i)].visible = false;
      cols[4] = {"CODE", W("№"), 50, true};
      cols[6].width = 160;
      break;
  }
  lbl_Dop->setText(toQString(block_ == bkHallPrice ? W("Магазин") : block_ == bkExtraPrice ? W("Доп. прайс-лист") : ""));
  if (block_ == bkNomenclature || kits)
    for (QWidget* w : std::initializer_list<QWidget*>{lcb_Mag, lbl_Dop, edt_Part, lbl_Part}) w->setEnabled(false);
  // Batches keep the batch field for the filter and lose only the list of shops.
  if (block_ == bkBatches) lcb_Mag->setEnabled(false), lbl_Dop->setEnabled(false);
  txt_Block->setText(toQString(W(kBlockNames[block_])));
  // Repeated for the new block, because the contents grid's editing depends on it; the state of
  // the bt_Edit button is kept.
  SetEditMode(bt_Edit->isChecked());
  SetupExtraColumn();
  ShowMainWarehouse();
  // Each workplace opens the shared working tables exclusively, and not while another one
  // refreshes or reindexes them: then one box says so and the window stays empty, rather than an
  // open failure per table.
  auto busy = [this] {
    txt_Path->setText(toQString(W("  Файлы баз данных в ") + base::withTrailingSeparator(settings_->DbFolderText()) +
                                W(" заняты другой рабочей станцией  ")));
    ApplyColumns();
    splash_->HideProgress();
  };
  TWorkLock lock(*dm_);
  if (!lock.held()) return busy();
  // A warning and no more: the tables are still opened, so the user can work with what they hold
  // or repeat the refresh.
  if (dm_->RefreshCutShort())
    WarningBox(W("Последнее обновление данных из ЗОРВа не было завершено.\n"
                 "Таблицы могут содержать не все изменения: повторите обновление."));
  if (!dm_->WorkFilesExist()) {
    // The folder as this system writes paths: the whole of it, with "/".
    txt_Path->setText(toQString(W("  Не найдены файлы баз данных в ") + base::withTrailingSeparator(settings_->DbFolderText()) + "  "));
    ApplyColumns();
    splash_->HideProgress();
    return;
  }
  // The tables are opened by the MAIN tag below, so the menu's tick goes back to the first order
  // whatever was chosen before.
  for (QAction* a : pmn_Sort_Sclad->actions()) {
    if (a->isSeparator()) break;
    a->setChecked(a == pmn_Sort_Sclad->actions().front());
  }
  if (!dm_->CloseAllUnlessInUseElsewhere()) return busy();
  // A refresh or reindex cut short left tables without indexes, and CP866 tables may hold indexes
  // of the earlier keys: they are built again first. When that fails (its box says so) none has
  // its index, and none is opened to fail once more each.
  if (dm_->IndexesMissing() && !dm_->Reindex()) {
    ApplyColumns();
    splash_->HideProgress();
    return;
  }
  for (TApTable* t : dm_->WorkTables()) dm_->OpenWorkTable("MAIN", *t, true);
  // Switched on after the last working table is open; bt_ClearFilterClick uses the same flag to
  // keep calculated fields out of the way while it sets a query.
  dm_->CalcFieldsOn = true;
  if (block_ == bkHallPrice || block_ == bkExtraPrice) {
    TApTable& list = block_ == bkHallPrice ? dm_->MAG : dm_->RPRICE;
    if (list.IsOpen())
      for (list.Engine().goTop(); !list.Engine().eof(); list.Engine().skip(1))
        lcb_Mag->addItem(toQString(base::trimmed(list.Text("CODE"))));
    // Adding the first item to an empty combo box makes it current, so the choice is taken back,
    // here and for the groups below.
    lcb_Mag->setCurrentIndex(-1);
  }
  cmb_Grup->clear();
  // The name is shown and the code goes along as the item's data, from where edt_Grup and
  // bt_GoClick take it.
  if (dm_->GRUP.IsOpen())
    for (dm_->GRUP.Engine().goTop(); !dm_->GRUP.Engine().eof(); dm_->GRUP.Engine().skip(1))
      cmb_Grup->addItem(toQString(base::trimmed(dm_->GRUP.Text("NAME"))), toQString(dm_->GRUP.Text("CODE")));
  cmb_Grup->setCurrentIndex(-1);
  gridModel->SetTable(&CurrentTable());
  if (kits) {
    auto& kc = kitModel->Columns();
    kc = {{"", "", 0, false},
          {"GRUP", W("Группа"), 60, true},
          {"NAME_GRUP", W("Наименование группы"), 120, true},
          {"NNUM", W("Ном. номер"), 111, true},
          {"NAME", W("Наименование"), 200, true},
          {"KOL", W("Кол-во"), 70, true},
          {price, W("Цена"), 80, true, kPriceDisplayFormat}};
    kitModel->SetTable(&dm_->MKITM);
  }
  // Also does the first fill: it sets the starting query, which leaves out zero prices if the
  // settings say so, loads the grid and shows the counts.
  bt_ClearFilterClick();
  txt_Path->setText(toQString(settings_->ReadBool("Autonom") ? W("Автономная работа") : settings_->EnterpriseDb()));
  RestoreGrid();
  splash_->HideProgress();
}

namespace {
// The contents grid hidden while the grid is collapsed keeps its room, so nothing beside it moves.
void KeepRoomWhenHidden(QWidget* w, bool keep) {
  QSizePolicy policy = w->sizePolicy();
  policy.setRetainSizeWhenHidden(keep);
  w->setSizePolicy(policy);
}
}  // namespace

void TPR_MAIN::CollapseGrid() {
  DBGrid->setMaximumHeight(kCollapsedHeight);
  // Visibility is read before hide() below. In the blocks where the contents grid is not shown
  // this gives false, so no empty room is kept for it.
  KeepRoomWhenHidden(DBGrid_MKITM, DBGrid_MKITM->isVisible());
  DBGrid_MKITM->hide();
}

void TPR_MAIN::RestoreGrid() {
  DBGrid->setMaximumHeight(QWIDGETSIZE_MAX);
  KeepRoomWhenHidden(DBGrid_MKITM, false);
  // The kits block shares the width between two grids, so the main one is capped; in the other
  // blocks the cap is lifted and the grid takes the focus back for the keyboard.
  if (block_ == bkKits) {
    DBGrid->setMaximumWidth(kKitGridWidth);
    DBGrid_MKITM->show();
  } else {
    DBGrid->setMaximumWidth(QWIDGETSIZE_MAX);
    DBGrid->setFocus();
  }
}

// The block and the mode come from the settings, not from block_. BuildMenus calls this last,
// because a button whose menu is empty is disabled.
void TPR_MAIN::UpdateButtons() {
  const bool autonom = settings_->ReadBool("Autonom");
  const int block = settings_->ReadBlock();
  bt_ReadFromDoc->setEnabled(block <= bkHallPrice && !autonom);
  bt_BaseEdit->setEnabled(autonom);
  bt_ReRead->setEnabled(!autonom);
  bt_UserFilter->setEnabled(!pmn_Filter->isEmpty());
  bt_Design->setEnabled(!pmn_Design->isEmpty());
  bt_Print->setEnabled(!pmn_Print->isEmpty());
}

void TPR_MAIN::ShowMainWarehouse() {
  auto& cols = gridModel->Columns();
  // Called before the columns are laid out there is no quantity slot to set, so nothing is done.
  if (cols.size() < 10) return;
  if (block_ == bkBatches) {
    cols[8].field = "KOL_TEK";
    txt_Sclad->setText(toQString(W("Партионный учет")));
  } else if (!settings_->Sclad().empty()) {
    cols[8].field = "KOL_SHOW";
    txt_Sclad->setText(toQString(settings_->ReadString("ScladName")));
  } else {
    // Without a main warehouse there is no quantity to show: the column keeps its place and has no
    // field.
    cols[8].field.clear();
    txt_Sclad->setText(toQString(W("Не выбран основной склад")));
  }
}

// Sets the extra column and the search by it together: with no field in the settings, or in the
// kits block, the column is hidden, and the search goes back to the name, which releases
// bt_SeekAdd at the same time.
void TPR_MAIN::SetupExtraColumn() {
  auto& cols = gridModel->Columns();
  const std::string field = settings_->ReadString("DopField");
  const bool shown = block_ <= bkExtraPrice && !field.empty();
  if (cols.size() >= 10) cols[9] = {shown ? field : "", settings_->ReadString("DopName"), 100, shown};
  bt_SeekAdd->setEnabled(shown);
  if (!shown) bt_SeekName->setChecked(true);
}

void TPR_MAIN::BuildMenus() {
  pmn_Design->clear();
  pmn_Print->clear();
  pmn_Filter->clear();
  // The action keeps the form's slot number, not its place in the menu. If slot 1 is empty and
  // slot 2 is filled, the first menu item calls PrintForm(2).
  for (int n = 1; n <= kMaxForms; ++n) {
    std::string name = settings_->FormName(n);
    if (name.empty()) continue;
    // A name of a single dash stands for a separator and goes into both menus, so they keep the
    // same layout.
    if (name == "-") {
      pmn_Design->addSeparator();
      pmn_Print->addSeparator();
      continue;
    }
    connect(pmn_Design->addAction(toQString(name)), &QAction::triggered, this, [this, n] { DesignForm(n); });
    connect(pmn_Print->addAction(toQString(name)), &QAction::triggered, this, [this, n] { PrintForm(n); });
  }
  for (int n = 1; n <= kMaxFilters; ++n) {
    std::string name = settings_->FilterName(n);
    // Only the filters of the block in the settings are offered, and a separator too has to belong
    // to that block.
    if (name.empty() || settings_->FilterBlock(n) != settings_->ReadBlock()) continue;
    if (name == "-") pmn_Filter->addSeparator();
    else connect(pmn_Filter->addAction(toQString(name)), &QAction::triggered, this, [this, n] { UserFilter(n); });
  }
  UpdateButtons();
}

void TPR_MAIN::ShowCounts() {
  TApTable& t = CurrentTable();
  // The count is that of the query's records, not of the rows the grid has fetched so far. A
  // closed table leaves the label blank instead of showing 0.
  txt_RecInFilter->setText(t.IsOpen() ? QString::number(t.QueryCount()) : QString());
  txt_RecInMyFilter->setText(marks_.empty() ? QString() : QString::number(qulonglong(marks_.size())));
}

void TPR_MAIN::ReloadGrid() {
  ApplyColumns();
  // The model loads its rows in portions; the first one is fetched here so that the grid is not
  // left waiting for a scroll.
  if (gridModel->canFetchMore({})) gridModel->fetchMore({});
  if (kitModel->Table()) kitModel->Reload();
}

uint32_t TPR_MAIN::CurrentRecNo() {
  TApTable& t = CurrentTable();
  // 0 stands for "no record": GoToRecNo ignores it, and the methods that need a starting row stop
  // on it.
  if (!t.IsOpen() || !t.Active() || t.IsEmpty()) return 0;
  // The row the user sees as current; the dataset's own position after a scan of the engine
  // may lie elsewhere.
  if (QModelIndex current = DBGrid->currentIndex(); current.isValid())
    if (uint32_t r = gridModel->RecNoOfRow(current.row())) return r;
  return uint32_t(data::BookmarkInt(t.GetBookmark()));
}

void TPR_MAIN::GoToRecNo(uint32_t recno) {
  TApTable& t = CurrentTable();
  if (!recno || !t.Active()) return;
  // The dataset is moved first. The grid may not have fetched the row yet, so portions are fetched
  // until the record turns up or the model has no more.
  t.GotoBookmark(data::IntBookmark(recno));
  while (gridModel->RowOfRecNo(recno) < 0 && gridModel->canFetchMore({})) gridModel->fetchMore({});
  int row = gridModel->RowOfRecNo(recno);
  // A record outside the current filter has no row; the grid's current cell then stays where it
  // was.
  if (row >= 0) DBGrid->setCurrentIndex(gridModel->index(row, EntryColumn()));
}

int TPR_MAIN::EntryColumn() const {
  // The user's column is kept, so going from hit to hit does not jump sideways. With no current
  // cell the first visible column after the marks is taken.
  if (const int current = DBGrid->currentIndex().column(); current >= 0 && !DBGrid->isColumnHidden(current))
    return current;
  for (int c = 1; c < gridModel->columnCount(QModelIndex()); ++c)
    if (!DBGrid->isColumnHidden(c)) return c;
  return 0;
}

// ---- Filters --------------------------------------------------------------------------------------

void TPR_MAIN::bt_FilterClick() {
  TApTable& t = CurrentTable();
  if (!t.IsOpen()) return;
  splash_->ShowProgress(W("Установка фильтра ..."), false);
  // Typed text enters the expression through stringLiteral, so that what the user types is a value
  // there and not a part of the condition.
  auto lit = [](QLineEdit* e) { return xbase::stringLiteral(base::fromQString(e->text())); };
  const std::string shop = xbase::stringLiteral(base::fromQString(lcb_Mag->currentText()));
  std::string condition = block_ == bkKits ? "(CODE=" + lit(edt_NNum) + ")"
                                           : "(GRUP=" + lit(edt_Grup) + ").AND.(NNUM=" + lit(edt_NNum) + ")";
  if (settings_->ReadBool("NotViewZeroPrice") && block_ != bkKits)
    condition = "(" + settings_->PriceColumn() + ">0).AND." + condition;
  if (block_ == bkBatches) condition += ".AND.(CODE=" + lit(edt_Part) + ")";
  if (block_ == bkHallPrice) condition += ".AND.(PARTIA=" + lit(edt_Part) + ").AND.(CODE=" + shop + ")";
  if (block_ == bkExtraPrice) condition += ".AND.(CODE=" + shop + ").AND.(PARTIA=" + lit(edt_Part) + ")";
  try {
    // A set of marked records left from the marked filter is taken off first; if there are marks,
    // ApplyMarkedFilter puts it on again after the query.
    t.Engine().clearRecordSet();
    t.SetQuery(condition);
    if (!marks_.empty()) ApplyMarkedFilter();
  } catch (const std::exception&) {
  }
  ReloadGrid();
  ShowCounts();
  DBGrid->setFocus();
  splash_->HideProgress();
}

void TPR_MAIN::bt_ClearFilterClick() {
  splash_->ShowProgress(W("Сброс фильтра ..."), false);
  TApTable& t = CurrentTable();
  // With a table closed there is no query to reset, but the marks and the entry fields below are
  // cleared all the same.
  if (dm_->BASES.IsOpen() && dm_->M_PRICE.IsOpen() && dm_->SPR_PART.IsOpen() && t.IsOpen()) {
    t.Engine().clearRecordSet();
    // Calculated fields are held off while the query is set and the engine moves; once they are on
    // again, AfterEngineMove brings the dataset to the record the engine stands on.
    dm_->CalcFieldsOn = false;
    // Resetting the filter does not bring back goods without a price when the settings hide them:
    // that condition is part of the starting query.
    bool zero = settings_->ReadBool("NotViewZeroPrice") && block_ != bkKits;
    t.SetQuery(zero ? "(" + settings_->PriceColumn() + ">0)" : "");
    dm_->CalcFieldsOn = true;
    t.AfterEngineMove();
  }
  marks_.clear();
  cmb_Grup->setCurrentIndex(-1);
  lcb_Mag->setCurrentIndex(-1);
  // Text typed by hand belongs to no item, so with the index already at -1 the line above changes
  // nothing and the text has to be cleared by itself.
  lcb_Mag->setEditText({});
  edt_Grup->clear();
  edt_NNum->clear();
  edt_Part->clear();
  ReloadGrid();
  ShowCounts();
  splash_->HideProgress();
}

void TPR_MAIN::UserFilter(int n) {
  // The condition names fields of one block's table, so it is refused in another. The menu is
  // built for the block in the settings, which can differ from the shown one.
  if (settings_->FilterBlock(n) != block_) {
    ErrorBox(W("Фильтр настроен для друого блока"));
    return;
  }
  std::string condition = settings_->FilterText(n);
  int number = 0;
  // Each [<question>] is replaced by the user's answer. GRUP='[<группу>]' asks "Введите группу",
  // and the answer 12 gives GRUP='12'. The answer goes in as typed, so the quotes have to be in
  // the filter's own text.
  for (size_t open = condition.find("[<"); open != std::string::npos; open = condition.find("[<")) {
    size_t close = condition.find(">]", open + 2);
    if (close == std::string::npos) break;
    std::string question = condition.substr(open + 2, close - open - 2), answer;
    ++number;
    // Cancelling one question drops the whole filter before the table is touched, so the rows
    // shown stay as they were.
    if (!InputQuery(W("Введите параметр № ") + std::to_string(number) + W(" для фильтра"), W("Введите ") + question, answer))
      return;
    condition.replace(open, close + 2 - open, answer);
  }
  TApTable& t = CurrentTable();
  if (!t.IsOpen()) return;
  splash_->ShowProgress(W("Установка фильтра \"") + settings_->FilterName(n) + "\"", false);
  try {
    if (settings_->FilterAdd(n) && !t.Query().empty()) t.SetQuery("(" + t.Query() + ").AND." + condition);
    else t.SetQuery(condition);
    if (!marks_.empty()) ApplyMarkedFilter();
  } catch (const std::exception&) {
    // The rows stay as they were; without a word the user would take them for the filter's.
    ReloadGrid();
    ShowCounts();
    splash_->HideProgress();
    ErrorBox(W("Ошибка в условии фильтра \"") + settings_->FilterName(n) + "\":\n" + condition);
    return;
  }
  ReloadGrid();
  ShowCounts();
  splash_->HideProgress();
}

void TPR_MAIN::ApplyMarkedFilter() {
  TApTable& t = CurrentTable();
  if (marks_.empty() || !t.IsOpen()) return;
  splash_->ShowProgress(W("Установка выборочного фильтра ..."), false);
  // The engine is limited to the marked record numbers and sent to the first of them;
  // AfterEngineMove then tells the dataset, which would otherwise keep its old position.
  t.Engine().setRecordSet(marks_);
  t.Engine().goTop();
  t.AfterEngineMove();
  ReloadGrid();
  ShowCounts();
  splash_->HideProgress();
}

void TPR_MAIN::bt_GoClick() {
  TApTable& t = CurrentTable();
  if (!t.IsOpen()) return;
  std::string code = base::fromQString(cmb_Grup->currentData().toString());
  dbf::Table& e = t.Engine();
  // The code is converted once into the form the table stores, and raw field bytes are compared
  // with it, so the loop need not convert the field of every record.
  const std::string stored = t.Stored(code);
  uint32_t found = 0;
  // The scan follows the current order and filter, so it stops at the group's first row as the
  // user sees it. With no group chosen the code is empty and nothing matches.
  for (e.goTop(); !e.eof(); e.skip(1))
    if (t.RawText("GRUP").compare(0, stored.size(), stored) == 0 && !stored.empty()) {
      found = e.recNo();
      break;
    }
  cmb_Grup->setCurrentIndex(-1);
  if (found) GoToRecNo(found);
  DBGrid->setFocus();
}

// ---- Marks ----------------------------------------------------------------------------------------

bool TPR_MAIN::IsMarked(uint32_t recno) const { return std::find(marks_.begin(), marks_.end(), recno) != marks_.end(); }

bool TPR_MAIN::AddMark(uint32_t recno) {
  // A record already marked counts as success, so the same record is not held twice. False means
  // that the limit was reached and the user has been told; loops stop on it.
  if (IsMarked(recno)) return true;
  if (marks_.size() >= kMarksLimit) {
    InfoBox(W("Кол-во произвольно отмеченных позиций\nне может быть более ") + std::to_string(kMarksLimit));
    return false;
  }
  marks_.push_back(recno);
  return true;
}

void TPR_MAIN::RemoveMark(uint32_t recno) { marks_.erase(std::remove(marks_.begin(), marks_.end(), recno), marks_.end()); }

void TPR_MAIN::AfterMarksChanged() {
  // Only the first column depends on the marks, so only it is redrawn. An empty grid would give
  // row -1, which is raised to 0.
  emit gridModel->dataChanged(gridModel->index(0, 0), gridModel->index(std::max(0, gridModel->rowCount() - 1), 0));
  ShowCounts();
}

void TPR_MAIN::ToggleMark() {
  uint32_t r = CurrentRecNo();
  if (!r) return;
  if (IsMarked(r)) RemoveMark(r);
  else AddMark(r);
  int row = DBGrid->currentIndex().row();
  // Moves on to the next row, so that repeated presses of Space or Insert mark a run of goods. On
  // the last fetched row the cursor stays.
  if (row + 1 < gridModel->rowCount()) DBGrid->setCurrentIndex(gridModel->index(row + 1, EntryColumn()));
  AfterMarksChanged();
}

// Relies on an order that keeps a group's records together, as both orders of the sort menu do.
// With groups A A B B B C and the cursor on row 4, the whole group marks 3, 4, 5, the group from
// its start marks 4 and 3 going backwards, and to its end marks 4 and 5.
void TPR_MAIN::MarkGroup(bool mark, GroupMark how) {
  TApTable& t = CurrentTable();
  if (block_ == bkKits || !t.IsOpen() || t.QueryCount() == 0) return;
  uint32_t start = CurrentRecNo();
  if (!start) return;
  splash_->ShowProgress(W("Пометка позиций..."), false);
  t.SetSpeedMode(true);
  dbf::Table& e = t.Engine();
  e.goTo(start);
  const std::string group = t.RawText("GRUP");
  if (how == GroupMark::WholeGroup) {
    while (!e.bof() && t.RawText("GRUP") == group) e.skip(-1);
    // Stepping back from the first record leaves the engine at bof. goTop clears that state,
    // without which the loop below would end at once; otherwise one step forward returns to the
    // group's first record.
    if (e.bof()) e.goTop();
    else e.skip(1);
  }
  const int dir = how == GroupMark::FromStart ? -1 : 1;
  while (!e.eof() && !e.bof() && t.RawText("GRUP") == group) {
    if (mark) {
      // At the limit the loop ends and the records marked so far stay marked.
      if (!AddMark(e.recNo())) break;
    } else {
      RemoveMark(e.recNo());
    }
    e.skip(dir);
  }
  t.SetSpeedMode(false);
  // The scan has left the engine elsewhere, so the user is brought back to the row they started
  // from.
  GoToRecNo(start);
  AfterMarksChanged();
  splash_->HideProgress();
}

void TPR_MAIN::MarkAllVisible(bool mark) {
  TApTable& t = CurrentTable();
  if (!t.IsOpen()) return;
  splash_->ShowProgress(W("Пометка позиций..."), false);
  const uint32_t start = CurrentRecNo();
  t.SetSpeedMode(true);
  dbf::Table& e = t.Engine();
  // Covers every record of the current filter, fetched into the grid or not. When unmarking, marks
  // on records outside the filter are kept.
  for (e.goTop(); !e.eof(); e.skip(1)) {
    if (!mark) RemoveMark(e.recNo());
    else if (!IsMarked(e.recNo()) && !AddMark(e.recNo())) break;
  }
  t.SetSpeedMode(false);
  GoToRecNo(start);
  AfterMarksChanged();
  splash_->HideProgress();
}

// ---- Searches -------------------------------------------------------------------------------------

std::string TPR_MAIN::SearchField(std::string* description) {
  // The extra field is used only while its button is enabled, which SetupExtraColumn allows when
  // the settings name a field for the block.
  if (bt_SeekName->isChecked() || !bt_SeekAdd->isEnabled()) {
    *description = W("наименование товара");
    // The field is read from the name column's slot, because the batch block shows NAME_TOVAR
    // there instead of NAME.
    return gridModel->Columns().size() > 6 ? gridModel->Columns()[6].field : "NAME";
  }
  *description = settings_->ReadString("DopName");
  return settings_->ReadString("DopField");
}

void TPR_MAIN::TextSearch(SearchFrom from) {
  TApTable& t = CurrentTable();
  if (!t.IsOpen()) return;
  std::string description, field = SearchField(&description);
  // Continuing repeats the last text without asking; with no earlier search the text is empty and
  // the method ends below. Cancelling the question keeps the earlier text.
  if (from != SearchFrom::Continue) {
    std::string answer = searchText_;
    if (!InputQuery(W("Запрос"), W("Введите часть поля (") + description + ")", answer)) return;
    searchText_ = answer;
  }
  std::string text = UpperTrim(NoDoubleQuotes(searchText_));
  if (text.empty()) return;
  CollapseGrid();
  splash_->ShowProgress(W("Поиск ..."), false);
  uint32_t start = CurrentRecNo(), found = 0;
  // The field goes through the same steps as the typed text, so the match ignores case and double
  // quotes and may lie anywhere in the field.
  auto matches = [&](const std::string& value) { return UpperTrim(NoDoubleQuotes(value)).find(text) != std::string::npos; };
  if (t.IsCalcField(field)) {
    // A calculated text (the batch's goods name) is read through the dataset, which computes it.
    data::Bookmark after = from == SearchFrom::Start || !start ? data::Bookmark() : data::IntBookmark(start);
    // Reads portions of 500 records, each starting after the last bookmark of the one before. For
    // 1200 records that is 500, 500 and 200, and the short portion ends the loop; with exactly
    // 1000 a third read of 0 ends it.
    while (!found) {
      data::Bookmark last;
      int read = t.ReadRecords(after, 500, [&](const data::Bookmark& b) {
        last = b;
        // A portion is read to its end even after a hit, so the test of found keeps the first
        // match from being replaced by a later one.
        if (!found && matches(t.FieldByName(field).AsString())) found = uint32_t(data::BookmarkInt(b));
      });
      if (read < 500) break;
      after = last;
    }
  } else {
    t.SetSpeedMode(true);
    dbf::Table& e = t.Engine();
    if (from == SearchFrom::Start || !start) {
      e.goTop();
    } else {
      e.goTo(start);
      // Starts with the record after the current one, or continuing a search would find the same
      // record again and again.
      e.skip(1);
    }
    for (; !e.eof(); e.skip(1))
      if (matches(t.Text(field))) {
        found = e.recNo();
        break;
      }
  }
  t.SetSpeedMode(false);
  splash_->HideProgress();
  // The grid gets its height back before GoToRecNo picks the row, so the row is placed in the
  // full-size grid.
  RestoreGrid();
  if (found) {
    GoToRecNo(found);
  } else {
    GoToRecNo(start);
    InfoBox(W("Запись не найдена"));
  }
}

void TPR_MAIN::TypedKey(int key, const std::string& text) {
  // Collects a goods number key by key while the focus is in the grid. Escape drops it, Backspace
  // takes off the last character, and Enter searches and then clears it whether or not it was
  // found.
  if (key == Qt::Key_Escape) {
    typedNumber_.clear();
  } else if (key == Qt::Key_Backspace) {
    if (!typedNumber_.empty()) typedNumber_.pop_back();
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    TApTable& t = CurrentTable();
    if (t.IsOpen() && !typedNumber_.empty()) {
      CollapseGrid();
      splash_->ShowProgress(W("Поиск позиции по н/н..."), false);
      const std::string field = block_ == bkKits ? "CODE" : "NNUM";
      const uint32_t start = CurrentRecNo();
      uint32_t found = 0;
      t.SetSpeedMode(true);
      dbf::Table& e = t.Engine();
      // The whole number must be equal, apart from spaces around the field: 105 finds 105 and not
      // 1050.
      for (e.goTop(); !e.eof(); e.skip(1))
        if (base::trimmed(t.Text(field)) == typedNumber_) {
          found = e.recNo();
          break;
        }
      t.SetSpeedMode(false);
      if (found) {
        // At the marks' limit the record is not marked, but the cursor still goes to it.
        AddMark(found);
        GoToRecNo(found);
        AfterMarksChanged();
      } else {
        GoToRecNo(start);
        QApplication::beep();
      }
      splash_->HideProgress();
      RestoreGrid();
    }
    typedNumber_.clear();
  } else if (text.size() == 1 && static_cast<unsigned char>(text[0]) > ' ') {
    typedNumber_ += text;
  }
  txt_FindNNum->setText(toQString(typedNumber_));
  txt_FindNNum->setVisible(!typedNumber_.empty());
}

void TPR_MAIN::CopyCurrentInto(QLineEdit* edit) {
  TApTable& t = CurrentTable();
  if (!t.IsOpen() || !t.Active() || t.IsEmpty()) return;
  std::string field;
  // Takes the same field that bt_FilterClick compares with this edit, so a copied value filters
  // for the current row's goods. For the batch edit in a block without batches the field stays
  // empty and nothing is copied.
  if (edit == edt_NNum) field = block_ == bkKits ? "CODE" : "NNUM";
  else if (block_ == bkBatches) field = "CODE";
  else if (block_ == bkHallPrice || block_ == bkExtraPrice) field = "PARTIA";
  if (data::Field* f = field.empty() ? nullptr : t.FindField(field)) edit->setText(toQString(base::trimmed(f->AsString())));
}

// In the main window the frame closes, and closes the window first: closing only the window left an
// empty frame behind.
void TPR_MAIN::CloseWindow() {
  if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->close();
  else close();
}

// Esc that no control took (the grid without a typed number, an edit, a button) closes the window
// as the system's other windows do.
void TPR_MAIN::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    CloseWindow();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TPR_MAIN::eventFilter(QObject* watched, QEvent* event) {
  if (watched == txt_Sclad && event->type() == QEvent::MouseButtonRelease) {
    ChooseWarehouse();
    return true;
  }
  if ((watched == edt_NNum || watched == edt_Part) && event->type() == QEvent::MouseButtonDblClick) {
    CopyCurrentInto(watched == edt_NNum ? edt_NNum : edt_Part);
    return true;
  }
  // In edit mode the grid keeps its keys, since any of them may start a cell's editor.
  if (watched == DBGrid && event->type() == QEvent::KeyPress && !bt_Edit->isChecked()) {
    auto* k = static_cast<QKeyEvent*>(event);
    const auto mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (k->key() == Qt::Key_F6 && (mods == Qt::ShiftModifier || mods == Qt::ControlModifier)) {
      if (mods == Qt::ShiftModifier) ApplyMarkedFilter();
      else bt_ClearFilterClick();
      return true;
    }
    if (k->key() == Qt::Key_F7) {
      // Shift continues, Ctrl starts from the current row, and other combinations start from the
      // top, the same meanings as the shortcuts and the menu.
      TextSearch(mods == Qt::ShiftModifier ? SearchFrom::Continue : mods == Qt::ControlModifier ? SearchFrom::Current : SearchFrom::Start);
      return true;
    }
    // Tested after F6 and F7, which use these modifiers; the remaining combinations with Ctrl or
    // Alt are left to the grid.
    if (mods & (Qt::ControlModifier | Qt::AltModifier)) return false;
    if (k->key() == Qt::Key_Space || k->key() == Qt::Key_Insert) {
      ToggleMark();
      return true;
    }
    std::string text = base::fromQString(k->text());
    // Escape and Enter are taken only while a number is being typed. Without one they pass on, so
    // Escape reaches keyPressEvent and closes the window.
    bool typing = (text.size() == 1 && static_cast<unsigned char>(text[0]) > ' ') ||
                  k->key() == Qt::Key_Backspace || ((k->key() == Qt::Key_Escape || k->key() == Qt::Key_Return ||
                                                     k->key() == Qt::Key_Enter) && !typedNumber_.empty());
    if (typing) {
      TypedKey(k->key(), text);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- Sorting --------------------------------------------------------------------------------------

void TPR_MAIN::SortBy(const std::string& tag) {
  TApTable& t = CurrentTable();
  for (QAction* a : pmn_Sort_Sclad->actions()) {
    if (a->isSeparator()) break;
    // Compares two yes-or-no answers. For MAIN the first item gives true == true and is ticked,
    // the second true == false and is not; for NAME the first gives false == true and the second
    // false == false, so the tick moves.
    a->setChecked((tag == "MAIN") == (a == pmn_Sort_Sclad->actions().front()));
  }
  if (!t.IsOpen()) return;
  splash_->ShowProgress(W("Сортировка данных ..."), false);
  t.SelectTag(tag);
  splash_->HideProgress();
  // The filter is built again from the entry fields under the new order, which also reloads the
  // grid.
  bt_FilterClick();
}

void TPR_MAIN::InvertSort() {
  TApTable& t = CurrentTable();
  // Without an index there is no key expression to turn round.
  if (!t.IsOpen() || !t.HasIndex()) return;
  splash_->ShowProgress(W("Инвертирование сортировки ..."), false);
  dbf::Table& e = t.Engine();
  dbf::OrderInfo info = e.orderInfo(e.order());
  std::string tag = info.tagName;
  // A descending twin of the tag, kept beside it in the structural index.
  std::string twin = info.descending ? tag.substr(0, tag.size() - 1) : tag.substr(0, 9) + "D";
  // The twin is created on the first use with the same key, condition and uniqueness but the
  // opposite direction; later calls find it by name and just select it.
  if (!e.orderByTag(twin)) e.createTag("", {twin, info.keyExpr, info.forExpr, info.unique, !info.descending});
  t.SelectTag(twin);
  t.Engine().goTop();
  t.AfterEngineMove();
  ReloadGrid();
  splash_->HideProgress();
}

// ---- Forms ----------------------------------------------------------------------------------------

bool TPR_MAIN::LoadForm(int n) {
  // The settings hold the form's path relative to their folder, possibly with backslashes, so it
  // is converted before the file is looked for.
  std::string file = settings_->FormFile(n);
  auto found = base::findExisting(base::joinPath(settings_->Folder(), base::toLinuxPath(file)));
  auto bytes = found ? base::readFile(*found) : std::nullopt;
  // A file that is missing and one that cannot be read end the same way, with a box and no form
  // loaded.
  if (!bytes) {
    ErrorBox(W("Не найден файл печатной формы ") + file);
    return false;
  }
  try {
    report_.LoadFromString(*bytes);
  } catch (const std::exception& e) {
    ErrorBox(W("Ошибка загрузки печатной формы ") + file + "\n" + e.what());
    return false;
  }
  // Kept for DesignForm, which passes this path to the designer.
  report_.SourceFileName = *found;
  DisableDictionaryNames();
  // [CENA] on a form prints the price the window shows: the column the settings chose, in the
  // shown block's data set. A variable of that name the form defines itself is kept.
  if (!report_.Dictionary.FindVariable("CENA")) report_.Dictionary.SetVariable("CENA", CenaExpression());
  return true;
}

// A form whose bands run over another of the window's data sets than the shown block's (its
// warning says so) reads the price column of the rows it prints where their table has that column,
// and no price where none has: the shown table's current row would put one price on every label.
std::string TPR_MAIN::CenaExpression() {
  static const char* const kDataSets[] = {"BASE_MLABEL", "BASE_SPR_PART", "BASE_TZ", "BASE_RPRICE_M", "BASE_MKITM"};
  const std::string column = settings_->PriceColumn();
  // The names stand in the order of the block numbers, and a number outside 0 to 4 falls back to
  // the first.
  const std::string shown = kDataSets[block_ >= 0 && block_ <= 4 ? block_ : 0];
  std::vector<std::string> bands;  // the window's data sets the form's bands run over
  for (const auto& page : report_.Pages)
    for (const auto& object : page->Objects) {
      auto* band = dynamic_cast<const report::TfrBandView*>(object.get());
      // Bands over data sets that are not the window's have no table here and do not influence the
      // choice of the price.
      if (band && functions_ && functions_->TableOfDataSet(band->DataSet)) bands.push_back(band->DataSet);
    }
  auto isShown = [&](const std::string& name) { return base::equalNoCase1251(name, shown); };
  // One band over the shown block's set is enough to use that set. In block 1 with the price
  // column P the result is BASE_SPR_PART.P.
  if (bands.empty() || std::any_of(bands.begin(), bands.end(), isShown)) return shown + "." + column;
  // For a form whose only such band runs over BASE_TZ the result is BASE_TZ.P, provided that its
  // table is open and has the column P.
  for (const std::string& name : bands)
    if (TApTable* table = functions_->TableOfDataSet(name); table->IsOpen() && table->Engine().fieldIndex(column) >= 0)
      return name + "." + column;
  // An expression for an empty text, so the label prints without a price.
  return "''";
}

void TPR_MAIN::PrintForm(int n) {
  CollapseGrid();
  // A form whose expression fails ends the run with an exception: the grid comes back all the same.
  struct Restore {
    TPR_MAIN& window;
    ~Restore() { window.RestoreGrid(); }
  } restore{*this};
  // The report data sets got this list's address when they were made; emptying it starts each run
  // with no warning recorded as given.
  warned_.clear();
  reportTitle_ = settings_->FormName(n);
  // Told here: the call comes from a menu item, and nothing may leave a slot of the window system.
  try {
    // An optional hook that can stop the run by returning false; the grid is still restored,
    // because restore goes out of scope.
    if (PrepareReports && !PrepareReports()) return;
    // Each step runs only if the one before it succeeded: a form that did not load is not
    // prepared, and pages without any object open no preview.
    if (LoadForm(n) && report_.RunPreparation() && AnythingPrepared(report_.PreparedPages)) {
      // Labels that print wrong (a barcode the kind cannot carry) are named before the preview.
      report::ShowErrorList(report_.MessageList, this);
      report::TfrPreviewForm preview(report_, this);
      preview.setWindowTitle(toQString(reportTitle_));
      // Not stored, because the preview owns and deletes it. It must be made before the dialog
      // runs, so that the first resize already fits the page.
      new PageWidthZoom(preview);
      ui::runModal(preview);
    }
  } catch (const std::exception& e) {
    ErrorBox(W("Ошибка печати формы ") + reportTitle_ + "\n" + e.what());
  }
}

void TPR_MAIN::DesignForm(int n) {
  reportTitle_ = settings_->FormName(n);
  if (PrepareReports && !PrepareReports()) return;
  if (!LoadForm(n)) return;
  report::TfrDesigner designer;
  designer.DesignReport(report_, report_.SourceFileName);
}

// ---- Refresh, reindex, settings -------------------------------------------------------------------

// The grid lets go of the tables while they are rebuilt, and shows them again when that worked,
// or as they are when the rebuild did not begin (another workplace was in one).
void TPR_MAIN::RebuildTables(const std::function<bool()>& rebuild) {
  // The rebuild may close the tables, so both models let go before it starts. OpenPriceTables
  // attaches them itself; after a rebuild that returned false AttachGrids connects them to the
  // tables as they are.
  CollapseGrid();
  gridModel->SetTable(nullptr);
  kitModel->SetTable(nullptr);
  if (rebuild()) OpenPriceTables();
  else AttachGrids();
  RestoreGrid();
  splash_->HideProgress();
}

void TPR_MAIN::AttachGrids() {
  // After a failure that left the table closed the grids stay empty.
  if (!CurrentTable().IsOpen()) return;
  gridModel->SetTable(&CurrentTable());
  if (block_ == bkKits) kitModel->SetTable(&dm_->MKITM);
}

void TPR_MAIN::bt_ReReadClick() {
  // In the autonomous mode there is no enterprise database to read from, so the call does nothing.
  if (!settings_->ReadBool("Autonom")) RebuildTables([this] { return dm_->Refresh(); });
}

void TPR_MAIN::bt_ReIndexClick() { RebuildTables([this] { return dm_->Reindex(); }); }

void TPR_MAIN::bt_BaseEditClick() {
  if (!settings_->ReadBool("Autonom")) return;
  // The window's grids let go of the tables while the editor changes them.
  auto release = [this] {
    gridModel->SetTable(nullptr);
    kitModel->SetTable(nullptr);
  };
  // Called here and again in the editor's callback: a reindex asked for in the editor goes through
  // RebuildTables, which attaches the grids, and they have to let go again while the editor is
  // open.
  release();
  {
    TfrmBaseEdit editor(*dm_, [this, release] {
      bt_ReIndexClick();
      release();
    }, this);
    ui::runModal(editor);
  }
  // The block above has ended and destroyed the editor before the grids take the tables back.
  AttachGrids();
  bt_ClearFilterClick();
}

void TPR_MAIN::ChooseWarehouse() {
  TfrmSELECT_SCLAD choice(*this);
  // After a cancelled choice neither the dataset nor the grid is refreshed.
  if (ui::runModal(choice) == ui::mrOk) {
    TApTable& t = CurrentTable();
    if (t.IsOpen()) t.AfterEngineMove();
    ReloadGrid();
  }
}

void TPR_MAIN::bt_ReadFromDocClick() {
  // The goods of a document are written into the working tables: without them open (another
  // workplace holds them, or their files are missing) there is nowhere to write.
  if (!dm_->BASES.IsOpen() || !dm_->SPR_PART.IsOpen() || !dm_->M_PRICE.IsOpen()) {
    dm_->TellTablesUnavailable();
    return;
  }
  CollapseGrid();
  // The reset also drops the marks, so those present afterwards come from the document's goods,
  // and the new rows are not hidden by an old filter.
  bt_ClearFilterClick();
  // Past the marks' limit the goods are still taken, unmarked: the limit's box comes once, not
  // once for every further line of a long document.
  bool marksFull = false;
  // A record is marked only if it lies in the table now shown, since marks are plain record
  // numbers and would point at other goods in another table. marksFull is held by reference and
  // must live as long as update, as it does here.
  TPriceDocUpdate update(*dm_, *splash_, [this, &marksFull](TApTable& table, uint32_t recno) {
    if (&table == &CurrentTable() && !marksFull) marksFull = !AddMark(recno);
  });
  if (update.OpenEarlierTables("MDOC_D")) {
    // The movement is chosen first and its documents are offered after that; cancelling the first
    // dialog skips the second.
    TfrmSELECT_MOVES moves(update, this);
    if (ui::runModal(moves) == ui::mrOk) {
      update.ChooseMovement();
      TfrmMDOC documents(update, this);
      ui::runModal(documents);
    }
  }
  // Called on every way out of the dialogs, and also when the opening above did not succeed.
  update.CloseEarlierTables();
  ReloadGrid();
  ShowCounts();
  RestoreGrid();
}

void TPR_MAIN::bt_SetupClick() {
  // The dialog is built on first use and kept, so FormShow is called each time to load the current
  // settings into it.
  if (!config_) config_ = std::make_unique<TfrmPrLCFG>(*this);
  config_->pages->setCurrentIndex(0);
  config_->FormShow();
  // Left without saving, the window still shows its block: a block chosen meanwhile goes back.
  if (ui::runModal(*config_) != ui::mrOk && settings_->ReadBlock() != block_)
    SaveSettings(*settings_, [this] { settings_->WriteMainString("Block", std::to_string(block_)); });
  TApTable& t = CurrentTable();
  if (t.IsOpen()) {
    // The table may have been moved or reopened meanwhile, so engine and dataset are set together
    // on the first record.
    t.Engine().goTop();
    t.AfterEngineMove();
  }
  txt_Cena->setText(toQString(settings_->PriceColumn()));
}

}  // namespace zorv::price
