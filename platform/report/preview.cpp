#include "platform/report/preview.h"

#include <algorithm>
#include <cerrno>

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidgetAction>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/registry.h"
#include "platform/report/engine.h"
#include "platform/report/export.h"
#include "platform/report/hooks.h"
#include "platform/report/hostexports.h"
#include "platform/report/pdf.h"
#include "platform/report/pictures.h"
#include "platform/report/registry.h"
#include "platform/report/render.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/filedialogs.h"
#include "platform/ui/windowids.h"

namespace zorv::report {

namespace {

base::RegistryHive& UserHive() { return base::registry(base::Hive::CurrentUser); }
std::string KeyOf(const std::string& section) { return std::string(kEngineRegistryKey) + "\\" + section; }

// The stand-in line until the controls' ruler is installed: a thin line moved in steps of 2.
class LineRuler : public PreviewRuler {
public:
  explicit LineRuler(QWidget* parent) : line_(new QFrame(parent)) {
    line_->setObjectName("Ruler");
    line_->setFrameShape(QFrame::HLine);
    line_->setStyleSheet("color: red; background: red;");
    line_->setGeometry(0, 40, 4000, 1);
    line_->hide();
  }
  QWidget* Widget() override { return line_; }
  void MoveByKey(int& key, Qt::KeyboardModifiers modifiers) override {
    if (!(modifiers & Qt::ControlModifier) || (key != Qt::Key_Down && key != Qt::Key_Up)) return;
    line_->move(line_->x(), std::max(0, line_->y() + (key == Qt::Key_Down ? 2 : -2)));
    key = 0;
  }

private:
  QFrame* line_;
};

PreviewRulerFactory& RulerFactory() {
  static PreviewRulerFactory factory;
  return factory;
}

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Where the preview's file dialogs open: the folder used last, at first the user's home (not the
// program's current folder, which may be the read-only installation).
QString& DialogFolder() {
  static QString folder = QDir::homePath();
  return folder;
}

// The grey around the page, in the page view's margin and in the scroll area beyond it.
constexpr QRgb kPageSurround = qRgb(128, 128, 128);

// The zoom menu's fixed scales.
constexpr int kZoomPercents[] = {25, 50, 75, 100, 150, 200, 400};

}  // namespace

void SetPreviewRulerFactory(PreviewRulerFactory factory) { RulerFactory() = std::move(factory); }

bool ReadRegistryBool(const std::string& key, const std::string& section, const std::string& name, bool def) {
  return UserHive().readDword(section.empty() ? key : key + "\\" + section, name, def ? 1 : 0) != 0;
}

// ---- TNVSavePosForm ------------------------------------------------------------------------

TNVSavePosForm::TNVSavePosForm(std::string className, QWidget* parent)
    : QDialog(parent), section_("Form\\" + std::move(className)) {}

TNVSavePosForm::~TNVSavePosForm() {
  if (SavePlacementOnDestroy) SavePlacement();
}

bool TNVSavePosForm::ReadBool(const std::string& name, bool def) const {
  return ReadRegistryBool(kEngineRegistryKey, section_, name, def);
}
int TNVSavePosForm::ReadInteger(const std::string& name, int def) const {
  return int(UserHive().readDword(KeyOf(section_), name, uint32_t(def)));
}
std::string TNVSavePosForm::ReadString(const std::string& name, const std::string& def) const {
  return UserHive().readString(KeyOf(section_), name, def);
}
void TNVSavePosForm::WriteBool(const std::string& name, bool value) { UserHive().setDword(KeyOf(section_), name, value); }
void TNVSavePosForm::WriteInteger(const std::string& name, int value) {
  UserHive().setDword(KeyOf(section_), name, uint32_t(value));
}
void TNVSavePosForm::WriteString(const std::string& name, const std::string& value) {
  UserHive().setString(KeyOf(section_), name, value);
}

void TNVSavePosForm::RestorePlacement() {
  const QRect current = geometry();
  setGeometry(ReadInteger("XPosition", current.x()), ReadInteger("YPosition", current.y()),
              ReadInteger("Width", current.width()), ReadInteger("Height", current.height()));
  setWindowState(ReadBool("Maximized", true) ? Qt::WindowMaximized : Qt::WindowNoState);
}

void TNVSavePosForm::SavePlacement() {
  const bool maximized = windowState() & Qt::WindowMaximized;
  const QRect r = maximized ? normalGeometry() : geometry();
  WriteInteger("XPosition", r.x());
  WriteInteger("YPosition", r.y());
  WriteInteger("Width", r.width());
  WriteInteger("Height", r.height());
  WriteBool("Maximized", maximized);
}

// ---- The page view -------------------------------------------------------------------------

TfrPreviewPage::TfrPreviewPage(TfrPreviewForm& form, QWidget* parent) : QWidget(parent), form_(form) {
  setObjectName("PageView");
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TfrPreviewPage::Relayout() {
  const TfrPreparedPages& pages = form_.Report().PreparedPages;
  QSize size(200, 200);
  if (pages.Count() > 0) {
    const TfrPreparedPage& p = pages.Page(form_.CurrentPage());
    size = QSize(int(p.Width * form_.Zoom()) + 20, int(p.Height * form_.Zoom()) + 20);
  }
  setFixedSize(size);
  update();
}

void TfrPreviewPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(kPageSurround));
  const TfrPreparedPages& pages = form_.Report().PreparedPages;
  if (pages.Count() == 0) return;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.translate(10, 10);
  painter.scale(form_.Zoom(), form_.Zoom());
  try {
    DrawPreparedPage(painter, pages, form_.CurrentPage());
    // The object the find stopped at, framed.
    if (const QRect found = form_.FoundRect(); !found.isEmpty()) {
      painter.setPen(QPen(QColor(0, 90, 200), 2 / form_.Zoom()));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(QRectF(found).adjusted(-2, -2, 2, 2));
    }
  } catch (const std::exception& e) {
    painter.resetTransform();
    painter.drawText(rect(), Qt::AlignCenter, QString::fromStdString(e.what()));
  }
}

// ---- TfrPreviewForm ------------------------------------------------------------------------

TfrPreviewForm::TfrPreviewForm(TfrReport& report, QWidget* parent)
    : TNVSavePosForm("TfrPreviewForm", parent), report_(report) {
  setObjectName("frPreviewForm");
  setWindowFlag(Qt::Window);
  setWindowTitle(U("Предварительный просмотр"));
  resize(800, 600);
  SavePlacementOnDestroy = false;  // FormClose saves it
  ui::registerWindow(this);          // the host's window list knows it by id
  OpenHelp = OpenHelpInViewer;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar");
  // Tight, so the tool bar keeps "Закрыть" on it at 800 pixels with all of the system's buttons.
  ToolBar->layout()->setSpacing(0);
  layout->addWidget(ToolBar);

  auto action = [&](const char* name, const char* text, auto slot) {
    QAction* a = ToolBar->addAction(U(text), this, slot);
    a->setObjectName(name);
    return a;
  };
  // Zoom: one narrow button that shows the scale, its menu steps, fixed scales and the two fits
  // (the tool bar fits 800 pixels with all of the system's buttons).
  btnZoom = new QToolButton(this);
  btnZoom->setObjectName("btnZoom");
  btnZoom->setPopupMode(QToolButton::InstantPopup);
  ZoomMenu = new QMenu(btnZoom);
  ZoomMenu->setObjectName("ZoomMenu");
  btnZoom->setMenu(ZoomMenu);
  auto zoomItem = [&](const char* name, const QString& text, auto slot) {
    QAction* a = ZoomMenu->addAction(text, this, slot);
    a->setObjectName(name);
    return a;
  };
  zoomItem("actZoomIn", U("Увеличить"), [this] { SetZoom(zoom_ * 1.25); })->setShortcut(QKeySequence::ZoomIn);
  zoomItem("actZoomOut", U("Уменьшить"), [this] { SetZoom(zoom_ / 1.25); })->setShortcut(QKeySequence::ZoomOut);
  addActions(ZoomMenu->actions());  // their keys work while the menu is closed
  ZoomMenu->addSeparator();
  for (int percent : kZoomPercents)
    zoomItem("", QString::number(percent) + "%", [this, percent] { SetZoom(percent / 100.0); });
  zoomItem("actPageWidth", U("По ширине страницы"), [this] { SetZoom(PageWidthZoom()); });
  zoomItem("actWholePage", U("Страница целиком"), [this] { SetZoom(WholePageZoom()); });
  connect(ZoomMenu, &QMenu::triggered, this, [this] { scroll_->setFocus(); });
  ToolBar->addWidget(btnZoom);
  action("actFirst", "|<", [this] { ShowPage(0); });
  action("actPrior", "<", [this] { ShowPage(page_ - 1); });
  action("actNext", ">", [this] { ShowPage(page_ + 1); });
  action("actLast", ">|", [this] { ShowPage(PageCount() - 1); });

  Panel2 = new QWidget(this);
  Panel2->setObjectName("Panel2");
  auto* panel = new QHBoxLayout(Panel2);
  panel->setContentsMargins(4, 0, 4, 0);
  panel->addWidget(new QLabel(U("стр."), Panel2));
  cbPages = new QComboBox(Panel2);
  cbPages->setObjectName("cbPages");
  panel->addWidget(cbPages);
  ToolBar->addWidget(Panel2);
  connect(cbPages, &QComboBox::activated, this, [this](int index) {
    if (index > 0) ShowPage(index - 1);  // the blank item shows nothing
    scroll_->setFocus();                 // the page keys turn pages again, not the box's items
  });

  FindEdit = new QLineEdit(this);
  FindEdit->setObjectName("FindEdit");
  FindEdit->setPlaceholderText(U("Найти"));
  FindEdit->setMaximumWidth(160);
  ToolBar->addWidget(FindEdit);
  connect(FindEdit, &QLineEdit::returnPressed, this, [this] { FindNext(); });

  action("actPrint", "Печать", [this] { Print(); });
  action("actOpen", "Открыть", [this] {
    QString file = ui::openFileName(this, U("Открыть"), DialogFolder(), {U("Подготовленный отчет (*.frp)")});
    if (!file.isEmpty()) DialogFolder() = QFileInfo(file).absolutePath();
    std::string error;
    if (!file.isEmpty() && !OpenPreparedReport(file.toStdString(), &error))
      QMessageBox::warning(this, windowTitle(), QString::fromStdString(error));
  });
  action("actSave", "Сохранить", [this] {
    // Every format the preview writes; the file's type chooses it, a name without one takes the
    // type of the filter chosen.
    QStringList types = {U("Подготовленный отчет (*.frp)"), U("Файл PDF (*.pdf)")};
    for (const ExportFilterInfo& f : frExportFilters())
      types << QText(f.description) + " (" + QString::fromStdString(f.extension) + ")";
    const QString file = ui::saveFileName(this, U("Сохранить"), DialogFolder(), types);
    if (file.isEmpty()) return;
    DialogFolder() = QFileInfo(file).absolutePath();
    std::string error;
    if (!SaveByFileType(file.toStdString(), &error))
      QMessageBox::warning(this, windowTitle(), U("Не удалось сохранить файл ") + file + "\n" + QString::fromStdString(error));
  });
  auto* exportButton = new QToolButton(this);
  exportButton->setObjectName("btnExport");
  exportButton->setText(U("Экспорт"));
  exportButton->setPopupMode(QToolButton::InstantPopup);
  ExportMenu = new QMenu(exportButton);
  ExportMenu->setObjectName("ExportMenu");
  exportButton->setMenu(ExportMenu);
  ToolBar->addWidget(exportButton);
  connect(ExportMenu, &QMenu::aboutToShow, this, [this] {
    ExportMenu->clear();
    ExportMenu->addAction(U("Файл PDF (*.pdf)"), this, [this] { RunExport(-1); });
    const auto& filters = frExportFilters();
    for (size_t i = 0; i < filters.size(); ++i)
      ExportMenu->addAction(QText(filters[i].description), this, [this, i] { RunExport(int(i)); });
  });

  RegisterEnginePictures();
  auto systemButton = [&](QToolButton*& button, const char* name, const char* hint, int actionNumber) {
    static const char* const kPictures[] = {"FR_ARCHIVE", "FR_EXPORTPROGRAM", "FR_TEXTEXPORT", "FR_AZTEC", "FR_PDF417"};
    button = new QToolButton(this);
    button->setObjectName(name);
    button->setToolTip(U(hint));
    button->setText(U(hint));
    if (const QImage* picture = frFindBitmap(kPictures[actionNumber - 1]))
      button->setIcon(QIcon(QPixmap::fromImage(*picture)));
    button->setIconSize(QSize(20, 20));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    button->setFixedSize(22, 22);  // as narrow as the designer's tool buttons: the tool bar fits 800 pixels
    ToolBar->addWidget(button);
    connect(button, &QToolButton::clicked, this, [this, actionNumber] {
      FireReportPreviewAction(report_, actionNumber, report_.PreparedPages);
      if (actionNumber == 4) PageView->update();
    });
  };
  systemButton(btnElectronic, "btnElectronic", "Сохранить в архив", 1);
  systemButton(btnExportText, "btnExportText", "Программа экспорта для электронной отчетности", 2);
  systemButton(btnExportToSV, "btnExportToSV", "Экспорт в текстовый файл", 3);
  systemButton(btnAztec, "btnAztec", "Генерация штрих кода Aztec", 4);
  systemButton(btnAztec2, "btnAztec2", "Формирование формы с двухмерным штриховым кодом PDF417 по шаблонам ФНС РФ", 5);
  action("actClose", "Закрыть", [this] { close(); });

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("ScrollBox");
  scroll_->setAlignment(Qt::AlignHCenter);
  // Around a page smaller than the view, the same grey as the page view's own margin.
  QPalette around = scroll_->viewport()->palette();
  around.setColor(QPalette::Window, QColor(kPageSurround));
  scroll_->viewport()->setPalette(around);
  PageView = new TfrPreviewPage(*this, scroll_);
  scroll_->setWidget(PageView);
  scroll_->installEventFilter(this);
  scroll_->viewport()->installEventFilter(this);  // Ctrl+wheel zooms
  layout->addWidget(scroll_, 1);

  ruler_ = RulerFactory() ? RulerFactory()(scroll_->viewport()) : std::make_unique<LineRuler>(scroll_->viewport());
  MIShowRuler = new QAction(this);
  MIShowRuler->setObjectName("MIShowRuler");
  MIShowRuler->setCheckable(true);
  PageView->addAction(MIShowRuler);
  connect(MIShowRuler, &QAction::toggled, this, [this](bool on) { ruler_->Widget()->setVisible(on); });

  auto* help = new QAction(this);
  help->setShortcut(Qt::Key_F1);
  addAction(help);
  connect(help, &QAction::triggered, this, [this] { ShowHelp(FocusedHelpContext(this)); });
  auto* findNext = new QAction(this);
  findNext->setObjectName("actFindNext");
  findNext->setShortcut(Qt::Key_F3);
  addAction(findNext);
  connect(findNext, &QAction::triggered, this, [this] { FindNext(); });
  auto* findBox = new QAction(this);
  findBox->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  addAction(findBox);
  connect(findBox, &QAction::triggered, this, [this] {
    FindEdit->setFocus(Qt::ShortcutFocusReason);
    FindEdit->selectAll();
  });

  SetUpExtensions();
  SetZoom(1.0);
}

TfrPreviewForm::~TfrPreviewForm() = default;

int TfrPreviewForm::PageCount() const { return report_.PreparedPages.Count(); }

void TfrPreviewForm::SetUpExtensions() {
  const bool gray = ReadRegistryBool(kEngineRegistryKey, "Form\\TfrDesignerForm", "GrayButtons", false);
  ToolBar->setProperty("GrayButtons", gray);
  if (gray) ToolBar->setStyleSheet("QToolButton { color: gray; }");
  const bool ruler = ReadBool("RulerH", false);
  ruler_->Widget()->setVisible(ruler);
  MIShowRuler->setChecked(!ruler_->Widget()->isHidden());
  MIShowRuler->setText(U("Линия курсора"));
}

void TfrPreviewForm::FillPageBox() {
  cbPages->clear();
  cbPages->addItem(" ");
  for (int i = 1; i <= PageCount(); ++i) cbPages->addItem(QString::number(i));
  for (QAction* a : ToolBar->actions())
    if (ToolBar->widgetForAction(a) == Panel2) a->setVisible(PageCount() > 0);
}

void TfrPreviewForm::ProbeAztec2() {
  auto run = ZORV_FIND_HOST_EXPORT(RunBlueFunction);
  if (!run) {
    btnAztec2->setEnabled(false);
    return;
  }
  std::string params = "{|| crtrun('taxi', 'GetSchtrih', '" + report_.ReportData.VariantGuid.text() + "')}";
  char answer[64] = {};
  {
    // The script call pumps events while it waits: nothing may start a preparation meanwhile.
    CurrentState& cur = frCurrent();
    const bool was = cur.preparing;
    cur.preparing = true;
    struct Restore {
      bool& flag;
      bool value;
      ~Restore() { flag = value; }
    } restore{cur.preparing, was};
    if (run(params.c_str(), answer, uint32_t(sizeof answer)) <= 0) answer[0] = 0;
  }
  answer[sizeof answer - 1] = 0;
  btnAztec2->setEnabled(std::string(answer) == "1");
}

void TfrPreviewForm::showEvent(QShowEvent* event) {
  TNVSavePosForm::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  // The host's window list (its task bar and window menu) takes the preview in while it shows.
  if (auto doAction = ZORV_FIND_HOST_EXPORT(DoActionOnFRForm))
    doAction(ui::windowIdOf(this), 0, 0);
  RestorePlacement();
  FillPageBox();
  auto show = [this](QToolButton* button, bool visible) {
    for (QAction* a : ToolBar->actions())
      if (ToolBar->widgetForAction(a) == button) a->setVisible(visible);
  };
  const bool variant = report_.ReportData.HasVariant();
  show(btnElectronic, variant);
  show(btnExportText, variant && !report_.Pages.empty());
  show(btnExportToSV, variant);
  if (report_.AztecEnabled) {
    show(btnAztec, true);
    show(btnAztec2, true);
    btnAztec->setEnabled(report_.ReportData.HasAztecViews == 1);
    ProbeAztec2();
  } else {
    show(btnAztec, false);
    show(btnAztec2, false);
  }
  ShowPage(0);
  // The keys turn and scroll the pages from the start, not the page box's items.
  scroll_->setFocus(Qt::OtherFocusReason);
}

void TfrPreviewForm::closeEvent(QCloseEvent* event) {
  SavePlacement();
  WriteBool("RulerH", !ruler_->Widget()->isHidden());
  if (auto doAction = ZORV_FIND_HOST_EXPORT(DoActionOnFRForm))
    doAction(ui::windowIdOf(this), 1, 0);
  closing_ = true;
  TNVSavePosForm::closeEvent(event);  // the dialog's own close rejects
  closing_ = false;
}

void TfrPreviewForm::reject() {
  // Escape closes the preview as its close button does: a bare reject would only hide it, leaving it
  // in the host's window list (a dead task bar tab, the login actions off) and never freed.
  if (closing_) TNVSavePosForm::reject();
  else close();
}

bool TfrPreviewForm::PreviewKey(QKeyEvent* event) {
  int key = event->key();
  ruler_->MoveByKey(key, event->modifiers());
  switch (key) {
    case 0: break;  // the ruler took it
    case Qt::Key_PageDown: ShowPage(page_ + 1); break;
    case Qt::Key_PageUp: ShowPage(page_ - 1); break;
    case Qt::Key_Home: ShowPage(0); break;
    case Qt::Key_End: ShowPage(PageCount() - 1); break;
    default: return false;
  }
  event->accept();
  return true;
}

void TfrPreviewForm::keyPressEvent(QKeyEvent* event) {
  if (!PreviewKey(event)) TNVSavePosForm::keyPressEvent(event);
}

bool TfrPreviewForm::eventFilter(QObject* watched, QEvent* event) {
  // The scroll area would scroll on PageUp, PageDown and Ctrl+Up/Down; the arrows still scroll.
  if (watched == scroll_ && event->type() == QEvent::KeyPress && PreviewKey(static_cast<QKeyEvent*>(event)))
    return true;
  if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (wheel->modifiers() & Qt::ControlModifier) {
      // One step a notch (120); a touchpad's small deltas add up to one.
      wheelDelta_ += wheel->angleDelta().y();
      for (; wheelDelta_ >= 120; wheelDelta_ -= 120) SetZoom(zoom_ * 1.25);
      for (; wheelDelta_ <= -120; wheelDelta_ += 120) SetZoom(zoom_ / 1.25);
      return true;
    }
  }
  return TNVSavePosForm::eventFilter(watched, event);
}

void TfrPreviewForm::ShowPage(int index) {
  if (PageCount() > 0) {
    const int previous = page_;
    page_ = std::clamp(index, 0, PageCount() - 1);
    if (page_ != previous) scroll_->verticalScrollBar()->setValue(0);  // another page shows from its top
    cbPages->setCurrentIndex(page_ + 1);  // the page box follows the page shown, however it was turned
  }
  PageView->Relayout();  // with no pages too: a page of the report shown before must not stay
}

void TfrPreviewForm::SetZoom(double zoom) {
  zoom_ = std::clamp(zoom, 0.25, 4.0);
  btnZoom->setText(QString::number(int(zoom_ * 100 + 0.5)) + "%");
  PageView->Relayout();
}

double TfrPreviewForm::PageWidthZoom() const {
  if (PageCount() == 0) return zoom_;
  const TfrPreparedPage& p = report_.PreparedPages.Page(page_);
  // The page view draws the page 10 pixels in from each side; the vertical scroll bar takes its room.
  const int room = scroll_->maximumViewportSize().width() - 20 - scroll_->verticalScrollBar()->sizeHint().width();
  return p.Width > 0 ? double(room) / p.Width : zoom_;
}

double TfrPreviewForm::WholePageZoom() const {
  if (PageCount() == 0) return zoom_;
  const TfrPreparedPage& p = report_.PreparedPages.Page(page_);
  const QSize room = scroll_->maximumViewportSize() - QSize(20, 20);
  return p.Width > 0 && p.Height > 0 ? std::min(double(room.width()) / p.Width, double(room.height()) / p.Height) : zoom_;
}

void TfrPreviewForm::FindNext() {
  const QString text = FindEdit->text();
  if (text.isEmpty()) {
    FindEdit->setFocus(Qt::ShortcutFocusReason);
    return;
  }
  if (!Find(text)) QMessageBox::information(this, U("Найти"), U("Текст не найден: ") + text);
}

bool TfrPreviewForm::Find(const QString& text) {
  if (text.isEmpty() || PageCount() == 0) return false;
  // On from the object found last when its page still shows, else from the current page's top;
  // round to where it began.
  const int first = foundPage_ == page_ ? foundObject_ + 1 : 0;
  for (int step = 0; step <= PageCount(); ++step) {
    const int index = (page_ + step) % PageCount();
    const auto objects = report_.PreparedPages.LoadObjects(index);
    const int from = step == 0 ? first : 0;
    const int to = step == PageCount() ? std::min(first, int(objects.size())) : int(objects.size());
    for (int i = from; i < to; ++i) {
      const TfrView& o = *objects[size_t(i)];
      if (!QText(JoinLines(o.Memo)).contains(text, Qt::CaseInsensitive)) continue;
      foundPage_ = index;
      foundObject_ = i;
      foundRect_ = QRect(o.x, o.y, std::max(o.dx, 1), std::max(o.dy, 1));
      ShowPage(index);
      // The page view draws the page 10 pixels in, at the zoom.
      const QRect shown(int(foundRect_.x() * zoom_) + 10, int(foundRect_.y() * zoom_) + 10,
                        int(foundRect_.width() * zoom_), int(foundRect_.height() * zoom_));
      if (scroll_) scroll_->ensureVisible(shown.center().x(), shown.center().y(), shown.width() / 2 + 20,
                                          shown.height() / 2 + 20);
      PageView->update();
      return true;
    }
  }
  return false;
}

bool TfrPreviewForm::SavePreparedReport(const std::string& fileName, std::string* error) {
  if (base::writeFileAtomic(fileName, report_.PreparedPages.SaveToString())) return true;
  if (error) *error = base::cp1251ToUtf8(WriteFailureText(errno));
  return false;
}

bool TfrPreviewForm::OpenPreparedReport(const std::string& fileName, std::string* error) {
  std::optional<std::string> bytes = base::readFile(fileName);
  try {
    if (!bytes) throw ReportLoadError(W("Не удалось прочитать файл"));
    report_.PreparedPages.LoadFromString(*bytes);
  } catch (const std::exception& e) {
    // The person reads what failed first; the stream's own words follow for support, with the
    // object names they quote in the stream's 8-bit text.
    if (error) *error = base::cp1251ToUtf8(W("Не удалось открыть файл ")) + fileName + "\n" + base::cp1251ToUtf8(e.what());
    return false;
  }
  FillPageBox();
  page_ = 0;
  foundPage_ = -1;  // the find's last stop was in the report shown before
  ShowPage(0);
  return true;
}

bool TfrPreviewForm::ExportToPdf(const std::string& fileName, std::string* error) {
  return report::ExportToPdf(report_.PreparedPages, fileName, error);
}

bool TfrPreviewForm::SaveByFileType(const std::string& fileName, std::string* error) {
  const std::string ext = base::extension(fileName);
  if (base::equalNoCase1251(ext, ".frp")) return SavePreparedReport(fileName, error);
  if (base::equalNoCase1251(ext, ".pdf")) return ExportToPdf(fileName, error);
  for (const ExportFilterInfo& f : frExportFilters()) {
    if (ext.empty() || !base::equalNoCase1251(ext, base::extension(f.extension))) continue;  // "*.xlsx"
    try {
      ExportPreparedPages(report_, *f.filter, fileName);
      return true;
    } catch (const std::exception& e) {
      if (error) *error = base::cp1251ToUtf8(e.what());  // the engine's texts are in the system's code page
      return false;
    }
  }
  if (error) *error = base::cp1251ToUtf8(W("Этот тип файла не поддерживается: ")) + (ext.empty() ? "?" : ext);
  return false;
}

void TfrPreviewForm::RunExport(int index) {
  const auto& filters = frExportFilters();
  QString filter = index < 0 ? U("Файл PDF (*.pdf)") : QText(filters[size_t(index)].description);
  // The filter's mask gives a name typed without an extension its own.
  if (index >= 0 && !filter.contains(QString::fromStdString(filters[size_t(index)].extension)))
    filter += " (" + QString::fromStdString(filters[size_t(index)].extension) + ")";
  const QString file = ui::saveFileName(this, U("Экспорт"), DialogFolder(), {filter});
  if (file.isEmpty()) return;
  DialogFolder() = QFileInfo(file).absolutePath();
  std::string error;
  try {
    if (index < 0) {
      if (!ExportToPdf(file.toStdString(), &error)) throw std::runtime_error(error);
    } else {
      try {
        ExportPreparedPages(report_, *filters[size_t(index)].filter, file.toStdString());
      } catch (const std::exception& e) {
        throw std::runtime_error(base::cp1251ToUtf8(e.what()));
      }
    }
  } catch (const std::exception& e) {
    // The person reads what failed first; the writer's own words follow for support.
    QMessageBox::warning(this, U("Экспорт"), U("Не удалось сохранить файл ") + file + "\n" + QString::fromStdString(e.what()));
  }
}

void TfrPreviewForm::Print() {
  QPrinter printer(QPrinter::HighResolution);
  // On the heap: the preview closed from elsewhere while the dialog is up takes it along.
  auto* dialog = new QPrintDialog(&printer, this);
  dialog->setMinMax(1, std::max(1, PageCount()));
  dialog->setOption(QAbstractPrintDialog::PrintCurrentPage);
  if (!ui::runOwnedModal(dialog)) return;
  int from = printer.fromPage(), to = printer.toPage();
  if (printer.printRange() == QPrinter::CurrentPage) from = to = page_ + 1;
  // A printer that could not start (a file that cannot be written) is said, not passed over.
  if (!PrintPreparedPages(report_.PreparedPages, printer, from, to))
    QMessageBox::warning(this, U("Печать"), U("Не удалось напечатать отчёт на ") +
                                               (printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName()));
}

std::string& TfrPreviewForm::HelpFile() {
  static std::string file;
  return file;
}

void TfrPreviewForm::ShowHelp(int context) { ShowHelpTopic(context, OpenHelp); }

int HelpContextOf(const QWidget* widget) {
  for (; widget; widget = widget->parentWidget())
    if (const int context = widget->property("helpContext").toInt()) return context;
  return 0;
}

int FocusedHelpContext(const QWidget* window) {
  const QWidget* focused = QApplication::focusWidget();
  return HelpContextOf(focused && window->isAncestorOf(focused) ? focused : window);
}

void OpenHelpInViewer(const std::string& file, int) { base::startProcess({"xdg-open", file}); }

void ShowHelpTopic(int context, const std::function<void(const std::string& file, int context)>& open) {
  std::string file = TfrPreviewForm::HelpFile();
  if (!base::fileExists(file)) {
    auto ask = ZORV_FIND_HOST_EXPORT(FR_Z5ShowMessage);
    auto choose = ZORV_FIND_HOST_EXPORT(ShowOpenDialog);
    if (ask && ask(nullptr, (W("Не найден файл справки ") + file + "." + "\r\n" + W("Хотите найти его самостоятельно?"))
                                .c_str()) == 6 &&
        choose) {
      // The dialog opens in the folder of the name it is given.
      char chosen[4096] = {};
      std::snprintf(chosen, sizeof chosen, "%s", file.c_str());
      if (choose(chosen, uint32_t(sizeof chosen), W("Файл справки|*.hlp").c_str(),
                 W("Укажите путь к файлу справки").c_str(), nullptr))
        file = std::string(chosen, strnlen(chosen, sizeof chosen));
    }
  }
  if (!base::fileExists(file)) return;
  TfrPreviewForm::HelpFile() = file;
  if (open) open(file, context);
}

}  // namespace zorv::report
