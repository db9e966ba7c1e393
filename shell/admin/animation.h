// The pictures the administration's progress windows run while the server works: sheets flying
// from one folder into another (a copy), or a turning cog (a reorganisation); and the ten pictures
// the reindex window's details cycle through. All painted here, one frame a tick.
#pragma once
#include <vector>

#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace zorv {

class TProgressAnimation : public QWidget {
public:
  enum class Kind { CopyFiles, Cog };
  static constexpr int kFrames = 12;

  explicit TProgressAnimation(Kind kind, QWidget* parent = nullptr);
  void Start();
  void Stop();
  bool Active() const { return timer_.isActive(); }
  int Frame() const { return frame_; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  Kind kind_;
  QTimer timer_;
  int frame_ = 0;
};

// Ten 64 x 64 pictures of a disk whose sectors light up in turn, for the details of the reindex
// window (after the tenth comes the first).
const std::vector<QPixmap>& ReindexPictures();

}  // namespace zorv
