/*
 * Ties a Qt check box to a database field through a data link. Changes of the field come in by the
 * link's callbacks and set the box; a user's click goes the other way, putting the record in edit
 * mode, flipping the box and writing the field at once. The texts that stand for checked and
 * unchecked are lists separated by semicolons: all items count when reading, only the first when
 * writing. Without a data source it behaves as an ordinary check box.
 */
#include "shell/controls/xbCheckBox.h"

#include <QKeyEvent>
#include <QTimer>

#include "platform/base/codepage.h"
#include "platform/ui/numbers.h"
#include "shell/controls/ControlVariants.h"
#include "shell/controls/DataSource.h"
#include "shell/core/Z5ErrorLog.h"

namespace zorv {
namespace {

// "Y;Yes" gives "Y". Without a semicolon find returns npos and the whole text is taken, trimmed of
// blanks.
std::string FirstItem(const std::string& list) {
  return std::string(ui::trimBlanks(std::string_view(list).substr(0, list.find(';'))));
}

// Compares without regard to case or outer blanks: " yes " is an item of "Y;Yes". An empty list,
// or one ending in a semicolon, holds an empty item, which a blank text matches.
bool IsItemOf(const std::string& text, const std::string& list) {
  std::string wanted = base::upper1251(ui::trimBlanks(text));
  size_t from = 0;
  for (;;) {
    size_t end = list.find(';', from);
    std::string_view item = std::string_view(list).substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (base::upper1251(ui::trimBlanks(item)) == wanted) return true;
    if (end == std::string::npos) return false;
    from = end + 1;
  }
}

}  // namespace

xbCheckBox::xbCheckBox(ui::Component* owner) : xbWidget<QCheckBox>(owner) {
  resize(97, 18);
  ParentFont = false;
  link_.OnDataChange = [this] { DataChange(); };
  link_.OnActiveChange = [this] { DataChange(); };
  link_.OnUpdateData = [this] { UpdateData(); };
  QObject::connect(this, &QCheckBox::clicked, [this] { Fire(OnClick); });
}

// Detaches while the members used by the link's callbacks are still alive.
xbCheckBox::~xbCheckBox() { link_.SetDataSource(nullptr); }

void xbCheckBox::SetDataSource(TDataSource* source) {
  dataSource_ = source;
  link_.SetDataSource(source ? &source->Source : nullptr);
}

void xbCheckBox::SetValueChecked(std::string value) {
  valueChecked_ = std::move(value);
  DataChange();
}

void xbCheckBox::SetValueUnchecked(std::string value) {
  valueUnchecked_ = std::move(value);
  DataChange();
}

// Null is tested before the texts, so a null field is unchecked even if the list has an empty
// item.
bool xbCheckBox::FieldState() const {
  data::Field* f = link_.GetField();
  if (!f) return isChecked();  // no field: the box stays as it is
  if (f->IsNull()) return false;
  if (f->DataType() == data::FieldType::Boolean) return f->AsBoolean();
  return IsItemOf(f->Text(), valueChecked_);
}

// setChecked emits no clicked signal, so following the field doesn't fire OnClick.
void xbCheckBox::DataChange() {
  if (!dataSource_) return;
  setChecked(FieldState());
}

void xbCheckBox::UpdateData() {
  data::Field* f = link_.GetField();
  if (!f) return;
  if (f->DataType() == data::FieldType::Boolean) f->SetAsBoolean(isChecked());
  else f->SetAsString(FirstItem(isChecked() ? valueChecked_ : valueUnchecked_));
}

void xbCheckBox::paintEvent(QPaintEvent* e) {
  if (!PaintedByVariant(*this)) QCheckBox::paintEvent(e);
}

// The box flips only after Edit() has agreed, and before UpdateRecord(), because UpdateData reads
// the new state from the box.
void xbCheckBox::nextCheckState() {
  if (!dataSource_) return QCheckBox::nextCheckState();
  if (!link_.GetField() || !link_.Edit()) return;
  setChecked(!isChecked());
  link_.Modified();
  link_.UpdateRecord();
}

void xbCheckBox::keyPressEvent(QKeyEvent* e) {
  int vk = ui::vkOf(*e);
  if (!KeyDown(vk, ui::shiftStateOf(e->modifiers()))) return e->accept();
  ++keysPassed;
  if (e->key() == Qt::Key_Backspace) {
    click();
    return e->accept();
  }
  if (e->key() == Qt::Key_Escape && dataSource_) {
    link_.Reset();
    return e->accept();
  }
  QCheckBox::keyPressEvent(e);
}

void xbCheckBox::focusOutEvent(QFocusEvent* e) {
  QCheckBox::focusOutEvent(e);
  // Switching windows or opening a popup is not leaving the control: nothing is written and OnExit
  // stays silent.
  if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
  try {
    link_.UpdateRecord();
  } catch (const std::exception& ex) {
    // Focus is taken back once the current focus change is over. OnExit is not fired after a
    // failed write.
    QTimer::singleShot(0, this, [this] { setFocus(); });
    ReportException(ex, "xbCheckBox.CMExit");
    return;
  }
  Fire(OnExit);
}

const ui::ClassInfo& xbCheckBox::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbCheckBox", &xbControl::staticClassInfo());
    ui::ClassBuilder<xbCheckBox> b(*ci);
    b.creatable()
        .enumeration("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"}, &xbCheckBox::Alignment)
        .text("Caption", [](const xbCheckBox& c) { return TextOf(c.text()); },
              [](xbCheckBox& c, std::string v) { c.setText(QtText(v)); })
        .boolean("Checked", [](const xbCheckBox& c) { return c.isChecked(); },
                 [](xbCheckBox& c, bool v) { c.setChecked(v); })
        .boolean("ReadOnly", &xbCheckBox::ReadOnly, &xbCheckBox::SetReadOnly)
        .text("ValueChecked", &xbCheckBox::ValueChecked, &xbCheckBox::SetValueChecked)
        .text("ValueUnchecked", &xbCheckBox::ValueUnchecked, &xbCheckBox::SetValueUnchecked)
        .text("DataField", &xbCheckBox::DataField, &xbCheckBox::SetDataField)
        .boolean("Ctl3D", &xbCheckBox::Ctl3D);
    PublishKept(*ci, "Color", ui::PropKind::Colour, 0xFF00000F);
    PublishKept(*ci, "ParentColor", ui::PropKind::Boolean, 1);
    PublishKept(*ci, "ParentShowHint", ui::PropKind::Boolean, 1);
    PublishKeptRef(*ci, "Action", ui::Component::staticClassInfo());
    PublishKeptRef(*ci, "PopupMenu", ui::Component::staticClassInfo());
    PublishDataSource<xbCheckBox>(*ci);
    return ci;
  }();
  return *info;
}

}  // namespace zorv
