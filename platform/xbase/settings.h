// Settings that change what an expression yields. One object per session or work area, passed
// with the evaluation context; nothing here is process-wide.
#pragma once
#include <string>
#include <string_view>

namespace zorv::xbase {

struct Settings {
  bool exact = false;  // SET EXACT: "=" compares whole strings (trailing blanks ignored)
  int decimals = 2;    // SET DECIMALS: decimals of a division or power result
  int epoch = 1900;    // SET EPOCH: first year of the hundred that two-digit years fall into

  // SET DATE FORMAT, e.g. "dd.mm.yyyy"; "yyyy" or "yy" decides whether the century is shown.
  const std::string& dateFormat() const { return dateFormat_; }
  void setDateFormat(std::string_view format);
  bool century() const;
  // SET CENTURY: "yy" becomes "yyyy" (on) or "yyyy" becomes "yy" (off).
  void setCentury(bool on);
  // SET DATE <name>: AMERICAN, ANSI, BRITISH, FRENCH, GERMAN, ITALIAN, JAPAN, USA. Keeps the
  // century setting. False for an unknown name.
  bool setDateStyle(std::string_view name);

 private:
  std::string dateFormat_ = "mm/dd/yy";
};

}  // namespace zorv::xbase
