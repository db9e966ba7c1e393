/*
 * Builds a page set from a report template without running its data, and shows it in a modal
 * preview or hands it to a caller's function. The window turns its controls into a settings value,
 * and RunTechnicalPreview picks one of two builders from it. One clones the memo objects and
 * rewrites their text, asking a script engine about each when a filter is given; the other lays
 * out a table of names and codes. Both fill the prepared pages of a temporary report. The engine's
 * global current state is shared, so code that replaces it saves it first and restores it in a
 * destructor.
 */
#include "shell/reports/zalSecondPreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QMessageBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/report/engine.h"
#include "platform/report/render.h"
#include "platform/report/text.h"
#include "shell/reports/frExternalView.h"

namespace zorv {

using report::W;

namespace {

constexpr uint8_t kAllFrames = report::frLeft | report::frTop | report::frRight | report::frBottom;
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kSilver = 0xC0C0C0;

// Searches an upper-cased copy but cuts from the original, so the rest of the text keeps its case.
// This relies on upper-casing keeping one byte per character, so that offsets agree. Inserted text
// is not searched again. The key must not be empty, since the loop advances by its length.
std::string ReplaceNoCase(const std::string& text, std::string_view what, const std::string& with) {
  std::string out;
  const std::string upper = base::upper1251(text), key = base::upper1251(what);
  size_t at = 0;
  for (size_t found; (found = upper.find(key, at)) != std::string::npos; at = found + key.size())
    out += text.substr(at, found - at) + with;
  return out + text.substr(at);
}

bool ContainsNoCase(const std::string& text, std::string_view what) {
  return base::upper1251(text).find(base::upper1251(what)) != std::string::npos;
}

// Runs "z5_kaktam:=" + the filter in the object's context and reads the variable back.
class FilterRunner {
public:
  FilterRunner(report::TfrReport& report, std::string filter)
      : report_(report), filter_(std::move(filter)), engine_(report), saved_(report::frCurrent()) {
    // The state was already copied in the initializer list, so it can be reset here. Scripts then
    // run against this report and engine with nothing left over from the caller.
    report::CurrentState& cur = report::frCurrent();
    cur = report::CurrentState{};
    cur.report = &report_;
    cur.engine = &engine_;
  }
  ~FilterRunner() { report::frCurrent() = saved_; }

  // Evaluates the filter for one object by making it the right side of an assignment and
  // converting the variable to a boolean.
  bool Passes(report::TfrView& view) {
    report::CurrentState& cur = report::frCurrent();
    cur.view = &view;
    cur.page = view.Parent;
    // Dropping the previous object's answer matters: if the script assigns nothing, the lookup
    // below finds no entry and the object is rejected instead of inheriting the last result.
    report_.Variables.erase("Z5_KAKTAM");
    // With the view Memo1, "LeftCopy([@1.Name],1) = '^'" becomes
    // "z5_kaktam:=LeftCopy([Memo1.Name],1) = '^'".
    std::vector<std::string> script{"z5_kaktam:=" + ReplaceNoCase(filter_, "@1", view.Name)};
    engine_.RunObjectScript(script, view.Name);
    auto it = report_.Variables.find("Z5_KAKTAM");
    return it != report_.Variables.end() && report::ToBool(it->second);
  }

private:
  report::TfrReport& report_;
  std::string filter_;
  report::TfrEngine engine_;
  // Holds the caller's state for the lifetime of the runner; the destructor writes it back, also
  // when a script throws.
  report::CurrentState saved_;
};

std::unique_ptr<report::TfrMemoView> MemoCell(int x, int y, int w, int h, const std::string& text, uint8_t frames,
                                          uint32_t fill = report::clNone) {
  auto m = std::make_unique<report::TfrMemoView>();
  m->Name = "Memo";
  m->x = x, m->y = y, m->dx = w, m->dy = h;
  m->Memo = report::SplitLines(text);
  m->FrameTyp = frames;
  m->FillColor = fill;
  m->Alignment = report::alCenter | report::alMiddle;
  m->Flags |= report::flWordWrap;
  m->FontSize = 8;
  return m;
}

}  // namespace

// The text is compared whole, including its outer spaces, and is also the default of the saved
// filter. If it changes, a previously saved value no longer matches and would be run as an
// expression.
std::string NoFilterText() { return W(" < отсутствует > "); }

// Copies each non-dialog page with its memo-derived objects. A page is added even when the filter
// rejects everything on it, so it appears blank.
void BuildStructurePreview(report::TfrReport& designed, const TechnicalPreviewSettings& settings,
                           report::TfrPreparedPages& out) {
  out.Clear();
  const bool filtered = settings.filter != NoFilterText() && !settings.filter.empty();
  // Created only for a real filter and kept for all pages, so one engine serves every object and
  // the current state is restored when the function ends.
  std::optional<FilterRunner> runner;
  if (filtered) runner.emplace(designed, settings.filter);
  for (const auto& page : designed.Pages) {
    if (page->IsDialog()) continue;
    std::vector<std::unique_ptr<report::TfrView>> objects;
    for (const auto& o : page->Objects) {
      auto* memo = dynamic_cast<report::TfrMemoView*>(o.get());
      // The filter is evaluated on the template's own object, before the copy's text and frame are
      // changed.
      if (!memo || (runner && !runner->Passes(*memo))) continue;
      std::unique_ptr<report::TfrView> copy = memo->Clone();
      // With both options on, a memo Memo5 holding "[Sum]" and "x" shows "Memo5 [Sum]" and "x".
      // With the name alone it shows "Memo5", and with neither the cell is empty.
      std::vector<std::string> text = settings.showFormula ? memo->Memo : std::vector<std::string>{};
      if (settings.showName) {
        if (text.empty()) text.push_back(memo->Name);
        else text.front() = memo->Name + " " + text.front();
      }
      copy->Memo = std::move(text);
      copy->Script.clear();
      if (settings.showFrame) copy->FrameTyp = kAllFrames;
      objects.push_back(std::move(copy));
    }
    out.AddPage(page->Width, page->Height, page->Orientation, objects);
  }
}

// Lists suspicious memo objects in a table that breaks onto new pages as needed. The result has at
// least one page, which carries just the title and column heads when nothing is found.
void BuildCheckReport(const report::TfrReport& designed, report::TfrPreparedPages& out) {
  out.Clear();
  const report::TfrPage* layout = nullptr;
  // The first non-dialog page supplies size, margins and orientation; later ones leave it
  // unchanged. Without any, a default page is used, declared at function level so the pointer
  // stays valid.
  for (const auto& p : designed.Pages)
    if (!p->IsDialog()) layout = layout ? layout : p.get();
  report::TfrPage defaults;
  if (!layout) layout = &defaults;
  const int left = layout->MarginLeft, top = layout->MarginTop;
  const int width = layout->Width - layout->MarginLeft - layout->MarginRight;
  const int bottom = layout->Height - layout->MarginBottom;

  std::vector<std::unique_ptr<report::TfrView>> objects;
  int y = top;
  // Leaves y at the column heads, not below them, because each row adds its own 20 first. Starting
  // from top, the notice is at top+20, the heads at top+75-20 = top+55, and the first row at
  // top+75.
  auto title = [&] {
    y += 20;
    objects.push_back(MemoCell(left, y, width, 30,
                           W("Данный отчет показывает ошибки в заполнении свойств Name и NalogName.\r\n"
                             "Свойства содержащие ошибки выделены красным цветом."),
                           kAllFrames));
    y += 35;
    // These x positions and widths must match those of the row cells below; they are fixed and do
    // not follow the left margin.
    for (auto [text, x, w] : {std::tuple{"Name", 50, 200}, {"NalogName", 300, 200}, {"Страница", 530, 70}, {"Объект", 610, 120}})
      objects.push_back(MemoCell(x, y, w, 16, W(text), kAllFrames, kSilver));
  };
  auto flush = [&] {
    out.AddPage(layout->Width, layout->Height, layout->Orientation, objects);
    objects.clear();
  };
  title();
  for (size_t p = 0; p < designed.Pages.size(); ++p) {
    // The number is the position among all design pages, dialogs included, since this loop does
    // not skip them.
    const std::string pageName = W("Лист ") + std::to_string(p + 1);
    for (const auto& o : designed.Pages[p]->Objects) {
      auto* memo = dynamic_cast<const report::TfrMemoView*>(o.get());
      if (!memo) continue;
      const std::string& name = memo->Name;
      const std::string& code = memo->NalogName;
      bool nameMarked = false, codeMarked = false;
      // External views are judged by name first. A default name such as "Memo3" is marked red; a
      // changed name with an empty code gets the code marked; a changed name with a code is listed
      // unmarked. A cells view with both a default name and no code is left out.
      if (auto* external = dynamic_cast<const TfrExternalView*>(memo)) {
        const bool defaultName = ContainsNoCase(name, "EXTERNALVIEW") || ContainsNoCase(name, "CELLSVIEW") ||
                                 ContainsNoCase(name, "MEMO");
        if (defaultName && code.empty() && dynamic_cast<const TfrCellsView*>(external)) continue;
        nameMarked = defaultName;
        codeMarked = !defaultName && code.empty();
      } else {
        // An ordinary memo is reported only for having a code at all, so here the code is what
        // gets marked.
        if (code.empty()) continue;
        codeMarked = true;
      }
      y += 20;
      // A row is 16 high and must end within the bottom margin. With bottom at 1000, y = 984 still
      // fits, while 985 starts a new page, where the title is repeated and y moves past the column
      // heads.
      if (y + 16 > bottom) {
        flush();
        y = top;
        title();
        y += 20;
      }
      objects.push_back(MemoCell(50, y, 200, 16, name, report::frBottom, nameMarked ? kRed : report::clNone));
      objects.push_back(MemoCell(300, y, 200, 16, code, report::frBottom, codeMarked ? kRed : report::clNone));
      objects.push_back(MemoCell(530, y, 70, 16, pageName, report::frBottom));
      objects.push_back(MemoCell(610, y, 120, 16, memo->ClassName(), report::frBottom));
    }
  }
  // Writes the last page, which the loop leaves pending.
  flush();
}

// An empty show function means the modal preview, and an empty inform function means a message
// box.
void RunTechnicalPreview(report::TfrReport& designed, const TechnicalPreviewSettings& settings,
                         const std::function<void(report::TfrReport&)>& show,
                         const std::function<void(const std::string&)>& inform) {
  const report::CurrentState saved = report::frCurrent();
  // A destructor does the restoring so that the early return, a normal end and an exception all
  // take the same path.
  struct Restore {
    report::CurrentState saved;
    ~Restore() { report::frCurrent() = saved; }
  } restore{saved};
  if (settings.activePage == 1 && settings.protocol == 1) {
    const std::string text = W("Находится в разработке");
    if (inform) inform(text);
    else QMessageBox::information(nullptr, QString(), report::QText(text));
    return;
  }
  report::TfrReport generated;
  generated.Permissions = 0;  // nothing to change in what is shown
  if (settings.activePage == 1) BuildCheckReport(designed, generated.PreparedPages);
  else BuildStructurePreview(designed, settings, generated.PreparedPages);
  // Set after building, so the preview sees the generated report as current while the filter
  // scripts ran against the designed one.
  report::frCurrent().report = &generated;
  if (show) {
    show(generated);
  } else {
    report::TfrPreviewForm preview(generated);
    preview.exec();
  }
}

// ---- The window -------------------------------------------------------------------------

TfrmSecondPreViewForm::TfrmSecondPreViewForm(QWidget* parent) : TNVSavePosForm("TfrmSecondPreViewForm", parent) {
  setObjectName("frmSecondPreViewForm");
  resize(455, 306);
  setWindowTitle(QString::fromUtf8("Технический предпросмотр"));
  auto* layout = new QVBoxLayout(this);
  Pages = new QTabWidget(this);
  layout->addWidget(Pages, 1);

  auto* structure = new QWidget(Pages);
  auto* s = new QVBoxLayout(structure);
  auto* lbl1 = new QLabel(QString::fromUtf8(
      "   Данный режим позволяет посмотреть и распечатать шаблон отчета без данных, но с отображением в объектах "
      "других свойств этих объектов. Если указано выражение фильтрации то будут выводится только объекты, "
      "удовлетворяющие данному условию."),
                          structure);
  lbl1->setObjectName("lbl1");
  lbl1->setWordWrap(true);
  s->addWidget(lbl1);
  s->addWidget(new QLabel(QString::fromUtf8("Фильтр"), structure));
  cmbFilter = new QComboBox(structure);
  cmbFilter->setObjectName("cmbFilter");
  cmbFilter->setEditable(true);
  cmbFilter->addItem(report::QText(NoFilterText()));
  cmbFilter->addItem("LeftCopy([@1.Name],1) = '^'");
  s->addWidget(cmbFilter);
  chkName = new QCheckBox(QString::fromUtf8("Отображать в ячейках название"), structure);
  chkName->setObjectName("chkName");
  chkFormula = new QCheckBox(QString::fromUtf8("Отображать в ячейках формулы"), structure);
  chkFormula->setObjectName("chkFormula");
  chkBorder = new QCheckBox(QString::fromUtf8("Всегда рисовать вокруг ячейки рамку"), structure);
  chkBorder->setObjectName("chkBorder");
  for (QCheckBox* c : {chkName, chkFormula, chkBorder}) s->addWidget(c);
  s->addStretch();
  Pages->addTab(structure, QString::fromUtf8("Структура"));

  auto* protocols = new QWidget(Pages);
  auto* p = new QVBoxLayout(protocols);
  lbProtokol = new QListWidget(protocols);
  lbProtokol->setObjectName("lbProtokol");
  lbProtokol->addItem(QString::fromUtf8("Ошибки заполнения свойств Name и NalogName (для внешней отчетности)"));
  lbProtokol->addItem(QString::fromUtf8("Пересекающиеся объекты"));
  // Selects a row from the start, so Settings reports protocol 0 until the user picks another.
  lbProtokol->setCurrentRow(0);
  p->addWidget(lbProtokol);
  Pages->addTab(protocols, QString::fromUtf8("Протоколы"));

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton("OK", QDialogButtonBox::AcceptRole)->setObjectName("btnOK");
  buttons->addButton(QString::fromUtf8("Отмена"), QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  // The fallbacks used when nothing is saved agree with the defaults of TechnicalPreviewSettings;
  // keep the two in step.
  chkName->setChecked(ReadBool("ShowName", true));
  chkFormula->setChecked(ReadBool("ShowFormula", false));
  chkBorder->setChecked(ReadBool("ShowFrame", false));
  cmbFilter->setEditText(report::QText(ReadString("Filter", NoFilterText())));
  // A saved index outside the two tabs is pulled to the nearest one, for example 5 to 1 and -1 to
  // 0.
  Pages->setCurrentIndex(std::clamp(ReadInteger("ActivePage", 0), 0, 1));
  RestorePlacement();
}

// Runs however the window was closed, so choices are kept after a cancel too. The child widgets
// are still alive here, because Qt deletes them in the base destructor. The selected protocol is
// not saved.
TfrmSecondPreViewForm::~TfrmSecondPreViewForm() {
  const TechnicalPreviewSettings s = Settings();
  WriteBool("ShowName", s.showName);
  WriteBool("ShowFormula", s.showFormula);
  WriteBool("ShowFrame", s.showFrame);
  WriteString("Filter", s.filter);
  WriteInteger("ActivePage", s.activePage);
}

TechnicalPreviewSettings TfrmSecondPreViewForm::Settings() const {
  TechnicalPreviewSettings s;
  s.showName = chkName->isChecked();
  s.showFormula = chkFormula->isChecked();
  s.showFrame = chkBorder->isChecked();
  s.filter = report::FromQText(cmbFilter->currentText());
  s.activePage = Pages->currentIndex();
  // A list with no current row returns -1, which is turned into protocol 0.
  s.protocol = std::max(0, lbProtokol->currentRow());
  return s;
}

}  // namespace zorv
