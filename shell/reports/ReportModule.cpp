/*
 * Connects the shell to the report engine and disconnects it again, by filling the engine's hooks
 * (host resolver, text metrics, preview ruler factory) and registering the shell's views, controls
 * and tools. StartReportModule installs the hooks before the registrations, and EndReportModule
 * clears them after the unregister calls. The ruler is not made here: the engine gets a factory
 * that builds a ControlsRuler for the parent widget it is given.
 */
#include "shell/reports/ReportModule.h"

#include <memory>
#include <string>

#include <QPalette>

#include "platform/base/module.h"
#include "platform/report/engine.h"
#include "platform/report/filters.h"
#include "platform/report/hooks.h"
#include "platform/report/pictures.h"
#include "platform/report/preview.h"
#include "platform/report/render.h"
#include "platform/ui/keys.h"
#include "shell/controls/zco/zcoControls.h"
#include "shell/reports/ReportPictures.h"
#include "shell/reports/frCheckControls.h"
#include "shell/reports/frDataControls.h"
#include "shell/reports/frADOObjects.h"
#include "shell/reports/zalFRZDADataSet.h"
#include "shell/reports/frExternalView.h"
#include "shell/reports/frSetOrder.h"
#include "shell/reports/frNalogReport.h"
#include "shell/reports/zalAztecView.h"
#include "shell/reports/zalFRAddOns.h"

namespace zorv {

namespace {

// The preview's ruler: the controls' ruler line, thin and translucent red across the page view.
class ControlsRuler : public report::PreviewRuler {
public:
  explicit ControlsRuler(QWidget* parent) : ruler_(new TzcoRuler(nullptr, parent)) {
    ruler_->setObjectName("Ruler");
    QPalette palette = ruler_->palette();
    palette.setColor(QPalette::Window, QColor(255, 0, 0));
    ruler_->setPalette(palette);
    ruler_->SetAlphaBlend(true);
    ruler_->SetAlphaBlendValue(160);
    ruler_->setGeometry(0, 40, 4000, 3);
    ruler_->hide();
  }
  QWidget* Widget() override { return ruler_; }
  // Up and Down alone reach the ruler; any other key leaves the caller's value as it was. The
  // ruler works on the translated code, and when that comes back as 0 the caller's Qt key is
  // cleared too, so the key counts as taken.
  void MoveByKey(int& key, Qt::KeyboardModifiers modifiers) override {
    int vk = ui::qtKeyToVk(key, modifiers);
    if (vk != ui::vk::Up && vk != ui::vk::Down) return;
    ruler_->MoveByKey(vk, ui::shiftStateOf(modifiers));
    if (vk == 0) key = 0;
  }

private:
  TzcoRuler* ruler_;  // the parent window's child
};

}  // namespace

void InstallPreviewRuler() {
  report::SetPreviewRulerFactory(
      [](QWidget* parent) -> std::unique_ptr<report::PreviewRuler> { return std::make_unique<ControlsRuler>(parent); });
}

void InstallReportLook() {
  report::SetTextMetrics(std::make_shared<report::QtTextMetrics>());
  report::RegisterEnginePictures();
  RegisterShellReportPictures();
  InstallPreviewRuler();
}

void InstallReportHostResolver() {
  // The shell's own module: the exports live beside this code, in the program or the library.
  auto module = std::make_shared<base::Module>(base::Module::ofAddress(reinterpret_cast<const void*>(&InstallReportHostResolver)));
  // The lambda's copy of the shared pointer keeps the module object alive for as long as the
  // resolver is held. If the module did not load, every name answers nullptr.
  report::SetHostResolver([module](std::string_view name) -> void* {
    return module->loaded() ? module->symbol(name) : nullptr;
  });
}

void StartReportModule() {
  InstallReportHostResolver();
  InstallReportLook();
  InitReportAddOns();
  RegisterExternalViews();
  RegisterNalogReport();
  RegisterAztecView();
  RegisterCheckControls();
  RegisterDataControls();
  RegisterZDADataSetObjects();
  RegisterADOObjects();
  RegisterSetOrderTool();
  report::RegisterStandardExportFilters();
}

// Not a strict mirror of the start: the export filters go first, and the add-ons, set up before
// the views and controls, go after them. Clearing the resolver also lets go of the module it
// holds.
void EndReportModule() {
  report::UnRegisterStandardExportFilters();
  UnRegisterSetOrderTool();
  UnRegisterCheckControls();
  UnRegisterDataControls();
  UnRegisterZDADataSetObjects();
  UnRegisterADOObjects();
  UnRegisterAztecView();
  UnRegisterNalogReport();
  UnRegisterExternalViews();
  DoneReportAddOns();
  report::SetPreviewRulerFactory(nullptr);
  report::SetTextMetrics(nullptr);
  report::SetHostResolver(nullptr);
}

}  // namespace zorv
