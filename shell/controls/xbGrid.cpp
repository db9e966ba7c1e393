/*
 * Shows the records of a data set as a table, lets their cells be edited and searched, and offers
 * a pop-up menu for filtering and sorting. SetDataSource makes the model between the data set and
 * the view; ApplyColumns passes the designed columns to it and ApplyColumnGeometry sets their
 * widths. The current record travels both ways, from the data set through FollowDataSet and from
 * the user through currentChanged, and the following_ flag keeps one direction from setting off
 * the other. Cell edits pass through the style delegate, which asks the grid to convert and check
 * the text before the model gets it. The menu is filled as it opens, and its entries call the
 * bound filter commands or scripts. The last part publishes the properties and events under the
 * names that forms and scripts use.
 */
#include "shell/controls/xbGrid.h"

#include "platform/ui/gridcolours.h"

#include <dlfcn.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <algorithm>
#include <stdexcept>

#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "platform/base/text.h"
#include "platform/data/format.h"
#include "platform/ui/windowids.h"
#include "shell/controls/ControlVariants.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/DateEntry.h"
#include "shell/controls/Styles.h"
#include "shell/controls/xbEdit.h"
#include "shell/core/NewDataset.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Form.h"

namespace zorv {
namespace {

// Rows a grid reads at a time as it is scrolled; reading on to a record far ahead takes up to the
// larger number at once.
constexpr int kRowsPerRead = 64;
constexpr int kMaxRowsPerRead = 16384;

// The filter captions, padded as the menu shows them before the short-cut texts.
const char* const kFilterCaptions[4] = {
    "\xCE\xE1\xF9\xE8\xE9 \xF4\xE8\xEB\xFC\xF2\xF0                             ",
    "\xCA\xEE\xED\xF2\xE5\xEA\xF1\xF2\xED\xFB\xE9 \xF4\xE8\xEB\xFC\xF2\xF0                  ",
    "\xD4\xE8\xEB\xFC\xF2\xF0 \xEF\xEE \xF2\xE5\xEA\xF3\xF9\xE5\xEC\xF3 \xE7\xED\xE0\xF7\xE5\xED\xE8\xFE ",
    "\xCE\xF2\xEC\xE5\xED\xE8\xF2\xFC \xF4\xE8\xEB\xFC\xF0                          "};
const char* const kSortByCaption = "\xD1\xEE\xF0\xF2\xE8\xF0\xEE\xE2\xE0\xF2\xFC \xEF\xEE";

// One set of command pointers serves the whole process. They are null until BindGridFilterExports
// stores a complete set, so whoever calls one tests it first.
GridFilterExports& FilterExports() {
  static GridFilterExports exports;
  return exports;
}

// A null field counts as no date field, so the result of a column lookup can be passed in
// unchecked. The number and string tests below keep the same rule.
bool IsDateField(const data::Field* f) {
  return f && (f->DataType() == data::FieldType::Date || f->DataType() == data::FieldType::DateTime);
}

bool IsNumberField(const data::Field* f) {
  using data::FieldType;
  if (!f) return false;
  const FieldType t = f->DataType();
  return t == FieldType::Float || t == FieldType::Currency || t == FieldType::SmallInt || t == FieldType::Integer ||
         t == FieldType::LargeInt;
}

bool IsStringField(const data::Field* f) {
  return f && (f->DataType() == data::FieldType::String || f->DataType() == data::FieldType::FixedChar);
}

// The text without the date separator.
std::string WithoutDateSeparators(const std::string& text) {
  std::string out;
  // With "." as the separator "12.05.2024" becomes "12052024", and a date mask nobody filled in
  // becomes blanks alone, which is how EditTextToStore recognises an empty date.
  char sep = data::DefaultFormatSettings().dateSeparator;
  for (char c : text)
    if (c != sep) out += c;
  return out;
}

// Outer blanks and letter case do not count, and the upper-casing is that of code page 1251, so
// Cyrillic compares as well. Two blank texts are equal: a style with an empty Value therefore
// matches a cell that shows nothing.
bool SameNoCase(std::string_view a, std::string_view b) {
  return base::upper1251(base::trimBlanks(a)) == base::upper1251(base::trimBlanks(b));
}

}  // namespace

// Paints the styled rows and cells and writes cell edits as the grid stores them.
class GridStyleDelegate : public QStyledItemDelegate {
public:
  // The grid is also the delegate's QObject parent, so the delegate goes with it and the reference
  // holds for the delegate's whole use.
  explicit GridStyleDelegate(xbGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    // The base fills the option from the model first; the elision and the style colours set below
    // would be overwritten if it ran later.
    QStyledItemDelegate::initStyleOption(option, index);
    // A column cuts its long texts with an ellipsis only when it asks for it.
    const xbGridColumn* column = grid_.ColumnAt(index.column());
    option->textElideMode = column && column->EndEllipsis ? Qt::ElideRight : Qt::ElideNone;
    ui::Color fill = 0, text = 0;
    if (!grid_.CheckStyles(index.row(), index.column(), fill, text)) return;
    option->backgroundBrush = QBrush(ui::toQColor(fill));
    option->palette.setColor(QPalette::Text, ui::toQColor(text));
    // The highlighted text colour is set along with the normal one, so that the style's colour
    // also holds where the text is drawn as selected.
    option->palette.setColor(QPalette::HighlightedText, ui::toQColor(text));
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    ui::Color fill = 0, text = 0;
    // A styled cell keeps its colours when selected: the style is what the user is to see.
    if (grid_.CheckStyles(index.row(), index.column(), fill, text)) opt.state &= ~QStyle::State_Selected;
    QStyledItemDelegate::paint(painter, opt, index);
    // The optional hook runs after the cell is painted and so draws on top of it. It gets the
    // original rectangle and may be unset.
    if (auto over = ControlVariants().PaintGridCell) over(grid_, *painter, option.rect, index.row(), index.column());
  }
  // The record is taken for the edit as the editor opens, not only when the value is written: a
  // record another workstation holds is refused (the table says so) and no editor opens.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The check that the index belongs to the grid's own model keeps beginEdit from being asked
    // about a foreign index. Returning no widget is how Qt is told that the edit does not start.
    if (data::DataSetModel* model = grid_.Model(); model && index.model() == model && !model->beginEdit(index))
      return nullptr;
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // No more characters than the field holds, as the platform's cell editor.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
      if (data::Field* f = grid_.Model() ? grid_.Model()->columnField(index.column()) : nullptr;
          IsStringField(f) && f->Size() > 0)
        line->setMaxLength(f->Size());
    return editor;
  }
  // The counterpart of beginEdit in createEditor. Qt destroys the editor whether the text was
  // committed or dropped, so endEdit placed here is reached both ways; in setModelData it would be
  // missed after a cancelled edit.
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
    QStyledItemDelegate::destroyEditor(editor, index);
    if (data::DataSetModel* model = grid_.Model(); model && index.model() == model) model->endEdit();
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) return QStyledItemDelegate::setModelData(editor, model, index);
    // The order matters: the text is first brought to the form to be stored (trimmed, or its date
    // completed), and that result is then checked and written. A refused text is not written, so
    // the cell keeps the record's value.
    std::string text = grid_.EditTextToStore(index.column(), TextOf(line->text()));
    // The focus is noted before the check, because the check or the write may show a message box
    // that takes it away. Comparing before and after tells that case from an editor that had no
    // focus to begin with.
    const bool typing = line->hasFocus();
    if (grid_.AcceptsEditText(index.column(), text)) model->setData(index, QtText(text), Qt::EditRole);
    // A warning came up meanwhile (no number, a value the set refused) and the editor goes once
    // this returns: the window, active again, would give its focus to its first control and the
    // area to another window. The grid keeps it instead.
    if (typing && !line->hasFocus()) grid_.setFocus(Qt::OtherFocusReason);
  }

private:
  xbGrid& grid_;
};

void PaintGridMenuItem(QPainter& painter, const QRect& rect, const QString& caption, bool separator, bool selected) {
  painter.save();
  painter.fillRect(rect, ui::toQColor(selected ? ui::clHighlight : ui::clBtnFace));
  if (separator) {
    // Etched: a shadow line over a light one.
    int y = rect.top() + 3;
    painter.setPen(ui::toQColor(ui::clBtnShadow));
    painter.drawLine(rect.left(), y, rect.right(), y);
    painter.setPen(ui::toQColor(ui::clBtnHighlight));
    painter.drawLine(rect.left(), y + 1, rect.right(), y + 1);
  } else {
    painter.setPen(ui::toQColor(selected ? ui::clHighlightText : ui::clBtnText));
    QString shown = caption;
    // The pattern removes an ampersand that no other follows. "&Open" becomes "Open", and in
    // "A&&B" the second one goes, which leaves "A&B". The replacement after it halves what is left
    // of longer runs.
    shown.remove(QRegularExpression("&(?!&)"));  // accelerator prefixes hidden
    shown.replace("&&", "&");
    painter.drawText(rect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  }
  painter.restore();
}

namespace {

// Marks the menu entries the grid draws itself.
constexpr const char* kOwnerDrawn = "zorvOwnerDrawn";

// Routes the marked entries of the grid's menus to PaintGridMenuItem; Qt draws the rest.
class GridMenuStyle : public QProxyStyle {
public:
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    auto* menu = qobject_cast<const QMenu*>(widget);
    if (element == CE_MenuItem && item && menu) {
      // The style option does not name its action, so the action is looked up by the middle of the
      // rectangle being drawn. An entry without the mark falls through to the platform's drawing.
      QAction* action = menu->actionAt(item->rect.center());
      if (action && action->property(kOwnerDrawn).toBool()) {
        // Qt hands over the caption and the short-cut text joined by a tab; the part before the
        // tab is kept.
        PaintGridMenuItem(*painter, item->rect, item->text.section('\t', 0, 0),
                          item->menuItemType == QStyleOptionMenuItem::Separator,
                          item->state & State_Selected);
        return;
      }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }
  // The separator is tall enough for its line 3 pixels down (the menus drawn here own no other).
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    QSize shown = QProxyStyle::sizeFromContents(type, option, size, widget);
    auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type == CT_MenuItem && item && item->menuItemType == QStyleOptionMenuItem::Separator)
      shown.setHeight(std::max(shown.height(), kSeparatorHeight));
    return shown;
  }
  static constexpr int kSeparatorHeight = 8;
};

// QWidget::setStyle does not take ownership, so one instance can serve all the grids' menus. It is
// made at first use, which has to come after the application object exists, since that becomes its
// parent.
QStyle* GridMenuStyleInstance() {
  static GridMenuStyle* style = [] {
    auto* made = new GridMenuStyle;
    made->setParent(qApp);  // goes with the application
    return made;
  }();
  return style;
}

// Both halves are needed: the mark picks the entry, and the style on the menu is what looks for
// the mark. Further calls for the same menu just set the same style again.
void OwnerDrawn(QMenu* menu, QAction* action) {
  action->setProperty(kOwnerDrawn, true);
  menu->setStyle(GridMenuStyleInstance());
}

}  // namespace

// Splits a list at its semicolons, except at those inside single or double quotes. The quotes stay
// in the item: a;"b;c";d gives a, then "b;c" with its quotes, then d. Blanks and line breaks
// before an item are skipped, those after it are kept.
std::vector<std::string> ParseSortList(const std::string& text) {
  std::vector<std::string> items;
  size_t i = 0, n = text.size();
  while (i < n) {
    while (i < n && (text[i] == ' ' || text[i] == '\r' || text[i] == '\n')) ++i;
    std::string item;
    while (i < n && text[i] != ';') {
      char c = text[i];
      if (c == '"' || c == '\'') {
        size_t close = text.find(c, i + 1);
        // A quote that is never closed takes the rest of the text. Setting the end to the last
        // character keeps the append within the text and ends the loop.
        if (close == std::string::npos) close = n - 1;
        item.append(text, i, close - i + 1);
        i = close + 1;
        continue;
      }
      item += c;
      ++i;
    }
    if (i < n) ++i;  // the ";"
    // Empty items are dropped, so a;;b gives two items and a closing semicolon adds none.
    // MenuPopup pairs items by position and therefore counts the filled ones alone.
    if (!item.empty()) items.push_back(std::move(item));
  }
  return items;
}

xbGrid::xbGrid(ui::Component* owner) : xbWidget<QTableView>(owner), Columns(xbGridColumn::staticClassInfo()) {
  setTabKeyNavigation(false);  // no dgTabs: Tab leaves the grid
  // Each new grid starts with an identifier of its own. IdGrid is also a published property, so a
  // form can put a fixed one in its place; the filter scripts are given this value to tell grids
  // apart.
  IdGrid = base::Guid::create().text();
  setItemDelegate(new GridStyleDelegate(*this));
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::SingleSelection);
  verticalHeader()->hide();  // no indicator column
  QObject::connect(this, &QTableView::clicked, [this](const QModelIndex& index) {
    SelectedIndex = index.column();
    // The event carries the designed column that was clicked. In a grid whose columns come from
    // the data set's fields there is no such column, so nothing is fired, though SelectedIndex has
    // already been set.
    if (!OnCellClick.assigned() || index.column() >= Columns.count()) return;
    ui::EventArgs a;
    a.sender = this;
    a.item = &Columns.item(index.column());
    ui::fireEvent(OnCellClick, a);
  });
  ApplyColorScheme(*this);
}

// The three colours are handed over together, so each of these setters stores its own and passes
// the other two as they stand.
void xbGrid::SetFixedColor(ui::Color value) {
  fixedColor_ = value;
  ui::setGridColours(*this, fixedColor_, activeCursor_, activeCursorFont_);
}

void xbGrid::SetColorActiveCursor(ui::Color value) {
  activeCursor_ = value;
  ui::setGridColours(*this, fixedColor_, activeCursor_, activeCursorFont_);
}

void xbGrid::SetColorActiveCursorFont(ui::Color value) {
  activeCursorFont_ = value;
  ui::setGridColours(*this, fixedColor_, activeCursor_, activeCursorFont_);
}

xbGrid::~xbGrid() {
  // The view lets go of the model before the model is destroyed; otherwise the table view's own
  // destruction, which comes after the members', would still hold a pointer to it.
  setModel(nullptr);
  model_.reset();
}

void xbGrid::SetDataSource(TDataSource* ds) {
  dataSource_ = ds;
  // The old model is detached and then destroyed before another is made. The connections below
  // have the model as their sender, so they end with it and cannot pile up when the source is set
  // several times. A null source leaves the grid without a model, a state the other methods test
  // for.
  setModel(nullptr);
  model_.reset();
  if (!ds) return;
  model_ = std::make_unique<data::DataSetModel>(&ds->Source);
  model_->setFetchBatch(kRowsPerRead);
  setModel(model_.get());
  QObject::connect(model_.get(), &data::DataSetModel::currentRecordChanged, this, [this] { FollowDataSet(); });
  // A value the data set refused is said; the cell shows the record's value again.
  QObject::connect(model_.get(), &data::DataSetModel::editFailed, this, [](const QString& message) {
    ShowMessage(base::utf8ToCp1251("Значение не записано: ") + TextOf(message), diExclamation);
  });
  // A reset drops the view's current index and may change the number of columns, so the widths are
  // set again and the grid is put back on the data set's record.
  QObject::connect(model_.get(), &QAbstractItemModel::modelReset, this, [this] {
    ApplyColumnGeometry();
    FollowDataSet();
  });
  ApplyColumns();
  FollowDataSet();
}

// Gives null for a column outside the designed ones. The model can have more columns than that, as
// it makes its own from the fields when none are designed, so a column number from the model needs
// the null test.
const xbGridColumn* xbGrid::ColumnAt(int column) const {
  return column >= 0 && column < Columns.count() ? &static_cast<const xbGridColumn&>(Columns.item(column)) : nullptr;
}

// Hands the designed columns to the model in their order, so a model column and its entry in
// Columns share one number. During an update it does nothing, because SetUpdating calls it at the
// end. The widths come last, since they depend on the columns the model then has.
void xbGrid::ApplyColumns() {
  if (!model_ || updating_ > 0) return;
  std::vector<data::DataSetModel::ColumnSpec> layout;
  for (int i = 0; i < Columns.count(); ++i) {
    const xbGridColumn& c = *ColumnAt(i);
    layout.push_back({c.FieldName, c.Title.Caption, int(c.Alignment), c.ReadOnly, int(c.Title.Alignment)});
  }
  ApplyReadOnly();
  model_->setColumns(std::move(layout));
  ApplyColumnGeometry();
}

void xbGrid::ApplyReadOnly() {
  // The cells are asked whether they may be edited as an editor opens: the rows read stay (a
  // script that locks a posted document's lines must not have them read again).
  if (model_) model_->setReadOnly(ReadOnly || !(Options & dgEditing));
}

// Works out all the widths first and sets them afterwards. Visible auto-fit columns share the room
// the fixed ones leave, in proportion to their scaled design widths; hidden columns take no part,
// but keep their place in the list so that its positions match the column numbers.
void xbGrid::ApplyColumnGeometry() {
  if (!model_) return;
  const int count = std::min(Columns.count(), model_->columnCount());
  std::vector<int> widths;
  int fixed = 0, shares = 0, lastFit = -1;
  for (int i = 0; i < count; ++i) {
    const xbGridColumn& c = *ColumnAt(i);
    // The scale counts in tenths: 10 leaves the width as designed, and 15 turns 100 into 150. A
    // negative width becomes 0.
    widths.push_back(std::max(0, MulDiv(c.Width, columnScale_, 10)));
    if (!c.Visible) continue;
    if (AutoFitColWidths && c.AutoFitColWidth) {
      shares += widths.back();
      lastFit = i;
    } else {
      fixed += widths.back();
    }
  }
  // The test also guards the division below, since auto-fit columns whose widths are all 0 add up
  // to no shares.
  if (shares > 0) {
    // The room left by the fixed columns, shared out; the last auto-fit column takes what the
    // rounding leaves, so no horizontal scroll bar appears.
    const int room = std::max(viewport()->width() - fixed, 0);
    int given = 0;
    for (int i = 0; i < count; ++i) {
      const xbGridColumn& c = *ColumnAt(i);
      if (!c.Visible || !c.AutoFitColWidth) continue;
      // With a viewport of 300, 100 taken by fixed columns and three auto-fit columns of 70, the
      // room is 200 and the shares are 210. The first two get 70 * 200 / 210 = 66 each and the
      // last 200 - 132 = 68. The product is formed in 64 bits so that large widths cannot overflow
      // it. Without any room left they all become 0.
      widths[size_t(i)] = i == lastFit ? room - given : int(int64_t(widths[size_t(i)]) * room / shares);
      given += widths[size_t(i)];
    }
  }
  for (int i = 0; i < count; ++i) {
    setColumnWidth(i, widths[size_t(i)]);
    setColumnHidden(i, !ColumnAt(i)->Visible);
  }
}

void xbGrid::resizeEvent(QResizeEvent* e) {
  xbWidget<QTableView>::resizeEvent(e);
  // Without auto-fit the widths do not depend on the viewport, so a resize leaves them alone,
  // including those the user has dragged.
  if (AutoFitColWidths) ApplyColumnGeometry();
}

// Options, TitleFont and Columns are published as plain members without a setter, so assigning
// them changes nothing on screen; this step carries them to the view. A grid that uses its
// parent's font keeps that for the titles too.
void xbGrid::loaded() {
  xbWidget<QTableView>::loaded();
  ApplyOptions();
  if (!ParentFont) ApplyTitleFont();
  ApplyColumns();
}

void xbGrid::ApplyOptions() {
  setSelectionBehavior(RowSelect() ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void xbGrid::SetRowSelect(bool on) {
  // The bit is widened before it is inverted, so that the mask clears this one option and leaves
  // the rest of the 64-bit set as it was.
  Options = on ? (Options | dgRowSelect) : (Options & ~int64_t(dgRowSelect));
  ApplyOptions();
  viewport()->update();
}

void xbGrid::ApplyTitleFont() { horizontalHeader()->setFont(TitleFont.toQFont()); }

bool xbGrid::event(QEvent* e) {
  // Esc and Enter end the new record's row here, before the form's own keys take them.
  if (e->type() == QEvent::ShortcutOverride && model_ && model_->inserting()) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press instead of
      // a short cut. keyPressEvent then posts or cancels the new record.
      e->accept();
      return true;
    }
  }
  // Font2Name, Font2Size, Font3Size and ColumnScale are not among the published properties; set by
  // name they become Qt dynamic properties, and this event is where their values take effect.
  if (e->type() == QEvent::DynamicPropertyChange) {
    QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName();
    QVariant value = property(name);
    if (name == "Font2Name") {
      TitleFont.name = TextOf(value.toString());
      ApplyTitleFont();
    } else if (name == "Font2Size") {
      TitleFont.height = value.toInt();
      ApplyTitleFont();
    } else if (name == "Font3Size") {
      FooterFont.height = value.toInt();
    } else if (name == "ColumnScale" && value.toInt() > 0) {
      // A value that is zero, negative or no number is passed over and the last scale stays, since
      // a scale of 0 would shrink the columns to nothing.
      columnScale_ = value.toInt();
      ApplyColumnGeometry();
    }
  }
  return xbWidget<QTableView>::event(e);
}

QWidget* xbGrid::CellEditor() const {
  if (state() != QAbstractItemView::EditingState) return nullptr;
  QWidget* editor = indexWidget(currentIndex());
  // When the current index has no widget of its own, the focused widget is tried instead. It
  // counts only if it lies inside the grid, so a control elsewhere on the form is not taken for
  // the editor.
  if (!editor) editor = QApplication::focusWidget();
  return editor && editor != this && isAncestorOf(editor) ? editor : nullptr;
}

bool xbGrid::EditorMode() const { return state() == QAbstractItemView::EditingState; }

void xbGrid::SetEditorMode(bool on) {
  if (on) {
    // Without a current cell, or with an editor already open, switching the mode on does nothing.
    if (!EditorMode() && currentIndex().isValid()) edit(currentIndex());
    return;
  }
  // Leaving editor mode keeps what was typed, as leaving the cell does.
  if (QWidget* editor = CellEditor()) {
    // Commit comes before close: it runs the delegate's setModelData, which needs the editor and
    // its text. NoHint keeps the view from moving on to another cell.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

// Updates nest, and the outermost pair is the one that counts. After two begins the first end
// merely lowers the count; the second applies the columns and turns painting on again.
void xbGrid::SetUpdating(bool begin) {
  if (begin) {
    if (updating_++ == 0) setUpdatesEnabled(false);
    return;
  }
  // An end without a begin is ignored, so the count cannot fall below 0 and spoil the next pair.
  if (updating_ == 0) return;
  if (--updating_ > 0) return;
  // This has to follow the count reaching 0, as ApplyColumns returns early during an update, and
  // to precede the repaint, so that the old layout is not painted once more.
  ApplyColumns();
  setUpdatesEnabled(true);
}

int32_t xbGrid::SelectedRow() const { return model_ ? model_->currentRow() : -1; }

// Reads further rows until the wanted one is there or the set has no more; a row that does not
// exist leaves the selection as it was. Setting the index goes through currentChanged, which moves
// the data set to that record. The column is kept, or taken from SelectedIndex when no cell is
// current.
void xbGrid::SetSelectedRow(int32_t row) {
  if (!model_) return;
  while (row >= model_->rowCount() && model_->canFetchMore({})) model_->fetchMore({});
  if (row < 0 || row >= model_->rowCount()) return;
  int column = currentIndex().isValid() ? currentIndex().column() : std::max(0, int(SelectedIndex));
  setCurrentIndex(model_->index(row, std::min(column, std::max(0, model_->columnCount() - 1))));
}

TApolloTable* xbGrid::DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

data::DataSet* xbGrid::AnyDataSet() const { return dataSource_ ? dataSource_->Source.GetDataSet() : nullptr; }

data::Field* xbGrid::SelectedField() const {
  if (model_ && SelectedIndex >= 0 && SelectedIndex < model_->columnCount()) return model_->columnField(SelectedIndex);
  return nullptr;
}

// Looks in three places and takes the first that covers SelectedIndex: the designed column, whose
// name is given even if the data set has no such field, then the model's column, then the table's
// field at that position. An empty name means that none of them did.
std::string xbGrid::SelectedFieldName() const {
  if (SelectedIndex >= 0 && SelectedIndex < Columns.count())
    return static_cast<xbGridColumn&>(Columns.item(SelectedIndex)).FieldName;
  if (data::Field* f = SelectedField()) return f->FieldName();
  if (TApolloTable* ds = DataSet(); ds && SelectedIndex >= 0 && SelectedIndex < ds->FieldCount())
    return ds->Fields(SelectedIndex).FieldName();
  return {};
}

void xbGrid::SelectFirstColumn() {
  // The index is set even when no cell is current, because FollowDataSet and SetSelectedRow start
  // from it when they next pick a cell.
  SelectedIndex = 0;
  if (model_ && currentIndex().isValid()) setCurrentIndex(model_->index(currentIndex().row(), 0));
}

uint32_t xbGrid::GetActiveCellHandle() const {
  QWidget* editor = CellEditor();
  if (!editor) return 0;
  uint32_t id = ui::windowIdOf(editor);
  // An editor that already has an id keeps it, and one without is registered on demand. A result
  // of 0 means that no cell is being edited.
  return id ? id : ui::registerWindow(editor);
}

// ---- styles and cell texts --------------------------------------------------------------------

std::string xbGrid::CellText(int row, int column) const {
  // Gives the text as displayed, after formatting, in the program's own encoding. The caller must
  // have made sure there is a model.
  return TextOf(model_->data(model_->index(row, column), Qt::DisplayRole).toString());
}

// Goes through the model's columns from the left and, for each, the styles from first to last; the
// first match wins. A row style on field STATE with Value X colours the whole row whose STATE
// shows X, even if that column is hidden, because hidden columns stay in the model. On false the
// two colours are left untouched.
bool xbGrid::CheckStyles(int row, int column, ui::Color& fill, ui::Color& text) const {
  if (!model_) return false;
  try {
    data::Field* painted = model_->columnField(column);
    for (int c = 0; c < model_->columnCount(); ++c) {
      data::Field* f = model_->columnField(c);
      if (!f) continue;
      std::string shown = CellText(row, c);
      for (int s = 0; s < 5; ++s) {
        TclStyle* st = const_cast<TclStyles&>(Styles).Item(s);
        if (!SameNoCase(st->FieldName, f->FieldName()) || !SameNoCase(st->Value, shown)) continue;
        // A cell style colours just the column of its own field, while a row style skips this test
        // and applies to whichever cell is being painted.
        if (st->StyleObject == TclStyle::soCell && !(painted && SameNoCase(painted->FieldName(), f->FieldName())))
          continue;
        fill = st->FillColor;
        text = st->TextColor;
        return true;
      }
    }
  } catch (const std::exception& e) {
    // The delegate calls this while painting, and an exception must not pass through Qt's event
    // handling, so the failure is logged and the cell is drawn without a style.
    LogError("xbGrid.CheckStyles: " + std::string(e.what()));
  }
  return false;
}

bool xbGrid::AcceptsEditText(int column, const std::string& text) const {
  data::Field* f = model_ ? model_->columnField(column) : nullptr;
  // Blank text is accepted for a number field, which is how a value can be cleared. Fields of
  // other types are not judged here; the data set may still refuse what is written.
  if (!IsNumberField(f) || base::trimBlanks(text).empty() || data::ParseTypedFloat(text)) return true;
  ShowMessage(base::utf8ToCp1251("«") + std::string(base::trimBlanks(text)) +
                  base::utf8ToCp1251("» — не число. Дробную часть отделяйте запятой или точкой."),
              diExclamation);
  return false;
}

std::string xbGrid::EditTextToStore(int column, const std::string& text) const {
  data::Field* f = model_ ? model_->columnField(column) : nullptr;
  if (IsStringField(f) && TrimEditText) return base::trimmed(text);
  if (!IsDateField(f)) return text;
  // A mask holding nothing but separators and blanks stands for no date and is stored as empty
  // text.
  if (base::trimBlanks(WithoutDateSeparators(text)).empty()) return {};
  // A short date is completed when the cell is left (a day alone takes this month and year).
  if (base::trimBlanks(text).size() < 10) {
    // A full date such as 12.05.2024 has 10 characters, so anything shorter is tried here. The day
    // comes from the same replaceable function the edits use, so both complete dates alike. If
    // completion fails, the text goes on as typed.
    DateCompletion done = CompleteDate(text, xbEdit::Today()());
    if (done.outcome == DateCompletion::Completed) return done.text;
  }
  return text;
}

// ---- following the data set -------------------------------------------------------------------

void xbGrid::FollowDataSet() {
  // The flag is up while either side moves the other. Without it, setting the index here would
  // call currentChanged, which would move the data set again in the middle of its own
  // notification.
  if (!model_ || following_) return;
  int row = model_->currentRow();
  // A record beyond the rows read so far: read on up to it. Finding the record looks through every
  // row read, so each read doubles: a record at the end of many thousands costs a few looks, not
  // one per page.
  for (int batch = kRowsPerRead; row < 0 && model_->canFetchMore({}); batch = std::min(batch * 2, kMaxRowsPerRead)) {
    // The batches grow 64, 128, 256 and so on. Six of them add 4032 rows and seven add 8128, so a
    // record 5000 rows further on is reached with the seventh read.
    model_->setFetchBatch(batch);
    model_->fetchMore({});
    row = model_->currentRow();
  }
  // The small batch is put back, so that ordinary scrolling does not go on reading thousands of
  // rows at once. If the record was not found even then, the current cell stays where it is.
  model_->setFetchBatch(kRowsPerRead);
  if (row < 0) return;
  following_ = true;
  int column = currentIndex().isValid() ? currentIndex().column() : std::max(0, int(SelectedIndex));
  setCurrentIndex(model_->index(row, std::min(column, std::max(0, model_->columnCount() - 1))));
  // Rows read on up to the record (or a set read anew) leave the scroll range to a later layout;
  // without it now the view would stop short of the record.
  if (isVisible()) {
    executeDelayedItemsLayout();
    scrollTo(currentIndex());
  }
  following_ = false;
}

void xbGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (!current.isValid()) return;
  // What was typed searched the column left; the new one starts afresh.
  if (previous.isValid() && previous.column() != current.column()) incSearch_.clear();
  SelectedIndex = current.column();
  // Nothing is moved when the change came from the data set itself, or when only the column
  // changed and the row is already the current record.
  if (following_ || !model_ || current.row() == model_->currentRow()) return;
  following_ = true;
  try {
    model_->setCurrentRow(current.row());
  } catch (const ERecordGone& e) {
    // Another user removed the row's record (or a rollback took it away): once this move is over
    // the rows are read anew and the grid stands where the record was.
    QMetaObject::invokeMethod(
        this,
        [this, recNo = e.RecNo] {
          try {
            // The record number was copied, because the exception is gone by the time this runs.
            // The data set is looked up again, as the source may have changed in between. The grid
            // is the context of the queued call, so the call is dropped if the grid is destroyed
            // first.
            if (TApolloTable* ds = DataSet()) ds->StandNearRecord(recNo);
          } catch (const std::exception& e) {
            LogError("xbGrid.RowChanged: " + std::string(e.what()));
          }
        },
        Qt::QueuedConnection);
  } catch (const std::exception& e) {
    LogError("xbGrid.RowChanged: " + std::string(e.what()));
  }
  // The handlers above end here too, so a failed move also lowers the flag. Left up, it would stop
  // the grid and the data set from following each other.
  following_ = false;
}

// ---- keys and leaving -------------------------------------------------------------------------

bool xbGrid::IncrementalSearch(const std::string& typed) {
  TApolloTable* ds = DataSet();
  data::Field* f = SelectedField();
  if (!ds || !f) return false;
  // A pause longer than the time limit starts a new search, so the next character is taken as the
  // first of a new text.
  if (!incSearchClock_.isValid() || incSearchClock_.elapsed() > kIncSearchTimeoutMs) incSearch_.clear();
  // A space cannot begin a search, but within one it is a character like any other.
  if (incSearch_.empty() && typed == " ") return false;
  std::string wanted = incSearch_ + typed;
  // Dates are searched without separators: after "12", typing "." still looks for "12", and "05"
  // then makes it "1205".
  if (IsDateField(f)) wanted = WithoutDateSeparators(wanted);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool found = false;
  try {
    found = DsObyFind(ds, f->FieldName(), wanted);
  } catch (const std::exception& e) {
    LogError("xbGrid.IncrementalSearch: " + std::string(e.what()));
  }
  QApplication::restoreOverrideCursor();
  // The pack keeps the text typed so far only when it was found.
  if (found) incSearch_ = wanted;
  incSearchClock_.restart();
  FollowDataSet();
  return true;
}

void xbGrid::keyPressEvent(QKeyEvent* e) {
  // Shift is left out on purpose, since capitals are typed with it; with Ctrl or Alt the key is a
  // command, not text.
  bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  QString t = e->text();
  if (model_ && model_->inserting() && state() != QAbstractItemView::EditingState) {
    // The new record's row: Enter posts it, Esc cancels it, a typed character starts its cell.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      if (e->key() == Qt::Key_Escape) model_->revert();
      else model_->submit();
      return e->accept();
    }
    if (plain && t.size() == 1 && t.at(0).isPrint()) {
      // Qt opens an editor for a trigger only if that trigger is enabled, so typing is allowed for
      // this one call and the grid's own setting is put back at once. The event is passed along so
      // that the first character reaches the editor. If no editor opens, the key goes on to the
      // handling below.
      const EditTriggers triggers = editTriggers();
      setEditTriggers(triggers | AnyKeyPressed);
      const bool opened = edit(currentIndex(), AnyKeyPressed, e);
      setEditTriggers(triggers);
      if (opened) return e->accept();
    }
  }
  if ((OptionsEh & dghIncSearch) && plain && state() != QAbstractItemView::EditingState && t.size() == 1 &&
      t.at(0).isPrint() && DataSet()) {
    // The search path does not reach the base class's keyPressEvent, so the KeyDown and KeyPress
    // steps are run here. KeyDown can refuse the key, and then no search takes place.
    int vk = ui::vkOf(*e);
    if (!KeyDown(vk, ui::shiftStateOf(e->modifiers()))) return e->accept();
    KeyPress(t.toStdString());
    ++keysPassed;
    IncrementalSearch(TextOf(t));
    return e->accept();
  }
  // Any other key ends the search text, while a modifier alone does not; otherwise pressing Shift
  // for a capital would throw away what was typed so far.
  if (e->key() != Qt::Key_Shift && e->key() != Qt::Key_Control && e->key() != Qt::Key_Alt) incSearch_.clear();
  xbWidget<QTableView>::keyPressEvent(e);
}

// ---- the pop-up menu --------------------------------------------------------------------------

const GridFilterExports& BoundGridFilterExports() { return FilterExports(); }

void xbGrid::BindGridFilterExports() {
  GridFilterExports found;
  found.filter = reinterpret_cast<GridFilterCommand>(dlsym(RTLD_DEFAULT, "BuildHBContextFilterMDI"));
  found.byCurrentValue = reinterpret_cast<GridFilterCommand>(dlsym(RTLD_DEFAULT, "BuildHBContextFilterByCurrValueMDI"));
  found.restore = reinterpret_cast<GridFilterCommand>(dlsym(RTLD_DEFAULT, "RestoreHBFilterMDI"));
  // All three commands or none: the shared set is replaced only after each was found, so a failed
  // attempt leaves an earlier binding as it was.
  if (!found.filter || !found.byCurrentValue || !found.restore)
    throw std::runtime_error("xbGrid.BindGridFilterExports: the shell module lacks the filter commands");
  FilterExports() = found;
  filterExportsBound = true;
}

void xbGrid::AddGridFilterMenu() {
  if (!popup_) {
    popup_ = new QMenu(this);
    popup_->setObjectName(QtText("xxxPopup" + name()));
  }
  // The named entry shows that the commands were added before, so calling this again does not
  // double them.
  if (popup_->findChild<QAction*>("xxxFilter", Qt::FindDirectChildrenOnly)) return;
  auto caption = [this](int i) { return QtText(kFilterCaptions[i] + FilterShortCuts[i]); };
  generalFilter_ = new QMenu(caption(0), popup_);
  // The submenu stays disabled until MenuPopup has received a list of filters for it.
  generalFilter_->menuAction()->setEnabled(false);
  popup_->addMenu(generalFilter_);
  struct Command {
    const char* name;
    GridFilterCommand GridFilterExports::*fn;
  };
  const Command commands[] = {{"xxxFilter", &GridFilterExports::filter},
                              {"xxxContextFilterValue", &GridFilterExports::byCurrentValue},
                              {"xxxFilterCancel", &GridFilterExports::restore}};
  for (int i = 0; i < 3; ++i) {
    QAction* a = new QAction(caption(i + 1), popup_);
    a->setObjectName(commands[i].name);
    // The action remembers which member to use, not the function itself, and reads it when
    // clicked. The menu may thus be built before the commands are bound; until then a click does
    // nothing.
    QObject::connect(a, &QAction::triggered, [fn = commands[i].fn] {
      if (GridFilterCommand command = FilterExports().*fn) command();
    });
    popup_->addAction(a);
  }
  OwnerDrawn(popup_, popup_->addSeparator());
  QObject::connect(popup_, &QMenu::aboutToShow, this, [this] { MenuPopup(); });
}

void xbGrid::contextMenuEvent(QContextMenuEvent* e) {
  if (!popup_) return xbWidget<QTableView>::contextMenuEvent(e);
  popup_->popup(e->globalPos());
  e->accept();
}

void xbGrid::MenuPopup() {
  TApolloTable* ds = DataSet();
  if (!ds) return;
  try {
    // The text "nof" marks a list not asked for yet. The answer replaces it, even an empty one, so
    // the script is called once per grid; if the call throws, the mark stays and the next opening
    // asks again.
    if (filterList_ == "nof" && generalFilter_) {
      filterList_ = xbsCallText(0, "GetFilterListForShell",
                                {XbsArg::Text(ActiveConfig.UserId), XbsArg::Text(IdGrid)}, "%s%s");
      if (!filterList_.empty()) {
        generalFilter_->menuAction()->setEnabled(true);
        std::vector<std::string> parts;
        Split(";", filterList_, parts, true);
        // The list comes in threes: key, caption and "1" for checked. "5;Mine;1;7;Rest;0" gives
        // two entries, the first one checked. An incomplete group at the end is left out. The key
        // is kept as the action's data for OnUserFilterClick.
        for (size_t i = 0; i + 2 < parts.size(); i += 3) {
          QAction* a = generalFilter_->addAction(QtText(parts[i + 1]));
          a->setToolTip(QtText(parts[i]));
          a->setData(QtText(parts[i]));
          a->setCheckable(true);
          a->setChecked(parts[i + 2] == "1");
          QObject::connect(a, &QAction::triggered, this, [this, a] { OnUserFilterClick(a); });
        }
      }
    }
    if (!ds->Active()) return;
    std::vector<std::string> items = ParseSortList(ds->SortList());
    if (items.empty()) return;
    // The sort list holds pairs of an order and its caption, so more than two items means there is
    // a choice to offer. With a single order no submenu is made.
    if (!sortMenu_ && items.size() > 2) {
      sortMenu_ = new QMenu(QtText(kSortByCaption), popup_);
      sortMenu_->menuAction()->setObjectName("xxxSortBy");
      popup_->addMenu(sortMenu_);
      OwnerDrawn(popup_, sortMenu_->menuAction());
    }
    if (!sortMenu_) return;
    // The first caption being there already means the list was added at an earlier opening, so the
    // entries are not added twice.
    for (QAction* a : sortMenu_->actions())
      if (TextOf(a->text()) == items[1]) return;
    for (size_t i = 0; i + 1 < items.size(); i += 2) {
      QAction* a = sortMenu_->addAction(QtText(items[i + 1]));
      a->setObjectName(QtText("itm" + std::to_string(i)));
      OwnerDrawn(sortMenu_, a);
      a->setToolTip(QtText(items[i]));
      a->setData(QtText(items[i]));
      // Entries are passed on by pair number: items 0, 2 and 4 become positions 0, 1 and 2, while
      // the object names keep the item numbers, as in itm2 for position 1.
      int position = int(i / 2);
      QObject::connect(a, &QAction::triggered, this, [this, a, position] { OnSortItemEvent(a, position); });
    }
  } catch (const std::exception& e) {
    LogError("xbGrid.MenuPopup: " + std::string(e.what()));
  }
}

void xbGrid::OnUserFilterClick(QAction* item) {
  try {
    TApolloTable* ds = DataSet();
    if (!ds) return;
    xbsCall(0, "StartFrmFilterDefFunc",
            {XbsArg::Text(ActiveConfig.UserId), XbsArg::Text(IdGrid), XbsArg::Int(ds->xbsContainerPointer),
             XbsArg::Text(TextOf(item->data().toString()))},
            "%s%s%p%s");
  } catch (const std::exception& e) {
    ReportException(e, "xbGrid.OnUserFilterClick");
  }
}

// The script object of the form that owns the grid, read through its published HBForm property.
// The property is looked up first, because an owner need not have one; 0 then stands for no form,
// and CallStartfrmSort makes no call.
int32_t xbGrid::FormObject() const {
  ui::Component* form = owner();
  if (!form || !form->classInfo().findProperty("HBForm")) return 0;
  return int32_t(ui::getPropertyOrdinal(*form, "HBForm"));
}

void xbGrid::CallStartfrmSort(int index) {
  int32_t form = FormObject();
  TApolloTable* ds = DataSet();
  if (!form || !ds) return;
  // The form's object is both the target of the call and its first argument. The names of the grid
  // and the data set let the script find them, and the index is the pair number from the sort
  // list.
  xbsCall(form, "StartfrmSort",
          {XbsArg::Int(form), XbsArg::Text(name()), XbsArg::Text(ds->name()), XbsArg::Int(index)}, "%p");
}

void xbGrid::OnSortItemEvent(QAction* item, int position) {
  try {
    CallStartfrmSort(position);
  } catch (const std::exception& e) {
    LogError("xbGrid.OnSortItemEvent(" + TextOf(item->data().toString()) + "): " + e.what());
  }
}

// ---- published --------------------------------------------------------------------------------

const ui::ClassInfo& TclStyle::staticClassInfo() {
  // The description is built at the first call and kept until the program ends, so references to
  // it remain valid. The other classes below do the same.
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("TclStyle", nullptr);
    ui::ClassBuilder<TclStyle>(*ci)
        .text("FieldName", &TclStyle::FieldName)
        .text("Value", &TclStyle::Value)
        .colour("FillColor", &TclStyle::FillColor)
        .colour("TextColor", &TclStyle::TextColor)
        .enumeration("StyleObject", {"soRow", "soCell"}, &TclStyle::StyleObject);
    return ci;
  }();
  return *info;
}

const ui::ClassInfo& TclStyles::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("TclStyles", nullptr);
    ui::ClassBuilder<TclStyles>(*ci)
        .object("Style1", &TclStyles::Style1)
        .object("Style2", &TclStyles::Style2)
        .object("Style3", &TclStyles::Style3)
        .object("Style4", &TclStyles::Style4)
        .object("Style5", &TclStyles::Style5);
    return ci;
  }();
  return *info;
}

const ui::ClassInfo& xbColumnTitle::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("TColumnTitleEh", nullptr);
    // The caption alone is published. The title's alignment is passed to the model by
    // ApplyColumns, but cannot be set by name through this description.
    ui::ClassBuilder<xbColumnTitle>(*ci).text("Caption", &xbColumnTitle::Caption);
    return ci;
  }();
  return *info;
}

const ui::ClassInfo& xbGridColumn::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    // The columns' properties are plain members, so changing one does not alter the grid by
    // itself; ApplyColumns, or the end of an update, makes it visible. Enumeration names are given
    // without numbers, so their order has to match the values.
    auto* ci = new ui::ClassInfo("xbGridColumn", nullptr);
    ui::ClassBuilder<xbGridColumn>(*ci)
        .item()
        .text("FieldName", &xbGridColumn::FieldName)
        .object("Title", &xbGridColumn::Title)
        .integer("Width", &xbGridColumn::Width)
        .enumeration("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"}, &xbGridColumn::Alignment)
        .boolean("ReadOnly", &xbGridColumn::ReadOnly)
        .boolean("Visible", &xbGridColumn::Visible)
        .boolean("EndEllipsis", &xbGridColumn::EndEllipsis)
        .boolean("AutoFitColWidth", &xbGridColumn::AutoFitColWidth)
        .integer("ID", &xbGridColumn::ID);
    return ci;
  }();
  return *info;
}

const ui::ClassInfo& xbGrid::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbGrid", &xbControl::staticClassInfo());
    // Properties marked as not stored are states of the running grid, such as the open editor or
    // the selected row. Those with a null setter can be read but not set.
    ui::ClassBuilder<xbGrid> b(*ci);
    b.creatable();
    PublishDataSource<xbGrid>(*ci);
    b.collection("Columns", &xbGrid::Columns, xbGridColumn::staticClassInfo())
        .object("Styles", &xbGrid::Styles)
        .boolean("TrimEditText", &xbGrid::TrimEditText)
        .boolean("AutoFitColWidths", &xbGrid::AutoFitColWidths)
        .text("SearchMenuNameVar", &xbGrid::SearchMenuNameVar)
        .boolean("ReadOnly", [](const xbGrid& g) { return g.ReadOnly; },
                 [](xbGrid& g, bool v) {
                   g.ReadOnly = v;
                   g.ApplyReadOnly();  // the cells follow at once
                 })
        .boolean("Flat", &xbGrid::Flat)
        .boolean("Ctl3D", &xbGrid::Ctl3D)
        .boolean("ParentCtl3D", &xbGrid::ParentCtl3D)
        .set("Options", {"dgEditing", "dgAlwaysShowSelection", "dgIndicator", "dgConfirmDelete", "dgRowSelect"},
             &xbGrid::Options)
        .set("OptionsEh", {"dghFixed3D", "dghEnterAsTab", "dghIncSearch", "dghPreferIncSearch"}, &xbGrid::OptionsEh)
        .set("AllowedOperations", {"alopInsertEh", "alopUpdateEh", "alopDeleteEh", "alopAppendEh"},
             &xbGrid::AllowedOperations)
        .text("IdGrid", &xbGrid::IdGrid)
        .integer("SelectedIndex", &xbGrid::SelectedIndex)
        .font("TitleFont", &xbGrid::TitleFont)
        .font("FooterFont", &xbGrid::FooterFont)
        .colour("FixedColor", &xbGrid::FixedColor, &xbGrid::SetFixedColor)
        .colour("ColorActiveCursor", &xbGrid::ColorActiveCursor, &xbGrid::SetColorActiveCursor)
        .colour("ColorActiveCursorFont", &xbGrid::ColorActiveCursorFont, &xbGrid::SetColorActiveCursorFont)
        .boolean("RowSelect", &xbGrid::RowSelect, &xbGrid::SetRowSelect)
        .notStored()
        .boolean("EditorMode", &xbGrid::EditorMode, &xbGrid::SetEditorMode)
        .notStored()
        .boolean("Updating", &xbGrid::Updating, &xbGrid::SetUpdating)
        .notStored()
        .integer(
            "SelectedRow", [](const xbGrid& g) -> int64_t { return g.SelectedRow(); },
            [](xbGrid& g, int64_t row) { g.SetSelectedRow(int32_t(row)); })
        .notStored()
        .integer(
            // The designed columns, or, without any, those the data set's fields make.
            "ColumnsCount",
            [](const xbGrid& g) -> int64_t {
              return g.Columns.count() ? g.Columns.count() : g.Model() ? g.Model()->columnCount() : 0;
            },
            nullptr)
        .notStored()
        .integer(
            "ActiveCellHandle", [](const xbGrid& g) -> int64_t { return g.GetActiveCellHandle(); }, nullptr)
        .notStored()
        .event("OnCellClick", &xbGrid::OnCellClick)
        .event("OnTitleClick", &xbGrid::OnTitleClick)
        .event("OnDrawColumnCell", &xbGrid::OnDrawColumnCell)
        .event("OnColEnter", &xbGrid::OnColEnter)
        .event("OnColExit", &xbGrid::OnColExit)
        .event("OnColumnMoved", &xbGrid::OnColumnMoved)
        // What scripts change in a column shows at once (or when the columns' update ends).
        .method("ApplyColumns", [](xbGrid& g, ui::EventArgs&) { g.ApplyColumns(); });
    return ci;
  }();
  return *info;
}

// Only the grid itself is registered by name. The classes of its columns, titles and styles are
// reached through its published members.
void RegisterGridClasses() { ui::registerClass(xbGrid::staticClassInfo()); }

}  // namespace zorv
