// The analysis cube's description (TDCManager): a text file of ini sections that names the
// table columns the cube shows and how, read with its defaults, length limits and errors; and
// the cube's texts for its error numbers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zorv {

struct TDCField {
  std::string Name, Caption, GroupFooterCaption, NumberFormat;
  int32_t Orientation = 1, AggregateFunc = 1, GroupFooterType = 1;
};

class TDCManager {
public:
  // Reads the description; raises Z5ShowWarning (a runtime_error) with the user's text for a missing file,
  // a blank stored procedure, no fields or a field without a name.
  bool Load(const std::string& fileName);
  // Copies field `number` (from 1); a number out of range is logged and copies nothing.
  bool GetField(int number, TDCField& field) const;

  int FieldsCount() const { return int(fields_.size()); }
  const std::string& StorageProcedure() const { return storageProcedure_; }
  const std::string& FormCaption() const { return formCaption_; }
  const std::string& TabCaption() const { return tabCaption_; }
  const std::string& FileName() const { return fileName_; }
  void SetTableFile(std::string path) { tableFile_ = std::move(path); }
  const std::string& TableFile() const { return tableFile_; }

private:
  std::string fileName_, tableFile_, storageProcedure_, formCaption_, tabCaption_;
  std::vector<TDCField> fields_;
};

// The cube's text for an error number (1000-1018), "Неизвестная ошибка." for any other.
std::string CubeErrorText(int number);

}  // namespace zorv
