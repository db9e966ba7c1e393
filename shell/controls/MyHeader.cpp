/*
 * A horizontal Qt header over a column-only item model of its own: captions go into the model's
 * header data, widths into Qt's sections. A drag by the user reaches OnSectionTrack through Qt's
 * resize signal, and the release of the mouse then reports the final width once through
 * OnSectionResize. Widths set by a program raise neither event. A paint first tries the bridge's
 * painter and falls back to Qt's drawing.
 */
#include "shell/controls/MyHeader.h"

#include <QMouseEvent>
#include <QStandardItemModel>

#include "bridge/console/DrawFunctions.h"
#include "platform/gdi/adopt.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/ui/windowids.h"
#include "shell/core/ExternalDlls.h"

namespace zorv {

TMyHeader::TMyHeader(ui::Component* owner)
    : QHeaderView(Qt::Horizontal), xbControl(owner), sections_(new QStandardItemModel(0, 0, this)) {
  setModel(sections_);
  setSectionResizeMode(QHeaderView::Interactive);
  setStretchLastSection(false);
  setMinimumSectionSize(0);  // widths are the program's to set
  setSectionsClickable(false);
  resize(200, 17);
  // Noting the section here tells mouseReleaseEvent that a resize took place, and of which
  // section.
  QObject::connect(this, &QHeaderView::sectionResized, this, [this](int index, int, int width) {
    resized_ = index;
    FireSection(OnSectionTrack, index, width);
  });
}

TMyHeader::~TMyHeader() {
  destroyComponents();
  // The model is a child object, deleted only in QObject's destructor, after the header part is
  // gone, so the header lets go of it first.
  setModel(nullptr);
}

int TMyHeader::SectionCount() const { return sections_->columnCount(); }

void TMyHeader::AddSection(const std::string& caption, int width) {
  int index = SectionCount();
  sections_->insertColumn(index);
  SetSectionText(index, caption);
  SetSectionWidth(index, width);
}

void TMyHeader::SetSectionText(int index, const std::string& caption) {
  if (index < 0 || index >= SectionCount()) return;
  sections_->setHeaderData(index, Qt::Horizontal, QtText(caption));
}

std::string TMyHeader::SectionText(int index) const {
  return TextOf(sections_->headerData(index, Qt::Horizontal).toString());
}

void TMyHeader::SetSectionWidth(int index, int width) {
  if (index < 0 || index >= SectionCount()) return;
  const QSignalBlocker quiet(this);  // set by a program, not a resize by the user
  resizeSection(index, width);
  viewport()->update();
}

int TMyHeader::SectionWidth(int index) const { return index >= 0 && index < SectionCount() ? sectionSize(index) : 0; }

void TMyHeader::ClearSections() { sections_->setColumnCount(0); }

void TMyHeader::FireSection(const ui::EventHandler& h, int index, int width) {
  if (!h.assigned()) return;
  ui::EventArgs a;
  a.sender = this;
  a.index = index;
  a.index2 = width;
  ui::fireEvent(h, a);
}

void TMyHeader::mouseReleaseEvent(QMouseEvent* e) {
  QHeaderView::mouseReleaseEvent(e);
  if (resized_ < 0) return;
  // The mark is cleared before the handler runs, so a later release without a resize fires
  // nothing.
  int index = std::exchange(resized_, -1);
  FireSection(OnSectionResize, index, SectionWidth(index));
}

bool TMyHeader::PaintByBridge() {
  auto painter = draw::EntryOf<draw::HeaderPainter>(BridgeDrawFunctions(), draw::kHeader);
  int count = SectionCount();
  if (!painter || count > kMaxPaintedSections) return false;
  if (!ui::windowIdOf(viewport())) gdi::adoptWidget(viewport());
  gdi::AdoptedPaint paint(viewport());
  if (!paint.dc()) return false;
  gdi::HWND window = ui::windowIdOf(viewport());
  std::vector<int32_t> widths;
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    widths.push_back(SectionWidth(i));
    texts.push_back(SectionText(i));
  }
  std::vector<const char*> captions;
  // The pointers lead into texts, so they are taken only once it is full: a growing vector moves
  // its strings and would leave them dangling.
  for (const std::string& t : texts) captions.push_back(t.c_str());
  gdi::LOGFONT log = gdi::logFontOf(font());
  gdi::HFONT hfont = gdi::CreateFontIndirect(&log);
  // QRect's right and bottom are the last pixels inside, so one is added below: a 200 by 17
  // viewport is passed as 0, 0, 200, 17.
  QRect client = viewport()->rect();
  painter(window, client.left(), client.top(), client.right() + 1, client.bottom() + 1, hfont, widths.data(),
          captions.data(), count);
  gdi::DeleteObject(hfont);
  return true;
}

void TMyHeader::paintEvent(QPaintEvent* e) {
  if (PaintByBridge()) return;
  QHeaderView::paintEvent(e);
}

const ui::ClassInfo& TMyHeader::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("TMyHeader", &xbControl::staticClassInfo());
    ui::ClassBuilder<TMyHeader>(*ci)
        .creatable()
        .event("OnSectionTrack", &TMyHeader::OnSectionTrack)
        .event("OnSectionResize", &TMyHeader::OnSectionResize);
    return ci;
  }();
  return *info;
}

}  // namespace zorv
