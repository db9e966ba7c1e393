// A small installation's data server for the editors' and lists' tests: both databases open, the
// enterprise's current, the data-source folder set, and the server's error boxes recorded. The
// tests add their tables and the "analytics" library of the classes the editors open.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/dataserver/session.h"
#include "platform/dataserver/tests/fixture.h"
#include "shell/reportstore/data/zdfdataset.h"

namespace zorv::test {

struct AnalyticsInstallation {
  dataserver::test::Installation inst;
  std::unique_ptr<dataserver::Izdfoledatasession> session = std::make_unique<dataserver::Izdfoledatasession>();
  std::vector<std::string> errorBoxes;

  AnalyticsInstallation() {
    inst.OpenIn(*session);
    ZDFErrorBoxHook() = [this](const std::string& caption, const std::string& text) {
      errorBoxes.push_back(caption + "|" + text);
    };
  }
  ~AnalyticsInstallation() { ZDFErrorBoxHook() = nullptr; }
  AnalyticsInstallation(const AnalyticsInstallation&) = delete;
  AnalyticsInstallation& operator=(const AnalyticsInstallation&) = delete;
  // The library of the classes "analytics.<name>", Windows-1251 text.
  void Library(const std::string& text) const { inst.Library("analytics", text); }
  // Two books of the enterprise with Russian names: warehouses "sklad" (codes of 3: 001, 002) and
  // groups of goods "grtov" (codes of 2: 01, 02), fields KOD and NAIM.
  void Books() const {
    using dataserver::test::fd;
    inst.Table(inst.ent, "sklad", {fd("KOD", 'C', 3), fd("NAIM", 'C', 30)},
               {{"001", base::utf8ToCp1251("Основной склад")}, {"002", base::utf8ToCp1251("Склад «Ёлочка»")}});
    inst.Table(inst.ent, "grtov", {fd("KOD", 'C', 2), fd("NAIM", 'C', 30)},
               {{"01", base::utf8ToCp1251("Продукты")}, {"02", base::utf8ToCp1251("Хозтовары")}});
  }
};

}  // namespace zorv::test
