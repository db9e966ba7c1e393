// A small installation for data-server tests: a system database container (PRO/zorv5pro.dbc) with
// its procedures and data-source folder, and an enterprise container (ENT/zorv5.dbc), in a
// temporary folder. Tables are built through the DBF engine.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/dataserver/session.h"
#include "platform/sql/dbc.h"
#include "platform/sql/tests/fixtures.h"

namespace zorv::dataserver::test {

using sql::test::fd;
using sql::test::Row;

struct Installation {
  sql::test::TempDir dir;
  std::string pro = dir / "PRO";
  std::string ent = dir / "ENT";

  Installation() {
    std::filesystem::create_directories(pro + "/procedures");
    std::filesystem::create_directories(pro + "/datasource");
    std::filesystem::create_directories(ent);
    sql::Container::create(ProFile());
    sql::Container::create(EntFile());
  }
  std::string ProFile() const { return pro + "/zorv5pro.dbc"; }
  std::string EntFile() const { return ent + "/zorv5.dbc"; }
  std::string DataSourceFolder() const { return pro + "/datasource"; }

  // Opens both databases in `session`, the enterprise's current, with this data-source folder; the
  // outcomes of the two opens.
  std::pair<int32_t, int32_t> OpenIn(Izdfoledatasession& session, const std::string& user = "user",
                                     const std::string& role = "role") const {
    int32_t pro = -1, ent = -1;
    session.OpenDatabase(ProFile(), "", pro, user, role);
    session.OpenDatabase(EntFile(), "", ent, user, role);
    std::string previous;
    session.SetCurrentDatabase(EntFile(), previous);
    session.SetDataSourceFolder(DataSourceFolder());
    return {pro, ent};
  }

  // A table in a container's folder, joined to the container.
  void Table(const std::string& folder, const std::string& name, const std::vector<dbf::FieldDef>& fields,
             const std::vector<Row>& rows, const std::vector<std::string>& tags = {}) const {
    sql::test::makeTable(folder + "/" + name + ".dbf", fields, rows, tags);
    sql::Container::addTable(folder == pro ? ProFile() : EntFile(), name, name + ".dbf");
  }
  // A stored procedure of the system database (Windows-1251 text).
  void Procedure(const std::string& name, const std::string& text) const { Write(pro + "/procedures/" + name + ".prg", text); }
  // A library of folder classes.
  void Library(const std::string& name, const std::string& text) const { Write(DataSourceFolder() + "/" + name + ".prg", text); }

  static void Write(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
  }
};

}  // namespace zorv::dataserver::test
