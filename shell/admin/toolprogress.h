// The progress windows of the data server's long tools (data transfer, reorganisation of accounts,
// installation of a service pack) and the automation object the data server calls back with
// SetValue(name, value): each call updates the window and lets the user ask to stop.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "platform/dataserver/session.h"
#include "shell/admin/animation.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace zorv {

// Automation answers.
namespace disp {
constexpr int32_t S_OK_ = 0;
constexpr int32_t E_NOTIMPL_ = int32_t(0x80004001);
constexpr int32_t E_UNEXPECTED_ = int32_t(0x8000FFFF);
constexpr int32_t MEMBERNOTFOUND = int32_t(0x80020003);
constexpr int32_t TYPEMISMATCH = int32_t(0x80020005);
constexpr int32_t UNKNOWNNAME = int32_t(0x80020006);
constexpr int32_t NONAMEDARGS = int32_t(0x80020007);
constexpr int32_t BADPARAMCOUNT = int32_t(0x8002000E);
constexpr int32_t PARAMNOTOPTIONAL = int32_t(0x8002000F);
constexpr uint16_t kMethod = 1;  // DISPATCH_METHOD
}  // namespace disp

class TzalToolProgressForm : public QDialog {
public:
  explicit TzalToolProgressForm(const std::string& caption);

  bool CancelAllowed() const;
  void SetCancelAllowed(bool allowed);
  // The name upper-cased to the window; then the application's pending events; false when the
  // user stopped the work (or the application ends).
  bool SetValue(const std::string& name, const dataserver::Variant& value);
  bool Cancelled() const { return cancelled_; }

  QPushButton* bCancel = nullptr;
  QProgressBar *pbTask = nullptr, *pbAll = nullptr;
  // The window's running picture (a copy for transfers and service packs, a cog for reorganising).
  TProgressAnimation* aniProcess = nullptr;

protected:
  void SetAnimation(TProgressAnimation::Kind kind);
  virtual bool HandleValue(const std::string& upperName, const dataserver::Variant& value) = 0;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

  QLabel* Caption(const char* text);

private:
  bool cancelled_ = false;
  bool busyCursor_ = false;
};

// "Перенос данных".
class TzalUpgradeProgressForm : public TzalToolProgressForm {
public:
  TzalUpgradeProgressForm();
  QLabel *lDir = nullptr, *lTable = nullptr, *lComment = nullptr;

protected:
  bool HandleValue(const std::string& upperName, const dataserver::Variant& value) override;
};

// "Реорганизация счетов" and "Установка пакета обновления": one action line.
class TzalActionProgressForm : public TzalToolProgressForm {
public:
  TzalActionProgressForm(const std::string& caption, bool withOverall);
  QLabel* lAction = nullptr;

protected:
  bool HandleValue(const std::string& upperName, const dataserver::Variant& value) override;
};
class TzalReorgProgressForm : public TzalActionProgressForm {
public:
  TzalReorgProgressForm();
};
class TzalSPProgressForm : public TzalActionProgressForm {
public:
  TzalSPProgressForm();
};

enum class ToolProgressKind { Upgrade, Reorg, ServicePack };

// One argument of an automation call, as the caller passed it.
struct DispArg {
  enum class Kind { Missing, Text, TextReference, Value, Uncopyable } kind = Kind::Value;
  std::string text;
  dataserver::Variant value;
};

class TzalToolProgressDispatch : public dataserver::IDispatchObject {
public:
  TzalToolProgressDispatch(ToolProgressKind kind, bool cancelAllowed);
  ~TzalToolProgressDispatch() override;

  int32_t GetTypeInfoCount(uint32_t* count) const;
  int32_t GetTypeInfo() const { return disp::E_NOTIMPL_; }
  // Exactly one name, "SetValue" in any letter case, gives 1.
  int32_t GetIDsOfNames(const std::vector<std::string>& names, int32_t* dispId) const;
  // Id 1 as a method with two unnamed arguments, the name (text) first, calls SetValue.
  int32_t Invoke(int32_t dispId, uint16_t flags, const std::vector<DispArg>& args, size_t namedArgs, bool* result);
  // The data server's call by name.
  dataserver::Variant Invoke(std::string_view name, std::vector<dataserver::Variant>& args) override;

  TzalToolProgressForm* Window() const { return window_.get(); }

private:
  std::unique_ptr<TzalToolProgressForm> window_;
};

}  // namespace zorv
