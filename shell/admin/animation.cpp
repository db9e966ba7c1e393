/*
 * Draws progress pictures in code, without image files. TProgressAnimation repaints itself from
 * its kind and frame number alone, and its timer advances that number. The timer needs a running
 * event loop, so the picture stands still while a long call handles no events. ReindexPictures
 * instead returns ten finished frames and leaves their pace to the caller.
 */
#include "shell/admin/animation.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zorv {
namespace {

constexpr double kPi = 3.14159265358979323846;

void PaintFolder(QPainter& p, const QRectF& r) {
  p.setPen(QPen(QColor(150, 110, 20), 1));
  p.setBrush(QColor(250, 210, 90));
  QPainterPath tab;
  tab.addRoundedRect(QRectF(r.left(), r.top(), r.width() * 0.45, r.height() * 0.3), 2, 2);
  p.drawPath(tab);
  // The body starts at 18% of the height and the tab ends at 30%, so the body, drawn second,
  // covers the tab's lower edge.
  p.drawRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.18, r.width(), r.height() * 0.82), 3, 3);
}

void PaintSheet(QPainter& p, const QPointF& centre, double angle) {
  p.save();
  p.translate(centre);
  p.rotate(angle);
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(-7, -9, 14, 18));
  p.setPen(QPen(QColor(120, 140, 200), 1));
  for (int line = 0; line < 4; ++line) p.drawLine(QPointF(-4, -5 + line * 3.5), QPointF(4, -5 + line * 3.5));
  p.restore();
}

void PaintCog(QPainter& p, const QPointF& centre, double radius, double turn) {
  QPainterPath cog;
  const int teeth = 10;
  for (int i = 0; i < teeth * 2; ++i) {
    // Twenty points 18 degrees apart, alternately on the full radius and at 78% of it, make ten
    // teeth.
    const double a = turn + i * kPi / teeth, r = i % 2 ? radius * 0.78 : radius;
    const QPointF point(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
    if (i == 0) cog.moveTo(point);
    else cog.lineTo(point);
  }
  cog.closeSubpath();
  // Within the same path the default odd-even fill leaves this circle open, as the hole for the
  // axle.
  cog.addEllipse(centre, radius * 0.3, radius * 0.3);
  p.setPen(QPen(QColor(60, 70, 110), 1));
  p.setBrush(QColor(148, 177, 225));
  p.drawPath(cog);
}

}  // namespace

TProgressAnimation::TProgressAnimation(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
  setObjectName("Anim");
  timer_.setInterval(90);
  connect(&timer_, &QTimer::timeout, this, [this] {
    frame_ = (frame_ + 1) % kFrames;
    update();
  });
}

QSize TProgressAnimation::sizeHint() const { return kind_ == Kind::CopyFiles ? QSize(272, 60) : QSize(80, 60); }

void TProgressAnimation::Start() {
  show();
  timer_.start();
}

// The widget stays visible and keeps its frame, so a later Start goes on from the same picture.
void TProgressAnimation::Stop() { timer_.stop(); }

void TProgressAnimation::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double t = double(frame_) / kFrames;
  if (kind_ == Kind::Cog) {
    const QPointF centre(width() / 2.0, height() / 2.0);
    // A full cycle turns the cog by one tooth, 36 degrees, after which it looks the same, so the
    // jump back to frame 0 does not show. The 10 must match the teeth in PaintCog.
    PaintCog(p, centre, std::min(width(), height()) * 0.4, t * 2 * kPi / 10);
    return;
  }
  const double h = std::min(48, height() - 8);
  const QRectF from(8, (height() - h * 0.8) / 2, h, h * 0.8), to(width() - 8 - h, (height() - h * 0.8) / 2, h, h * 0.8);
  PaintFolder(p, from);
  PaintFolder(p, to);
  // A sheet on its way along an arc, turning as it flies; a second one half a flight behind.
  for (double shift : {0.0, 0.5}) {
    // The flight from 0 to 1, wrapped: at t = 0.75 the second sheet is at 0.25.
    const double u = std::fmod(t + shift, 1.0);
    const double x = from.center().x() + (to.center().x() - from.center().x()) * u;
    // In a widget of 272 by 60 the folders' top is 10.8, so a sheet starts at 16.8 and peaks at 8
    // halfway, where its angle is 0.
    const double y = from.top() + 6 - std::sin(u * kPi) * (from.top() - 2);
    PaintSheet(p, QPointF(x, y), -20 + 40 * u);
  }
}

const std::vector<QPixmap>& ReindexPictures() {
  // Built on the first call and kept; pixmaps need the application object, so that call must come
  // after its creation.
  static const std::vector<QPixmap> pictures = [] {
    std::vector<QPixmap> out;
    for (int frame = 0; frame < 10; ++frame) {
      QPixmap picture(64, 64);
      picture.fill(Qt::transparent);
      QPainter p(&picture);
      p.setRenderHint(QPainter::Antialiasing);
      const QRectF disk(4, 4, 56, 56);
      for (int sector = 0; sector < 10; ++sector) {
        // Lights the frame's sector and the one before it; adding 9 wraps without a negative
        // number, so frame 0 lights 0 and 9.
        const bool lit = sector == frame || sector == (frame + 9) % 10;
        p.setPen(QPen(QColor(60, 70, 110), 1));
        p.setBrush(lit ? QColor(0, 0, 200) : QColor(188, 207, 240));
        // Qt counts sixteenths of a degree counterclockwise from three o'clock. Starting at 90
        // with a negative span puts sector 0 at the top and runs clockwise.
        p.drawPie(disk, (90 - sector * 36) * 16, -36 * 16);
      }
      p.setBrush(QColor(223, 232, 255));
      p.drawEllipse(QPointF(32, 32), 8, 8);
      out.push_back(picture);
    }
    return out;
  }();
  return pictures;
}

}  // namespace zorv
