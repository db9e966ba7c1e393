// The archive windows' base "Создание архива": the enterprise choice, comment, password, archive
// name and volume size; the progress panel with its cancel button; the archiver's callbacks; the
// checks of the archive name before a run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace zorv {

class TfrmArcCustom : public TZ5CustomSysForm {
public:
  explicit TfrmArcCustom(QWidget* owner = nullptr);
  ~TfrmArcCustom() override;

  QComboBox* cbEnterprise = nullptr;
  QLabel* lblEnterprise = nullptr;
  QLineEdit *edComment = nullptr, *edPassword = nullptr, *edFileName = nullptr, *edVolumeSize = nullptr;
  QPushButton *Button1 = nullptr, *btnRunArchivate = nullptr, *btnCancel = nullptr, *btnCancelProcess = nullptr;
  QCheckBox* chkSetVoumeSize = nullptr;
  QLabel *Label6 = nullptr, *lblStatus = nullptr;
  QWidget *pnlInput = nullptr, *pnlBottom = nullptr, *Panel4 = nullptr;
  QProgressBar* pb1 = nullptr;

  // Bytes per volume; -1 for one volume (also after the message for a size that is no number).
  int64_t GetVolumeSize();
  // Every file can be opened exclusively (a missing one passes); false at the first that cannot.
  bool CheckAccessForFiles(const std::vector<std::string>& files);
  void EnaDisPnl(bool enable);
  // The archiver's result of packing shown as DecodeError shows it, in packing words where its
  // text speaks of unpacking (a full disk, a refused write); true only for success.
  static bool DecodePackingError(int code);
  // Deletes the archive of a name in the system's text as the disk spells it (a Cyrillic folder or
  // name in UTF-8); a read-only one goes too.
  static void RemoveOldArchive(const std::string& name);

protected:
  // The base checks of the run: the archive name made whole, an existing file replaced only when
  // the user agrees, the place tested by creating the file. Sets the abort flag on refusal.
  void BaseRunChecks();
  void cbEnterpriseChange();
  std::vector<TBaseType> records_;
  TBaseType chosen_;
  bool cancel_ = false;
  bool abort_ = false;
};

}  // namespace zorv
