// The update of the working tables from one warehouse document of the earlier generation: the
// movement kind and warehouse chosen (TfrmSELECT_MOVES), the document chosen (TfrmMDOC), and the
// records of its items copied into the working tables, each copied row marked in the window.
#pragma once
#include <functional>
#include <string>

#include "program/price/PriceData.h"

namespace zorv::price {

class TPriceDocUpdate {
public:
  // `mark`: marks a copied row of a working table in the window.
  TPriceDocUpdate(TPriceData& dm, TPriceProgress& progress, std::function<void(TApTable&, uint32_t)> mark);
  ~TPriceDocUpdate();

  TApTable B_MOVES, B_MSCLAD, B_MDOC, B_MDOCM, B_MLABEL, B_SPR_PART, B_M_PRICE, B_MAG, B_MAG_SEK;

  bool OpenEarlierTables(const std::string& documentTag);
  void CloseEarlierTables();
  // Movement kinds with the status mark of this generation (headings have an empty TYPE).
  void ShowMoves();
  // The movement of the current rows of B_MOVES and B_MSCLAD: the document prefix; B_MDOC is
  // scoped to it, on its last document.
  void ChooseMovement();
  const std::string& Prefix() const { return prefix_; }
  // The document filter: a part of the agent's name and a date (0: any); false when no document
  // meets it (the warning was shown and the prefix filter is back).
  bool SetDocumentFilter(const std::string& agent, int32_t julianDate);
  void ResetDocumentFilter();
  std::string DocumentKey();
  void ScopeLines();  // B_MDOCM to the current document
  void ReadDocumentItems();
  bool CopyItemRecord(TApTable& source, TApTable& target, const std::string& place, const std::string& priceField,
                      const std::string& targetKey, const std::string& sourceKey);
  bool CopyBatchRecord(const std::string& sourceKey, const std::string& targetKey);

private:
  bool Copy(TApTable& source, TApTable& target, const std::string& targetKey);
  std::string NotFoundTail() const;

  TPriceData& dm_;
  TPriceProgress& progress_;
  std::function<void(TApTable&, uint32_t)> mark_;
  std::string prefix_;
};

}  // namespace zorv::price
