// Randomly damaged tables, memos and index files give errors, never a crash or a read outside
// the data (the ZORV_SANITIZE build runs this program with AddressSanitizer and UBSan).
#include <gtest/gtest.h>

#include <random>

#include "dbf.h"
#include "fuzz/readall.h"
#include "tempdir.h"

using namespace zorv::dbf;
using namespace zorv::dbf::test;

TEST(DbfFuzz, DamagedFilesGiveErrorsNotCrashes) {
  TempDir dir;
  std::string p = dir / "f.dbf";
  {
    auto t = Table::create(p, {{"NAME", 'C', 10, 0}, {"QTY", 'N', 8, 2}, {"BODY", 'M', 10, 0}, {"DAY", 'D', 8, 0}});
    for (int i = 0; i < 400; ++i) {
      t->appendBlank();
      t->setString(0, "K" + std::to_string(i * 37 % 401));
      t->setNumber(1, i);
      t->putMemo(2, std::string(static_cast<size_t>(i % 150), 'm'));
    }
    t->createTag("", {"NAME", "NAME", "", false, false});
    t->createTag("", {"QTY", "QTY", "", true, true});
  }
  const auto dbf = readFile(p), fpt = readFile(dir / "f.fpt"), cdx = readFile(dir / "f.cdx");
  std::mt19937 rng(12345);
  int errors = 0, opened = 0;
  for (int round = 0; round < 300; ++round) {
    auto d = dbf, m = fpt, c = cdx;
    int which = round % 3;
    auto& target = which == 0 ? d : which == 1 ? m : c;
    // Mostly the structures at the start: headers, field descriptors, tag headers and nodes.
    size_t span = which == 0 ? 200 : which == 1 ? target.size() : std::min<size_t>(target.size(), 8192);
    int flips = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < flips; ++k) target[rng() % span] = static_cast<char>(rng());
    if (rng() % 8 == 0) target.resize(rng() % target.size());
    writeFile(p, d);
    writeFile(dir / "f.fpt", m);
    writeFile(dir / "f.cdx", c);
    try {
      readAll(p);
      ++opened;
    } catch (const Error& e) {
      ++errors;
      EXPECT_NE(std::string(e.what()).find("f."), std::string::npos) << e.what();
    }
    // A damaged index is rebuilt from the table when asked.
    if (which == 2) {
      OpenOptions oo;
      oo.mode = OpenMode::Exclusive;
      oo.repairIndexes = true;
      try {
        readAll(p, oo);
      } catch (const Error&) {
      }
    }
  }
  EXPECT_GT(errors, 0);
  EXPECT_GT(opened, 0);
}
