// Fields of a dataset: one object per column (data fields) or per computed value (calculated
// fields), with typed access, null, text forms for display and editing, and properties that
// data-aware controls read.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "value.h"

namespace zorv::data {

class DataSet;

// Data fields hold the source's columns; calculated fields are filled by OnCalcFields; lookup
// fields take a value from another dataset by key. Calculated and lookup fields are both computed.
enum class FieldKind { Data, Calculated, Lookup };
enum class Alignment { Left, Right, Center };

// What the record source reports about one of its columns.
struct FieldDef {
  std::string name;
  FieldType type = FieldType::Unknown;
  int size = 0;  // characters of text fields; 0 for the others
  bool required = false;
  int precision = 0;  // digits of float fields shown by default (0 = all)
  int fieldNo = 0;    // 1-based column number, given by FieldDefs::Add
};

class FieldDefs {
public:
  FieldDef& Add(std::string name, FieldType type, int size = 0, bool required = false);
  void Clear() { defs_.clear(); }
  int Count() const { return int(defs_.size()); }
  const FieldDef& operator[](int i) const { return defs_[size_t(i)]; }
  FieldDef& operator[](int i) { return defs_[size_t(i)]; }
  const FieldDef* Find(std::string_view name) const;  // case-insensitive
  auto begin() const { return defs_.begin(); }
  auto end() const { return defs_.end(); }

private:
  std::vector<FieldDef> defs_;
};

class Field {
public:
  Field(FieldType type, std::string name, int size = 0, FieldKind kind = FieldKind::Data);
  virtual ~Field();
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

  // Identity
  const std::string& FieldName() const { return name_; }
  FieldType DataType() const { return type_; }
  FieldKind Kind() const { return kind_; }
  bool IsCalculated() const { return kind_ != FieldKind::Data; }  // computed, not stored
  bool IsLookup() const { return kind_ == FieldKind::Lookup; }
  int Size() const { return size_; }
  int FieldNo() const { return fieldNo_; }  // 1-based column of the record source; 0 for calculated fields
  int Index() const { return index_; }      // position in the dataset's field list
  DataSet* GetDataSet() const { return dataSet_; }

  // Properties the controls read
  std::string DisplayLabel;  // caption; empty = the field name
  const std::string& DisplayName() const { return DisplayLabel.empty() ? name_ : DisplayLabel; }
  std::string DisplayFormat;  // number or date format for display (format.h)
  std::string EditFormat;     // number format for editing
  std::string EditMask;       // mask for data-aware edits (format.h, EditMask)
  std::string DisplayValues = "True;False";  // boolean texts: "true;false"
  bool Required = false;
  bool ReadOnly = false;
  bool Visible = true;
  int Precision = 15;        // significant digits of float fields without a display format
  int DisplayWidth = 0;      // characters; 0 = by type

  // Lookup fields: the value of LookupResultField in the record of LookupDataSet whose
  // LookupKeyFields equal this dataset's KeyFields ("A;B").
  DataSet* LookupDataSet = nullptr;
  std::string KeyFields, LookupKeyFields, LookupResultField;
  Alignment GetAlignment() const;
  int DataSize() const;  // bytes of the native value; 0 for memo and blob

  // Value access. Setting converts to the field's type or raises FieldError naming the field;
  // a failed set leaves the record untouched.
  bool IsNull() const;
  Value AsVariant() const;
  void SetAsVariant(const Value& v);
  Value OldValue() const;  // the value before the current edit (the current value outside edits)
  std::string AsString() const;
  void SetAsString(std::string_view s);
  int64_t AsInteger() const;
  void SetAsInteger(int64_t v);
  double AsFloat() const;
  void SetAsFloat(double v);
  Currency AsCurrency() const;
  void SetAsCurrency(Currency v);
  bool AsBoolean() const;
  void SetAsBoolean(bool v);
  DateTime AsDateTime() const;
  void SetAsDateTime(const DateTime& v);
  Date AsDate() const;
  void SetAsDate(Date v);
  void Clear();  // set null

  // Text forms: DisplayText with the display format, Text (the edit text) with the edit format;
  // SetText reads an edit text (empty = null).
  std::string DisplayText() const;
  std::string Text() const;
  void SetText(std::string_view text);
  // Whether a typed character can belong to this field's text (controls use it to refuse keys).
  bool IsValidChar(unsigned char c) const;
  bool CanModify() const;
  void FocusControl();

  // Events: OnValidate may raise to refuse a value; OnChange follows a stored change.
  std::function<void(Field&, const Value&)> OnValidate;
  std::function<void(Field&)> OnChange;
  std::function<std::string(const Field&, bool displayText)> OnGetText;
  std::function<void(Field&, std::string_view)> OnSetText;

  // Converts a value to this field's native form, or raises FieldError.
  Value Convert(const Value& v) const;
  // Text of a native value of this field (used by display and by the record sources).
  std::string FormatValue(const Value& v, bool display) const;

private:
  friend class DataSet;
  [[noreturn]] void ConversionFailed(const Value& v, FieldType wanted) const;
  Value ParseText(std::string_view text) const;
  Value Get() const;
  void Set(const Value& native);

  FieldType type_;
  std::string name_;
  int size_;
  FieldKind kind_;
  int fieldNo_ = 0;
  int index_ = -1;
  DataSet* dataSet_ = nullptr;
};

std::string ValueToText(const Value& v);  // plain text of any value (null = empty)

}  // namespace zorv::data
