#include "platform/report/pdf.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include "platform/base/paths.h"

#include "platform/report/hooks.h"
#include "platform/report/prepared.h"
#include "platform/report/render.h"
#include "platform/report/text.h"

namespace zorv::report {
namespace {

constexpr int kPdfResolution = 600;

QPageLayout LayoutOf(const TfrPreparedPage& page) {
  QPageSize size(QSizeF(page.Width / 96.0, page.Height / 96.0), QPageSize::Inch, QString(), QPageSize::ExactMatch);
  // The prepared size already says which way the page lies.
  return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// Paints the pages in the order given through a device that turns to each page's layout before
// its page begins.
template <class NewPage>
bool PaintPages(QPainter& painter, const TfrPreparedPages& pages, const std::vector<int>& order, double scale,
                const RenderOptions& options, NewPage newPage) {
  for (size_t n = 0; n < order.size(); ++n) {
    if (n > 0 && !newPage(order[n])) return false;
    painter.save();
    painter.scale(scale, scale);
    DrawPreparedPage(painter, pages, order[n], options);
    painter.restore();
  }
  return true;
}

std::vector<int> PagesFromTo(int from, int to) {
  std::vector<int> order;
  for (int i = from; i <= to; ++i) order.push_back(i);
  return order;
}

}  // namespace

void DrawPreparedPage(QPainter& painter, const TfrPreparedPages& pages, int index, const RenderOptions& options) {
  const TfrPreparedPage& page = pages.Page(index);
  DrawPage(painter, page.Width, page.Height, pages.LoadObjects(index), options);
}

bool ExportToPdf(const TfrPreparedPages& pages, const std::string& fileName, std::string* error) {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  if (pages.Count() == 0) return fail(base::cp1251ToUtf8(W("В отчёте нет страниц")));
  // Written aside and renamed over the name: a failed write (a full disk) leaves no half document
  // and keeps a file it was to replace.
  auto write = [&](const std::string& aside, std::string* why) {
    // The user's words: the reason by the system's error number, Qt's texts are English.
    *why = base::cp1251ToUtf8(WriteFailureText(0)) + ": " + fileName;
    const QString path = QString::fromStdString(aside);
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
      *why = base::cp1251ToUtf8(WriteFailureText(errno)) + ": " + fileName;
      return false;
    }
    bool ok;
    {
      QPdfWriter writer(&file);
      writer.setResolution(kPdfResolution);
      writer.setPageLayout(LayoutOf(pages.Page(0)));
      writer.setCreator(QStringLiteral("Zorv-5"));
      QPainter painter;
      if (!painter.begin(&writer)) return false;
      ok = PaintPages(painter, pages, PagesFromTo(0, pages.Count() - 1), kPdfResolution / 96.0, RenderOptions{}, [&](int i) {
        writer.setPageLayout(LayoutOf(pages.Page(i)));
        return writer.newPage();
      });
      ok = painter.end() && ok;
    }
    // The writer does not report a failed write of its device; the file does.
    ok = ok && file.error() == QFileDevice::NoError && file.flush() && file.size() > 0;
    if (!ok && file.error() != QFileDevice::NoError) *why = base::cp1251ToUtf8(WriteFailureText(errno)) + ": " + fileName;
    file.close();
    return ok && file.error() == QFileDevice::NoError;
  };
  std::string failure;
  if (!base::writeFileAside(fileName, write, &failure)) return fail(failure);
  return true;
}

bool PrintPreparedPages(const TfrPreparedPages& pages, QPrinter& printer, int from, int to) {
  if (pages.Count() == 0) return false;
  if (from <= 0) from = 1;
  if (to <= 0 || to > pages.Count()) to = pages.Count();
  if (from > to) return false;
  // Copies and the reverse order the dialog offers are the program's to make where the printer
  // does not make them itself (a file, a printer without copies): one copy would be a wrong result.
  std::vector<int> range = PagesFromTo(from - 1, to - 1);
  if (printer.pageOrder() == QPrinter::LastPageFirst) std::reverse(range.begin(), range.end());
  const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
  std::vector<int> order;
  if (printer.collateCopies()) {
    for (int c = 0; c < copies; ++c) order.insert(order.end(), range.begin(), range.end());
  } else {
    for (int page : range) order.insert(order.end(), size_t(copies), page);
  }
  bool ok = false;
  RunGuardedPrint([&] {
    printer.setFullPage(true);
    printer.setPageLayout(LayoutOf(pages.Page(order.front())));
    QPainter painter;
    if (!painter.begin(&printer)) return;
    const double scale = printer.resolution() / 96.0;
    ok = PaintPages(painter, pages, order, scale, RenderOptions{false, true}, [&](int i) {
      printer.setPageLayout(LayoutOf(pages.Page(i)));
      return printer.newPage();
    });
    ok = painter.end() && ok;
  });
  return ok;
}

}  // namespace zorv::report
