/*
 * Draws small pictures with the engine's picture kit and registers them by name in the report
 * registry. Each drawing function paints at fixed pixel coordinates on the painter it is given,
 * and later shapes cover earlier ones, so the order of calls is part of the picture.
 * RegisterShellReportPictures pairs names with functions and draws only for names that have no
 * bitmap yet.
 */
#include "shell/reports/ReportPictures.h"

#include <QPainter>
#include <QPolygon>
#include <utility>

#include "platform/report/pictures.h"
#include "platform/report/registry.h"
#include "shell/reports/zalFRZDADataSet.h"

namespace zorv {
// A namespace of their own: the pictures are named after the objects they stand for, whose
// classes share a unity batch with this file.
namespace shellpictures {

using namespace report::pictures;

// The tick is six columns, each two pixels tall, with tops at y + 2, y + 3, y + 3, y + 2, y + 1
// and y. That makes it 6 by 5 pixels, one column wider than the boxes in CheckList.
void Check(QPainter& p, int x, int y, const QColor& colour) {
  for (int i = 0; i < 2; ++i) p.fillRect(x + i, y + 2 + i, 1, 2, colour);
  for (int i = 0; i < 4; ++i) p.fillRect(x + 2 + i, y + 3 - i, 1, 2, colour);
}

void Radio(QPainter& p, int x, int y, bool on) {
  p.setPen(kGrey);
  p.setBrush(kWhite);
  p.drawEllipse(x, y, 4, 4);
  if (on) p.fillRect(x + 1, y + 1, 3, 3, kBlack);
  // The white brush would otherwise fill outlines the caller draws next.
  p.setBrush(Qt::NoBrush);
}

void AztecView(QPainter& p) {
  // All three squares share the centre (10, 10): 1 + 18 / 2, 5 + 10 / 2 and 8 + 4 / 2.
  Box(p, 1, 1, 18, 18, kNavy, kWhite);
  Box(p, 5, 5, 10, 10, kBlack, kWhite);
  Box(p, 8, 8, 4, 4, kBlack, kBlack);
  for (auto [x, y] : {std::pair{3, 3}, {9, 3}, {15, 3}, {3, 10}, {16, 12}, {4, 16}, {10, 16}, {14, 15}})
    p.fillRect(x, y, 2, 1, kBlack);
}

// The tax report's section tree and the dimensions' choice: a small tree of sections.
void SectionTree(QPainter& p) {
  Box(p, 1, 1, 7, 5, kBlack, kYellow);
  // The trunk covers rows 6 to 16 and so ends at the last branch. Each child box starts at y - 2
  // and is 5 tall, which puts its branch on the middle row.
  VLine(p, 4, 6, 11, kGrey);
  for (int y : {8, 12, 16}) {
    HLine(p, 5, y, 4, kGrey);
    Box(p, 9, y - 2, 9, 5, kBlack, y == 12 ? kCyan : kWhite);
  }
}

void CellsView(QPainter& p) {
  Cells(p, 0, 6, 5, 1, 4, kBlack, kWhite);
  Letters(p, 1, 7, 3, 3, "1", kNavy);
  p.fillRect(5, 8, 2, 2, kNavy);
  p.fillRect(9, 8, 2, 2, kNavy);
}

void ExternalView(QPainter& p) {
  Box(p, 0, 1, 12, 10, kNavy, kWhite);
  TextRows(p, 2, 3, 8, 4, kBlack);
  Drum(p, 11, 10, 9, 10, kCyan);
  ArrowDown(p, 4, 12, kGreen);
}

void CheckList(QPainter& p) {
  Box(p, 1, 1, 18, 18, kGrey, kWhite);
  for (int row = 0; row < 3; ++row) {
    Box(p, 3, 3 + row * 5, 5, 5, kBlack, kWhite);
    if (row != 1) Check(p, 3, 3 + row * 5, kBlack);
    HLine(p, 10, 5 + row * 5, 7, kNavy);
  }
}

void RadioGroup(QPainter& p) {
  Box(p, 1, 2, 18, 17, kGrey, Qt::transparent);
  p.fillRect(3, 1, 6, 3, Qt::transparent);
  HLine(p, 3, 2, 6, kNavy);
  for (int row = 0; row < 3; ++row) {
    // A circle of size 4 covers 5 pixels with its outline, so at a step of 4 neighbours share a
    // row (5 to 9, then 9 to 13). The line at 7 + row * 4 meets the middle of its circle.
    Radio(p, 4, 5 + row * 4, row == 0);
    HLine(p, 10, 7 + row * 4, 7, kNavy);
  }
}

void GroupFrame(QPainter& p) {
  p.setPen(kGrey);
  p.drawRect(1, 4, 17, 14);
  // The same rectangle in white, one pixel right and down, gives the grey frame an etched look.
  p.setPen(kWhite);
  p.drawRect(2, 5, 17, 14);
  p.fillRect(4, 2, 9, 5, Qt::transparent);
  HLine(p, 5, 4, 7, kNavy);
}

void TreeView(QPainter& p) {
  Box(p, 1, 1, 18, 18, kGrey, kWhite);
  VLine(p, 5, 5, 10, kGrey);
  // Drawn after the trunk, so its white fill hides the trunk's top; the black line on row 5 is the
  // minus sign of an open node.
  Box(p, 3, 3, 5, 5, kGrey, kWhite);
  HLine(p, 4, 5, 3, kBlack);
  for (int y : {10, 14}) {
    HLine(p, 6, y, 3, kGrey);
    HLine(p, 10, y, 7, kNavy);
  }
  HLine(p, 9, 5, 8, kNavy);
}

void DataCheckList(QPainter& p) {
  CheckList(p);
  Drum(p, 12, 11, 8, 9, kCyan);
}

void DataList(QPainter& p) {
  Box(p, 1, 2, 14, 7, kGrey, kWhite);
  Box(p, 15, 2, 5, 7, kBlack, kSilver);
  p.fillRect(16, 5, 3, 1, kBlack);
  p.fillRect(17, 6, 1, 1, kBlack);
  HLine(p, 3, 5, 9, kNavy);
  Drum(p, 4, 10, 10, 10, kCyan);
}

void Analytics(QPainter& p) {
  for (int i = 0; i < 3; ++i) {
    Box(p, 1 + i * 6, 6, 5, 8, kBlack, i == 1 ? kYellow : kWhite);
    Letters(p, 1 + i * 6, 7, 5, 6, i == 0 ? "1" : i == 1 ? "2" : "3", kNavy);
  }
}

// Designer tools: group processing of cells, the search in scripts, the technical preview, merging
// cells, the text-export settings, cells into external views, the tab order and the spreadsheet
// import.
void GroupProcessing(QPainter& p) {
  Cells(p, 0, 3, 4, 4, 4, kGrey, kWhite);
  // The pairs are column and row in a grid with its corner at (0, 3) and a step of 4; the extra 1
  // leaves the grid lines visible. Column 2, row 2 fills 3 by 3 pixels from (9, 12).
  for (auto [c, r] : {std::pair{1, 0}, {1, 1}, {2, 2}, {1, 3}}) p.fillRect(1 + c * 4, 4 + r * 4, 3, 3, kNavy);
  p.setPen(QPen(kMaroon, 2));
  p.drawLine(13, 18, 18, 13);
  p.fillRect(17, 10, 2, 2, kYellow);
}

void FindInScripts(QPainter& p) {
  Sheet(p, 1, 1, 13, 18);
  HLine(p, 3, 6, 6, kMaroon);
  HLine(p, 5, 8, 5, kNavy);
  HLine(p, 3, 10, 4, kMaroon);
  Magnifier(p, 9, 9);
}

void TechnicalPreview(QPainter& p) {
  Sheet(p, 1, 1, 13, 18);
  Cells(p, 3, 6, 3, 3, 3, kGrey, kWhite);
  Magnifier(p, 9, 9);
  p.fillRect(1, 1, 3, 3, kRed);
}

void MergeCells(QPainter& p) {
  Cells(p, 0, 1, 2, 2, 4, kGrey, kWhite);
  ArrowRight(p, 9, 3, kGreen);
  Box(p, 11, 11, 9, 9, kNavy, kYellow);
}

void SaveExportSettings(QPainter& p) {
  Box(p, 1, 1, 13, 13, kBlack, kNavy);
  Box(p, 3, 2, 9, 6, kBlack, kWhite);
  Box(p, 4, 9, 7, 5, kBlack, kSilver);
  Sheet(p, 10, 6, 10, 14);
  TextRows(p, 12, 11, 5, 4, kBlack);
}

void ConvertToExternalViews(QPainter& p) {
  Box(p, 0, 1, 9, 9, kNavy, kWhite);
  TextRows(p, 2, 3, 5, 3, kBlack);
  ArrowRight(p, 7, 7, kGreen);
  Drum(p, 11, 9, 9, 11, kCyan);
}

void TabOrder(QPainter& p) {
  for (int i = 0; i < 3; ++i) {
    Box(p, 1 + i * 3, 1 + i * 6, 10, 6, kBlack, kWhite);
    Letters(p, 1 + i * 3, 1 + i * 6, 10, 6, i == 0 ? "1" : i == 1 ? "2" : "3", kNavy);
  }
  ArrowDown(p, 13, 5, kGreen);
}

void SpreadsheetImport(QPainter& p) {
  Cells(p, 0, 0, 3, 3, 4, kGreen, kWhite);
  // One strip 11 wide also covers the lines between the top cells, so they read as a single
  // heading row.
  p.fillRect(1, 1, 11, 3, kLime);
  ArrowRight(p, 5, 13, kGreen);
  Sheet(p, 12, 6, 8, 14);
}

}  // namespace shellpictures

void RegisterShellReportPictures() {
  using namespace shellpictures;
  const std::pair<const char*, void (*)(QPainter&)> drawn[] = {
      {"FR_AZTECVIEW", shellpictures::AztecView},
      {"FR_Z5DIM", shellpictures::SectionTree},
      {"FR_CELLSVIEW", shellpictures::CellsView},
      {"FR_EXTERNALVIEW", shellpictures::ExternalView},
      {"FR_CHECKLISTBOX2", shellpictures::CheckList},
      {"FR_RADIOGROUP", shellpictures::RadioGroup},
      {"FR_GROUPFRAME", shellpictures::GroupFrame},
      {"FR_TREEVIEW", shellpictures::TreeView},
      {"FR_DBCHECKLISTBOX", shellpictures::DataCheckList},
      {"FR_DBLIST", shellpictures::DataList},
      {"FR_NVANALYTICS", shellpictures::Analytics},
      {"65", shellpictures::GroupProcessing},
      {"BMP_TOOLSHOWSEARCHDIALOG", shellpictures::FindInScripts},
      {"BMP_SECONDPREVIEW", shellpictures::TechnicalPreview},
      {"BMP_TOOLMERGESELECTEDOBJECT", shellpictures::MergeCells},
      {"BMP_TOOLSAVETOVAR_EXP", shellpictures::SaveExportSettings},
      {"BMP_TOOLCONVERTEXTERNALVIEW", shellpictures::ConvertToExternalViews},
      {"RS_SETORDER", shellpictures::TabOrder},
      {"EXLIMP", shellpictures::SpreadsheetImport},
  };
  // A name that already has a bitmap keeps it, whoever registered it, and its function is not run.
  for (const auto& [name, paint] : drawn)
    if (!report::frFindBitmap(name)) report::frRegisterBitmap(name, Draw(paint));
  // The data objects' tool buttons show the drum they draw on the page.
  const std::pair<const char*, const char*> drums[] = {
      {"FR_ZDADATASOURCECONTROL", "ZDA"}, {"FR_ZDAQUERYCONTROL", "SQL"}, {"FR_ZDFDATASET", "ZDF"}};
  for (const auto& [name, mark] : drums)
    if (!report::frFindBitmap(name)) report::frRegisterBitmap(name, DataObjectBitmap(mark));
}

}  // namespace zorv
