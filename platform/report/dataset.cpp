/*
 * Walks the rows of a dataset reached through a data source, looked up afresh on each call. Init
 * opens a closed dataset and stands on its first row; without an open one, the moves do nothing
 * and Eof is true.
 */
#include "platform/report/dataset.h"

namespace zorv::report {

data::DataSet* TfrDBDataSet::GetDataSet() const { return Source ? Source->GetDataSet() : nullptr; }

void TfrDBDataSet::Init() {
  data::DataSet* ds = GetDataSet();
  if (!ds) return;
  if (!ds->Active()) ds->Open();
  ds->First();
}

void TfrDBDataSet::First() {
  if (data::DataSet* ds = GetDataSet(); ds && ds->Active()) ds->First();
}

void TfrDBDataSet::Next() {
  if (data::DataSet* ds = GetDataSet(); ds && ds->Active()) ds->Next();
}

void TfrDBDataSet::Prior() {
  if (data::DataSet* ds = GetDataSet(); ds && ds->Active()) ds->Prior();
}

bool TfrDBDataSet::Eof() const {
  data::DataSet* ds = GetDataSet();
  return !ds || !ds->Active() || ds->Eof();
}

bool TfrDBDataSet::IsEmpty() const {
  data::DataSet* ds = GetDataSet();
  return !ds || ds->IsEmpty();
}

}  // namespace zorv::report
