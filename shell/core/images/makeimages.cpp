// zorv_make_images FOLDER: draws the main window's pictures into FOLDER (the program folder's Imgs/):
// Small<n>.bmp (16 x 16) and Big<n>.bmp (32 x 32) for the tool bar, its menus and the status bar,
// on fuchsia, which the data module takes for transparent. Numbers the window does not use stay
// unwritten (they load blank). FormList<n>.bmp (16 x 16) are the pick list's tool bar pictures, the
// main window's find and filter pictures among them. zorv.ico is the window icon of the kit's forms.
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cstdio>
#include <functional>

namespace {

using Draw = std::function<void(QPainter&)>;

const QColor kInk(40, 40, 40), kBlue(30, 90, 170), kPaper(250, 250, 245), kRed(200, 30, 30), kGreen(30, 140, 60),
    kYellow(235, 190, 40);

void pen(QPainter& p, const QColor& c, double width) {
  p.setPen(QPen(c, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
}

void page(QPainter& p, QRectF r) {
  pen(p, kInk, 2);
  p.setBrush(kPaper);
  p.drawRect(r);
  pen(p, kBlue, 2);
  for (double y = r.top() + 6; y < r.bottom() - 3; y += 5) p.drawLine(QPointF(r.left() + 4, y), QPointF(r.right() - 4, y));
}

void printer(QPainter& p) {
  page(p, {9, 3, 14, 11});
  pen(p, kInk, 2);
  p.setBrush(QColor(170, 170, 170));
  p.drawRect(QRectF(3, 13, 26, 11));
  p.setBrush(kPaper);
  p.drawRect(QRectF(8, 21, 16, 8));
  p.setBrush(kGreen);
  p.drawRect(QRectF(23, 16, 2, 2));
}

void magnifier(QPainter& p) {
  pen(p, kInk, 3);
  p.setBrush(QColor(200, 225, 250));
  p.drawEllipse(QRectF(4, 4, 16, 16));
  pen(p, kInk, 5);
  p.drawLine(QPointF(18, 18), QPointF(27, 27));
}

void funnel(QPainter& p) {
  pen(p, kInk, 2);
  p.setBrush(kBlue);
  p.drawPolygon(QPolygonF({{3, 4}, {29, 4}, {18, 16}, {18, 27}, {14, 29}, {14, 16}}));
}

// The "next" of a find that goes on from the last match.
void onward(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(kGreen);
  p.drawPolygon(QPolygonF({{21, 1}, {31, 7}, {21, 13}}));
}

void dot(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(kRed);
  p.drawEllipse(QRectF(20, 20, 10, 10));
}

void cross(QPainter& p, QRectF r, double width) {
  pen(p, kRed, width);
  p.drawLine(r.topLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomLeft());
}

void triangle(QPainter& p, bool right, double x) {
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  if (right) p.drawPolygon(QPolygonF({{x, 6}, {x + 14, 16}, {x, 26}}));
  else p.drawPolygon(QPolygonF({{x + 14, 6}, {x, 16}, {x + 14, 26}}));
}

void bar(QPainter& p, double x) {
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawRect(QRectF(x, 6, 4, 20));
}

void person(QPainter& p, const QColor& c) {
  pen(p, kInk, 2);
  p.setBrush(c);
  p.drawEllipse(QRectF(10, 3, 12, 12));
  QPainterPath body;
  body.moveTo(4, 29);
  body.cubicTo(4, 17, 28, 17, 28, 29);
  body.closeSubpath();
  p.drawPath(body);
}

void text(QPainter& p, const QString& s, const QColor& c, int pixels) {
  QFont f("DejaVu Sans");
  f.setBold(true);
  f.setPixelSize(pixels);
  p.setFont(f);
  p.setPen(c);
  p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, s);
}

// Each picture once, drawn on a 32 x 32 grid, with its number in the large and the small list and
// in the pick list's list (-1: not in that list).
struct Picture {
  int big, small;
  Draw draw;
  int formList = -1;
};

const Picture kPictures[] = {
    // actSelectEnterprise: a building.
    {19, 29, [](QPainter& p) {
       pen(p, kInk, 2);
       p.setBrush(QColor(190, 150, 110));
       p.drawRect(QRectF(5, 6, 22, 23));
       p.setBrush(kPaper);
       for (int row = 0; row < 3; ++row)
         for (int col = 0; col < 3; ++col) p.drawRect(QRectF(8 + col * 6, 9 + row * 6, 4, 3));
     }},
    // actShowHideTree: a tree of nodes.
    {15, 48, [](QPainter& p) {
       pen(p, kInk, 2);
       p.drawLine(QPointF(8, 8), QPointF(8, 25));
       p.drawLine(QPointF(8, 16), QPointF(18, 16));
       p.drawLine(QPointF(8, 25), QPointF(18, 25));
       p.setBrush(kYellow);
       p.drawRect(QRectF(3, 3, 10, 8));
       p.setBrush(kBlue);
       p.drawRect(QRectF(18, 12, 10, 8));
       p.drawRect(QRectF(18, 21, 10, 8));
     }},
    {1, 45, printer},  // actFilePrint
    // actRecordsPrintByTemplate: a printer and a page to choose.
    {2, 7, [](QPainter& p) {
       printer(p);
       page(p, {19, 1, 12, 14});
     }},
    // actRecordsEdit: a pencil.
    {4, 11, [](QPainter& p) {
       pen(p, kInk, 2);
       p.setBrush(kYellow);
       p.drawPolygon(QPolygonF({{22, 3}, {29, 10}, {11, 28}, {4, 28}, {4, 21}}));
       p.setBrush(kInk);
       p.drawPolygon(QPolygonF({{4, 28}, {4, 24}, {8, 28}}));
     }},
    // actRecordsNewRecord: a page with a plus.
    {3, 9, [](QPainter& p) {
       page(p, {4, 3, 18, 24});
       pen(p, kGreen, 4);
       p.drawLine(QPointF(23, 15), QPointF(23, 29));
       p.drawLine(QPointF(16, 22), QPointF(30, 22));
     }},
    // actRecordsSave: a diskette.
    {0, 15, [](QPainter& p) {
       pen(p, kInk, 2);
       p.setBrush(kBlue);
       p.drawRect(QRectF(4, 4, 24, 24));
       p.setBrush(kPaper);
       p.drawRect(QRectF(9, 4, 14, 9));
       p.setBrush(QColor(200, 200, 200));
       p.drawRect(QRectF(8, 18, 16, 10));
     }},
    // actRecordsDelete: a red cross.
    {5, 12, [](QPainter& p) { cross(p, {6, 6, 20, 20}, 5); }},
    // actSearchContext: the magnifier with a mark.
    {18, 80,
     [](QPainter& p) {
       magnifier(p);
       dot(p);
     },
     5},
    {6, 42, magnifier, 3},  // actSearch
    // The pick list's find and context find that go on to the next match.
    {-1, -1,
     [](QPainter& p) {
       magnifier(p);
       onward(p);
     },
     4},
    {-1, -1,
     [](QPainter& p) {
       magnifier(p);
       dot(p);
       onward(p);
     },
     6},
    // actFilterContext: the funnel with a mark.
    {7, 27,
     [](QPainter& p) {
       funnel(p);
       dot(p);
     },
     1},
    {8, 26, funnel, 0},  // actFilterSet
    // actFilterCancel: the funnel crossed out.
    {9, 28,
     [](QPainter& p) {
       funnel(p);
       cross(p, {17, 17, 12, 12}, 4);
     },
     2},
    // actRecordsSort: arrows down and up.
    {10, 41, [](QPainter& p) {
       pen(p, kBlue, 3);
       p.drawLine(QPointF(10, 4), QPointF(10, 26));
       p.drawLine(QPointF(22, 6), QPointF(22, 28));
       p.setPen(Qt::NoPen);
       p.setBrush(kBlue);
       p.drawPolygon(QPolygonF({{4, 21}, {16, 21}, {10, 29}}));
       p.drawPolygon(QPolygonF({{16, 11}, {28, 11}, {22, 3}}));
     }},
    // The record moves: first, previous, next, last.
    {11, 21, [](QPainter& p) {
       bar(p, 5);
       triangle(p, false, 11);
     }},
    {12, 22, [](QPainter& p) { triangle(p, false, 9); }},
    {13, 23, [](QPainter& p) { triangle(p, true, 9); }},
    {14, 24, [](QPainter& p) {
       triangle(p, true, 7);
       bar(p, 23);
     }},
    // actHelpHelp: a question mark in a circle.
    {17, 31, [](QPainter& p) {
       pen(p, kBlue, 2);
       p.setBrush(kBlue);
       p.drawEllipse(QRectF(3, 3, 26, 26));
       text(p, "?", Qt::white, 22);
     }},
    // actRunXBA: braces of a script.
    {20, 83, [](QPainter& p) { text(p, "{ }", kBlue, 20); }},
    // The status bar: the server, the user, the role.
    {-1, 49, [](QPainter& p) {
       pen(p, kInk, 2);
       p.setBrush(QColor(170, 170, 170));
       for (int y : {3, 12, 21}) p.drawRect(QRectF(5, y, 22, 8));
       p.setPen(Qt::NoPen);
       p.setBrush(kGreen);
       for (int y : {6, 15, 24}) p.drawRect(QRectF(21, y, 3, 3));
     }},
    {-1, 51, [](QPainter& p) { person(p, kBlue); }},
    {-1, 52, [](QPainter& p) {
       person(p, kGreen);
       p.setPen(Qt::NoPen);
       p.setBrush(kYellow);
       p.drawPolygon(QPolygonF({{11, 4}, {14, 0}, {16, 4}, {18, 0}, {21, 4}, {21, 8}, {11, 8}}));
     }},
};

bool save(const Draw& draw, int size, const QString& file) {
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(QColor(255, 0, 255));  // transparent where nothing is drawn
  QPainter p(&image);
  // Hard edges: a blend with the fuchsia would stay as a coloured fringe once it is cut out.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.scale(size / 32.0, size / 32.0);
  draw(p);
  p.end();
  return image.save(file, "BMP");
}

// The window icon of the kit's forms (zorv.ico): a ledger page on a blue tile, on transparency.
bool saveWindowIcon(const QString& file) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
  page(p, {8, 5, 16, 22});
  p.end();
  return image.save(file, "ICO");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  // Fonts need an application; no display is needed for drawing into images.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "%s: cannot make %s\n", argv[0], argv[1]);
    return 1;
  }
  for (const Picture& picture : kPictures) {
    if (picture.big >= 0 && !save(picture.draw, 32, folder + QString("/Big%1.bmp").arg(picture.big))) return 1;
    if (picture.small >= 0 && !save(picture.draw, 16, folder + QString("/Small%1.bmp").arg(picture.small))) return 1;
    if (picture.formList >= 0 && !save(picture.draw, 16, folder + QString("/FormList%1.bmp").arg(picture.formList)))
      return 1;
  }
  if (!saveWindowIcon(folder + "/zorv.ico")) {
    std::fprintf(stderr, "%s: cannot write %s/zorv.ico\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
