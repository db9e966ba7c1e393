/*
 * Shows text that follows a data set: the data link's callbacks and the setters end in DataChange,
 * which alone decides what is on screen. It tests the source first, then the field, so a caption
 * is visible only while no source is set. Class info publishes the same setters, so a write to
 * Caption or DataField from a form refreshes the label too.
 */
#include "shell/controls/xbLabel.h"

#include "platform/base/text.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/Styles.h"
#include "shell/core/Z5ErrorLog.h"

namespace zorv {

xbLabel::xbLabel(ui::Component* owner) : xbWidget<QLabel>(owner) {
  ParentFont = false;
  // Plain text stops Qt from guessing the format, so a field value that looks like HTML shows its
  // characters instead of being rendered.
  setTextFormat(Qt::PlainText);
  link_.OnDataChange = [this] { DataChange(); };
  link_.OnActiveChange = [this] { DataChange(); };
  ApplyColorScheme(*this);
}

xbLabel::~xbLabel() {
  try {
    // The callbacks capture this, so the link is detached while the label's members still exist.
    // An exception must not leave a destructor, hence the catch.
    link_.SetDataSource(nullptr);
  } catch (const std::exception& e) {
    LogError("xbLabel.Destroy: " + std::string(e.what()));
  }
}

void xbLabel::SetDataSource(TDataSource* source) {
  try {
    dataSource_ = source;
    link_.SetDataSource(source ? &source->Source : nullptr);
    DataChange();
  } catch (const std::exception& e) {
    LogError("xbLabel.SetDataSource: " + std::string(e.what()));
  }
}

void xbLabel::SetDataField(std::string name) {
  // A new name may be missing too, so it gets its own single log line.
  missingFieldLogged_ = false;
  try {
    link_.SetFieldName(std::move(name));
  } catch (const data::DataError&) {
    // The data set has no such field: DataChange says so and shows nothing.
  }
  DataChange();
}

void xbLabel::SetCaption(std::string text) {
  caption_ = std::move(text);
  DataChange();
}

void xbLabel::DataChange() {
  std::string shown;
  if (!dataSource_) {
    shown = caption_;
  } else if (data::Field* f = link_.GetField()) {
    shown = std::string(base::trimRightBlanks(f->DisplayText()));
  } else if (link_.Active() && !missingFieldLogged_) {
    // A label bound to no field shows nothing (and says so once) rather than a dummy text.
    missingFieldLogged_ = true;
    LogError("xbLabel.DataChange: " + name() + ": no field \"" + DataField() + "\"");
  }
  setText(QtText(shown));
}

const ui::ClassInfo& xbLabel::staticClassInfo() {
  // Built on the first call and never deleted, so the returned reference stays valid until the
  // program ends.
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbLabel", &xbControl::staticClassInfo());
    ui::ClassBuilder<xbLabel> b(*ci);
    b.creatable()
        .text("Caption", &xbLabel::Caption, &xbLabel::SetCaption)
        .boolean("AutoSize", &xbLabel::AutoSize)
        .boolean("ShowAccelChar", &xbLabel::ShowAccelChar)
        .boolean("WordWrap", [](const xbLabel& l) { return l.wordWrap(); }, [](xbLabel& l, bool v) { l.setWordWrap(v); })
        .text("DataField", &xbLabel::DataField, &xbLabel::SetDataField);
    PublishOrdinal<xbLabel>(
        *ci, "Alignment", ui::PropKind::Enumeration,
        [](const xbLabel& l) -> int64_t {
          const Qt::Alignment h = l.alignment() & Qt::AlignHorizontal_Mask;
          // The numbers follow the name list below: 0 left, 1 right, 2 centre. A written 7 falls
          // back to left and reads back as 0.
          return h & Qt::AlignRight ? 1 : h & Qt::AlignHCenter ? 2 : 0;
        },
        [](xbLabel& l, int64_t v) {
          const Qt::Alignment h = v == 1 ? Qt::AlignRight : v == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
          // The vertical bits are carried over, so Alignment and Layout can be set in either order
          // without undoing each other.
          l.setAlignment(h | (l.alignment() & Qt::AlignVertical_Mask));
        },
        {"taLeftJustify", "taRightJustify", "taCenter"});
    PublishOrdinal<xbLabel>(
        *ci, "Layout", ui::PropKind::Enumeration,
        [](const xbLabel& l) -> int64_t {
          const Qt::Alignment v = l.alignment() & Qt::AlignVertical_Mask;
          // Here 1 is the centre and 2 the bottom, unlike Alignment, where 2 is the centre.
          return v & Qt::AlignVCenter ? 1 : v & Qt::AlignBottom ? 2 : 0;
        },
        [](xbLabel& l, int64_t v) {
          const Qt::Alignment a = v == 1 ? Qt::AlignVCenter : v == 2 ? Qt::AlignBottom : Qt::AlignTop;
          l.setAlignment(a | (l.alignment() & Qt::AlignHorizontal_Mask));
        },
        {"tlTop", "tlCenter", "tlBottom"});
    PublishKept(*ci, "Color", ui::PropKind::Colour, 0xFF00000F);
    PublishKept(*ci, "ParentColor", ui::PropKind::Boolean, 1);
    PublishKept(*ci, "Transparent", ui::PropKind::Boolean, 1);
    PublishKeptRef(*ci, "FocusControl", ui::Component::staticClassInfo());
    PublishKeptRef(*ci, "PopupMenu", ui::Component::staticClassInfo());
    PublishDataSource<xbLabel>(*ci);
    return ci;
  }();
  return *info;
}

}  // namespace zorv
