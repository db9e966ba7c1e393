/*
 * Keeps an account's analytic segments, the text that shows their codes, and the form that edits
 * them. The data link reloads the segments when the list source opens or closes, and RefreshText
 * then rebuilds the text from them. Typed text clears inSync_ and is checked against the segments
 * on validation. The form works directly on the editor's segment objects, so ShowSegments copies
 * their choices first and puts them back unless the form ends with OK.
 */
#include "shell/controls/zco/NVAnalytics.h"

#include <utility>

#include <QHeaderView>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "shell/controls/zco/zcoText.h"
#include "platform/ui/dialogs.h"
#include "shell/controls/zco/frmList.h"
#include "shell/controls/zco/zcoDataSets.h"
#include "shell/controls/zco/zcoTheme.h"

namespace zorv {

using zco::FromQ;
using zco::Q;
using zco::W;

namespace {

void Warning(const std::string& text) {
  ui::MessageBoxParams p;
  p.text = text;
  p.icon = ui::MessageIcon::Warning;
  p.buttons = {ui::okButton()};
  ui::messageBox(p);
}

// What a segment holds of the user's choice, to give back on Cancel.
struct SegmentChoice {
  TNVSegment* segment;
  std::string code, name;
  bool isAll, used;
};

}  // namespace

// Runs on closing as well as opening: with an inactive data set Load leaves the segments empty and
// the buttons disabled.
void TNVSegmentAnalyticsLink::ActiveChanged() { editor_->Load(); }

TNVSegmentAnalytics::TNVSegmentAnalytics(ui::Component* owner, QWidget* parent)
    : TNVEditButton(owner, parent), link_(this) {
  OnButtonClick = [this](int index) { ShowSegments(index); };
  // OnChange also comes from the editor's own SetText; quiet_ tells the two apart, so that just a
  // change from outside RefreshText marks the text as unchecked.
  OnChange = [this] {
    if (!quiet_) inSync_ = false;
  };
  OnValidation = [this](bool& cancel) { CheckTyped(cancel); };
}

// Detaches the link while the editor's members still exist, so a callback to Load during the
// detaching would find them whole.
TNVSegmentAnalytics::~TNVSegmentAnalytics() { link_.SetDataSource(nullptr); }

void TNVSegmentAnalytics::SetListSource(data::DataSource* source) {
  link_.SetDataSource(source);
  Load();
}

bool TNVSegmentAnalytics::ListHasRecords() const {
  data::DataSet* ds = link_.GetDataSet();
  return ds && ds->Active() && !ds->IsEmpty();
}

// Clears the old segments before anything else, so a missing or closed data set leaves none
// behind. The second button is shown when the loaded rows include a group.
void TNVSegmentAnalytics::Load() {
  data::DataSet* ds = link_.GetDataSet();
  bool anyGroup = false;
  Segments.Clear();
  if (ds && ds->Active()) anyGroup = LoadSegmentRows(Segments, *ds, filterPrefSuff_, Account);
  const bool enabled = ListHasRecords();
  ctrlButton->setEnabled(enabled);
  ctrlButton2->setEnabled(enabled);
  SetButton2Visible(anyGroup);
  RefreshText();
}

void TNVSegmentAnalytics::RefreshText() {
  quiet_ = true;
  SetText(Segments.GetCodeText());
  quiet_ = false;
  inSync_ = true;
}

// Enabling the editor must not enable a button that has no records to offer, so the list is asked
// again here.
void TNVSegmentAnalytics::SetEnabled(bool flag) {
  TNVEditButton::SetEnabled(flag);
  ctrlButton->setEnabled(flag && ListHasRecords());
}

int TNVSegmentAnalytics::GetCountSegShow() const {
  int n = 0;
  for (TNVSegment* s : Segments.Leaves()) n += s->Used ? 1 : 0;
  return n;
}

// One leaf with a code of its own makes this false; an empty list gives true.
bool TNVSegmentAnalytics::GetAnyAnalytics() const {
  for (TNVSegment* s : Segments.Leaves())
    if (!s->IsAll) return false;
  return true;
}

void TNVSegmentAnalytics::SetCodeMask(const std::string& mask) {
  Segments.SetMaskaForFilter(mask);
  RefreshText();
}

// The C++ callback runs first, then the published event. It is reached after OK in the segment
// form and after typed text has passed its check.
void TNVSegmentAnalytics::Click() {
  if (OnClick) OnClick();
  ui::EventArgs args;
  args.sender = this;
  ui::fireEvent(OnClickEvent, args);
}

// Button 2 shows groups, another button the leaves. The segments must not be reloaded while the
// form is open, because the held choices point at the segment objects.
int TNVSegmentAnalytics::ShowSegments(int button) {
  Segments.GroupMode = button == 2;
  Segments.BuildShown(button == 2);
  std::vector<SegmentChoice> held;
  for (TNVSegment* s : Segments.TopLevel()) held.push_back({s, s->Code, s->Name, s->IsAll, s->Used});
  // Top-level segments and leaves are both held, since a choice made for a group can reach the
  // segments under it. A segment found in both lists is held twice with the same values, so
  // restoring it twice changes nothing.
  for (TNVSegment* s : Segments.Leaves()) held.push_back({s, s->Code, s->Name, s->IsAll, s->Used});
  TNVFormSegmentAnalytics form(*this, this);
  const int result = form.ShowByControl(this);
  // OK rebuilds the text from the segments before telling the listeners, so they read the new
  // codes.
  if (result == ui::mrOk) {
    RefreshText();
    Click();
  } else {
    // Cancel gives back what the segments held when the form opened.
    for (const SegmentChoice& c : held) {
      c.segment->Code = c.code;
      c.segment->Name = c.name;
      c.segment->IsAll = c.isAll;
      c.segment->Used = c.used;
    }
  }
  return result;
}

// Cuts the text by position, not by searching for separators. With lengths 5 and 3 and the
// separator "-", "10200-123" is read at 0 for five characters and at 5 + 1 = 6 for three. The
// first failure sets cancel, names the segment and stops the check.
void TNVSegmentAnalytics::CheckTyped(bool& cancel) {
  if (inSync_) return;
  const std::string text = GetText();
  int number = 0;
  // Parts are found where the shown text has them: hidden segments take no place in it.
  size_t from = 0;
  for (TNVSegment* s : Segments.Leaves()) {
    // Hidden segments are counted too, so the number in a message is the segment's place among the
    // leaves, not its place in the text.
    ++number;
    if (!s->Visible) continue;
    // Moves past the segment before the Used test: an unused but visible segment is not checked,
    // yet it still takes up its place.
    const size_t at = std::exchange(from, from + size_t(s->SegmentLength) + s->Separator.size());
    if (!s->Used) continue;
    // A text that ends early gives an empty part and so the wrong-length message; substr beyond
    // the end would throw.
    const std::string part = at < text.size() ? text.substr(at, size_t(s->SegmentLength)) : std::string();
    if (int(part.size()) < s->SegmentLength) {
      cancel = true;
      Warning(W("Длина ") + std::to_string(number) + W(" сегмента неверна!"));
      return;
    }
    if (!s->LookupCode(part)) {
      cancel = true;
      Warning(W("Для сегмента ") + std::to_string(number) + W(" нет записи с кодом ") + part);
      return;
    }
  }
  Click();
}

const ui::ClassInfo& TNVSegmentAnalytics::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ip = new ui::ClassInfo("TNVSegmentAnalytics", &TNVEditButton::staticClassInfo());
    ui::ClassInfo& i = *ip;
    ui::ClassBuilder<TNVSegmentAnalytics> b(i);
    b.creatable();
    // FilterPrefSuff is published through its setter so that the setter's replacement for an empty
    // text applies to published writes too.
    b.text("FormCaption", &TNVSegmentAnalytics::FormCaption)
        .text("FilterPrefSuff", [](const TNVSegmentAnalytics& e) { return e.FilterPrefSuff(); },
              [](TNVSegmentAnalytics& e, std::string v) { e.SetFilterPrefSuff(v); })
        .integer("GridDefaultCol", &TNVSegmentAnalytics::GridDefaultCol)
        .event("OnClick", &TNVSegmentAnalytics::OnClickEvent);
    return ip;
  }();
  return *info;
}

// ---------------------------------------------------------------------------------------------

TNVFormSegmentAnalytics::TNVFormSegmentAnalytics(TNVSegmentAnalytics& editor, QWidget* parent)
    : TNVMControlForm(parent), editor_(editor) {
  resize(395, 157);
  grid = new QTableWidget(this);
  grid->setColumnCount(5);
  static const int widths[] = {110, 72, 166, 19, 23};
  for (int c = 0; c < 5; ++c) grid->setColumnWidth(c, widths[c]);
  grid->verticalHeader()->setDefaultSectionSize(18);
  grid->verticalHeader()->hide();
  grid->setHorizontalHeaderLabels(
      {QString::fromUtf8("Сегмент"), QString::fromUtf8("Код"), QString::fromUtf8("Наименование"), QString(), QString()});
  // The button and the check box are painted by delegates, not made as widgets, so their clicks
  // arrive through cellClicked below.
  grid->setItemDelegateForColumn(3, new ThemedCellDelegate(ThemedCellDelegate::Kind::Button, grid));
  grid->setItemDelegateForColumn(4, new ThemedCellDelegate(ThemedCellDelegate::Kind::CheckBox, grid));
  btnOk = new QPushButton(QString::fromUtf8("OK"), this);
  btnCancel = new QPushButton(QString::fromUtf8("Отмена"), this);
  btnOk->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grid, 1);
  AddButtonRow(*layout, {btnOk, btnCancel});
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
    if (column == 3) PickCode(row);
    else if (column == 4) ToggleUsed(row);
  });
  // Filling the table raises cellChanged as well; without the showing_ test ShowRows would start a
  // search for the cells it writes.
  connect(grid, &QTableWidget::cellChanged, this, [this](int row, int column) {
    if (showing_ || (column != 1 && column != 2)) return;
    SearchCode(row, column, base::fromQString(grid->item(row, column)->text()));
  });
  setWindowTitle(Q(editor_.FormCaption.empty() ? W("Сегменты аналитики по счету ") + editor_.Account
                                               : editor_.FormCaption));
  ShowRows();
  // The form shows exactly its rows.
  const int rows = editor_.Segments.GetShownCount() + 1;
  const int gridHeight = 18 * rows + 2 * grid->frameWidth() + 1;
  resize(width(), height() + gridHeight - grid->height());
}

TNVSegment* TNVFormSegmentAnalytics::Row(int row) const { return editor_.Segments.GetShownItem(row); }

// Rebuilds the cells from the segments, so it also serves to undo a cell edit that was not
// accepted. The table owns its items and deletes the one a new item replaces.
void TNVFormSegmentAnalytics::ShowRows() {
  showing_ = true;
  TSegmentsList& list = editor_.Segments;
  grid->setRowCount(list.GetShownCount());
  for (int r = 0; r < list.GetShownCount(); ++r) {
    TNVSegment* s = list.GetShownItem(r);
    auto put = [&](int column, const std::string& text, bool editable) {
      auto* item = new QTableWidgetItem(Q(text));
      Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      // The code and name of an unused segment cannot be typed over; PickCode and SearchCode
      // refuse such a row as well.
      if (editable && s->Used) flags |= Qt::ItemIsEditable;
      item->setFlags(flags);
      grid->setItem(r, column, item);
    };
    put(0, s->SegmentName, false);
    put(1, s->GetCodeText(), true);
    put(2, s->Name, true);
    put(3, "...", false);
    grid->item(r, 3)->setData(ThemedCellDelegate::kDisabledRole, !s->Used);
    put(4, "", false);
    grid->item(r, 4)->setData(ThemedCellDelegate::kCheckedRole, s->Used);
  }
  showing_ = false;
}

// Relies on the list's field order: code, name, then the flag for all codes. A group given one
// code has the names below it refreshed, as they depend on that code.
void TNVFormSegmentAnalytics::TakeListRow(TNVSegment& s, data::DataSet& list) {
  s.SetCode(list.Fields(0).AsString());
  s.Name = list.Fields(1).DisplayText();
  s.SetAll(list.Fields(2).AsBoolean());
  if (s.IsGroup && !s.IsAll) s.RefreshSubNames();
}

// The list is opened with the segment's own SQL text as parameter. Closing with OK on an empty
// list changes nothing.
void TNVFormSegmentAnalytics::PickCode(int row) {
  TNVSegment* s = Row(row);
  if (!s || !s->Used) return;
  OpenedNamedDataSet list("zdf.analytics.refer_analit", {data::Value(s->SQLText)});
  {
    TNVFormList form(this);
    form.SetDataSet(list.get());
    form.SetupAnalyticColumns();
    form.SetDefaultColumn(editor_.GridDefaultCol);
    form.SetCaption(s->ListCaption);
    if (ui::runModal(form) == ui::mrOk && !list->IsEmpty()) TakeListRow(*s, *list);
  }
  ShowRows();
}

// Changes the segment at once; Cancel in the form is undone by ShowSegments, not here.
void TNVFormSegmentAnalytics::ToggleUsed(int row) {
  if (TNVSegment* s = Row(row)) s->Used = !s->Used;
  ShowRows();
}

// Uses the list form for its search without running it modally. Text typed as a code is sought in
// list column 0, text typed as a name in column 1.
void TNVFormSegmentAnalytics::SearchCode(int row, int column, const std::string& text) {
  TNVSegment* s = Row(row);
  if (!s || !s->Used) {
    ShowRows();
    return;
  }
  OpenedNamedDataSet list("zdf.analytics.refer_analit", {data::Value(s->SQLText)});
  {
    TNVFormList form(this);
    form.SetDataSet(list.get());
    form.SetupAnalyticColumns();
    form.SetDefaultColumn(column == 1 ? 0 : 1);
    form.SetSearchText(text);
    form.EnterSearch();
    // Only a row the search found is taken (a miss leaves the list on some other row).
    if (form.LastFound() && !list->Fields(0).AsString().empty()) TakeListRow(*s, *list);
  }
  ShowRows();  // a miss gives the cell back the segment's own text
}

}  // namespace zorv
