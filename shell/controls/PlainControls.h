// The platform's controls under the shell's names that have little or nothing of their own: the
// group box in the scheme's colours (xbFrame), the splitter (xbSpliter), the picture (xbImage),
// the file-open dialog (xbOpenDialog), the data source (xbADSDataSource) and the image list
// (TImageList).
#pragma once
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <cstdint>
#include <string>

#include "shell/controls/DataSource.h"
#include "shell/controls/xbControl.h"

namespace zorv {

class xbFrame : public xbWidget<QFrame> {
  ZORV_UI_PUBLISHED(xbFrame)
public:
  explicit xbFrame(ui::Component* owner = nullptr);
  std::string Caption;
  ui::Color Color = ui::clWindow, ColorBorder = ui::Color(0xFF000010u);  // clBtnShadow
  bool ParentColor = false;

protected:
  void paintEvent(QPaintEvent* e) override;
};

class xbSpliter : public xbWidget<QFrame> {
  ZORV_UI_PUBLISHED(xbSpliter)
public:
  explicit xbSpliter(ui::Component* owner = nullptr);
  bool Beveled = false, AutoSnap = true;
  int32_t MinSize = 30;
  int64_t ResizeStyle = 2;  // rsPattern
  ui::Color Color = ui::clBtnFace;
};

// A picture as stored forms write it: the class name of the graphic as a short string, then its
// bytes (a length and the file's bytes for bitmaps and JPEG pictures).
class TPicture : public ui::Persistent {
  ZORV_UI_PUBLISHED(TPicture)
public:
  std::string Data() const { return data_; }
  // Keeps the bytes and decodes the picture; an unreadable one leaves the picture empty.
  void SetData(std::string data);
  // The picture of a file (any letter case); the empty name clears it. False when the file is
  // missing or holds no picture (the picture stays).
  bool LoadFromFile(const std::string& fileName);
  const QPixmap& Pixmap() const { return pixmap_; }
  std::function<void()> OnChange;

private:
  std::string data_;
  QPixmap pixmap_;
};

class xbImage : public xbWidget<QLabel> {
  ZORV_UI_PUBLISHED(xbImage)
public:
  explicit xbImage(ui::Component* owner = nullptr);
  TPicture Picture;
  bool Stretch = false, Center = false, Proportional = false, Transparent = false, AutoSize = false;

protected:
  void paintEvent(QPaintEvent* e) override;
};

class xbOpenDialog : public ui::Component {
  ZORV_UI_PUBLISHED(xbOpenDialog)
public:
  using ui::Component::Component;
  std::string DefaultExt, FileName, Filter, InitialDir, Title;
  int32_t FilterIndex = 1;
  int64_t Options = 4;  // [ofHideReadOnly]
  // Asks for a file; true with FileName set when one was chosen.
  bool Execute();
};

class xbADSDataSource : public TDataSource {
  ZORV_UI_PUBLISHED(xbADSDataSource)
public:
  using TDataSource::TDataSource;
};

class TImageList : public ui::Component {
  ZORV_UI_PUBLISHED(TImageList)
public:
  using ui::Component::Component;
  int32_t Width = 16, Height = 16, AllocBy = 4;
  std::string Bitmap;  // kept as stored
};

}  // namespace zorv
