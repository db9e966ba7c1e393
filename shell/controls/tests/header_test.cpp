// The section header: sections by index, the resize events, and the bridge's painter taking the
// header of up to 24 sections.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "bridge/console/DrawFunctions.h"
#include "controlstest.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/windows.h"
#include "shell/controls/MyHeader.h"
#include "shell/core/ExternalDlls.h"

namespace zorv::testing {
namespace {

// The bridge calls the painter through a plain function address that carries no context, so the
// recording has to be a global. Each use starts by resetting it, otherwise calls from an earlier
// header would count.
struct PaintedHeader {
  int calls = 0;
  std::vector<int> widths;
  std::vector<std::string> captions;
  int right = 0, bottom = 0;
} painted;

// The address goes into the table through reinterpret_cast, so the compiler does not check this
// signature against the one the bridge calls. Both must be changed together.
int32_t RecordHeader(gdi::HWND window, int32_t, int32_t, int32_t right, int32_t bottom, gdi::HFONT font,
                     const int32_t* widths, const char* const* captions, int32_t count) {
  ++painted.calls;
  painted.right = right;
  painted.bottom = bottom;
  // Widths and captions are copied because the arrays belong to the caller and the checks run
  // after the painting has ended.
  painted.widths.assign(widths, widths + count);
  painted.captions.assign(captions, captions + count);
  EXPECT_NE(font, gdi::HFONT(0));
  // Paints the whole header in pure red, as a painter that owns the window would.
  gdi::PAINTSTRUCT ps;
  gdi::HDC dc = gdi::BeginPaint(window, &ps);
  gdi::RECT all{0, 0, right, bottom};
  gdi::HBRUSH red = gdi::CreateSolidBrush(gdi::RGB(255, 0, 0));
  gdi::FillRect(dc, &all, red);
  gdi::DeleteObject(red);
  gdi::EndPaint(window, &ps);
  return 1;
}

TEST_F(ControlsTest, HeaderSectionsAndResizeEvents) {
  TMyHeader header(nullptr);
  header.setName("hdr");
  header.resize(300, 18);
  header.AddSection("Code", 60);
  header.AddSection("Name", 120);
  EXPECT_EQ(header.SectionCount(), 2);
  EXPECT_EQ(header.SectionText(1), "Name");
  header.SetSectionWidth(1, 150);
  header.SetSectionText(0, "Id");
  EXPECT_EQ(header.SectionWidth(1), 150);
  EXPECT_EQ(header.SectionText(0), "Id");
  header.SetSectionWidth(5, 10);  // no such section: nothing
  EXPECT_EQ(header.SectionCount(), 2);

  EventLog log;
  header.OnSectionTrack = log.Handler();
  header.OnSectionResize = log.Handler();
  header.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
  // Drag the border between the two sections 20 pixels right.
  QWidget* area = header.viewport();
  // Section 0 is 60 wide, so x = 59 is its last pixel and lies within the grip of the border.
  QTest::mousePress(area, Qt::LeftButton, {}, QPoint(59, 9));
  // The move has to carry the held left button, since Qt's header ends a drag on a move without
  // buttons. From 59 to 79 is 20 pixels, which takes the section from 60 to 80.
  QMouseEvent move(QEvent::MouseMove, QPointF(79, 9), area->mapToGlobal(QPointF(79, 9)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area, &move);
  QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(79, 9));
  EXPECT_EQ(header.SectionWidth(0), 80);
  std::string events = log.Take();
  // How many tracking events a drag gives is not fixed, so only the tail of the log is compared:
  // the last two entries, each the sender's name and a semicolon.
  EXPECT_EQ(events.substr(events.size() - std::string("hdr;hdr;").size()), "hdr;hdr;") << events;
  EXPECT_GE(events.size(), std::string("hdr;hdr;").size()) << "at least one while, one after";
}

TEST_F(ControlsTest, HeaderIsPaintedByTheBridgeUpTo24Sections) {
  // All entries but the header's stay zero. The table is local, so the bridge's pointer to it is
  // reset before the test returns.
  uintptr_t table[draw::kEntries] = {};
  table[draw::kHeader] = reinterpret_cast<uintptr_t>(&RecordHeader);
  BridgeDrawFunctions() = table;
  // 24 is the last count the bridge's painter takes, and 25 the first that falls back to Qt.
  for (int count : {3, 24, 25}) {
    painted = {};
    TMyHeader header(nullptr);
    header.resize(400, 18);
    for (int i = 0; i < count; ++i) header.AddSection("S" + std::to_string(i), 10 + i);
    QImage shot = header.grab().toImage();
    bool byBridge = count <= TMyHeader::kMaxPaintedSections;
    EXPECT_EQ(painted.calls > 0, byBridge) << count;
    // With three sections the widths are 10 + 11 + 12 = 33, so x = 200 lies far right of the last
    // one. Red there shows that the painter covers the whole header and that Qt does not paint
    // over it.
    EXPECT_EQ(shot.pixelColor(200, 9) == QColor(255, 0, 0), byBridge) << count;
    // For 25 sections nothing was recorded, and the checks below would index empty vectors.
    if (!byBridge) continue;
    ASSERT_EQ(int(painted.widths.size()), count);
    EXPECT_EQ(painted.widths[2], 12);
    EXPECT_EQ(painted.captions[2], "S2");
    EXPECT_EQ(painted.right, header.viewport()->width());
  }
  BridgeDrawFunctions() = nullptr;
  // Without the painter Qt paints it.
  painted = {};
  TMyHeader plain(nullptr);
  plain.AddSection("A", 50);
  (void)plain.grab();
  EXPECT_EQ(painted.calls, 0);
}

}  // namespace
}  // namespace zorv::testing
