// "Восстановление базы данных из архива": restores an enterprise from an archive of the enterprise
// archive window, into the registered enterprise it came from (its identity and role tables kept)
// or as a new enterprise in new folders, registered through the enterprise card in connect mode.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;

namespace zorv {

class RegistrationTurn;

class TfrmExtractEnterprise : public TZ5CustomSysForm {
public:
  explicit TfrmExtractEnterprise(QWidget* owner = nullptr);

  // Reads the register and the archive's comment; false (after the reason) when the file is no
  // enterprise archive or the choice was cancelled.
  bool Prepare(std::string fileName);
  bool StartExtractEnt(const std::string& fileName = {});
  void Button1Click();

  // Asks for the archive's password; false when cancelled.
  std::function<bool(std::string& password)> AskPassword;
  // Registers a folder restored as a new enterprise (the enterprise card in connect mode), under
  // the restore's turn at the folder, which the card is lent.
  std::function<bool(const std::string& local, const std::string& network, std::shared_ptr<RegistrationTurn> turn)>
      ConnectRestored;

  QLabel *laa1 = nullptr, *laa2 = nullptr, *laa3 = nullptr, *laa4 = nullptr, *lblStatus = nullptr;
  QRadioButton *rb1 = nullptr, *rb2 = nullptr;
  QComboBox* le1 = nullptr;
  QLineEdit *les2 = nullptr, *le2 = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button4 = nullptr;
  QWidget *pnlPaths = nullptr, *Panel4 = nullptr;
  QProgressBar* pb1 = nullptr;

private:
  void rbClick(int tag);
  void EnaDisPnls(bool enable);

  std::string fileName_;
  int32_t passwordFlag_ = 0;
  std::vector<TBaseType> records_;
  bool cancel_ = false;
};

bool StartExtractEnt();
// The refusal of an archive that lacks "ver.ver" or "LabelInfo.dat", naming the file.
std::string MissingInArchiveText(const std::string& name);

}  // namespace zorv
