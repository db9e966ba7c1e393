// The one exception class of the database client: a numeric code (0x8004xxxx for the client's
// own failures), a Russian message, the routine that failed and the chain of routines it passed.
#pragma once
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/data/value.h"

namespace zorv {

// A database error of the dataset framework, so that the framework's error handling sees it.
class BExcept : public data::DataError {
public:
  BExcept() : data::DataError(std::string()) {}

  // An exception built from a code and a message (origin "NVERR").
  static BExcept CreateCode(std::string source, uint32_t code, std::string message);
  // Wraps any exception: a BExcept keeps its fields and its trace grows by `source`; anything
  // else is converted by its kind (origin "Shell").
  static BExcept CreateFrom(std::string source, const std::exception& inner);
  // The same for an exception of unknown type (catch (...)).
  static BExcept CreateFromUnknown(std::string source);

  const char* what() const noexcept override { return Message.c_str(); }

  std::string Message;
  uint32_t Code = 0;
  std::string SourceMessage;
  std::string Source;
  std::string Trace;
  std::string Origin;
};

// A file input/output failure with its number (2 file not found, 5 access denied ...).
class InOutError : public std::runtime_error {
public:
  InOutError(int number, const std::string& message) : std::runtime_error(message), number_(number) {}
  int Number() const { return number_; }

private:
  int number_;
};

// The message of a file input/output error number.
std::string FileErrorText(int number);

// Codes of the database client.
namespace errc {
constexpr uint32_t OutOfMemory = 0x80040001, InvalidCast = 0x80040004, ConvertError = 0x80040005,
                   VariantError = 0x80040006, OtherException = 0x80040010;
constexpr uint32_t NoConnection = 0x80047533, BrokerError = 0x80047537, BrokerCode36 = 0x80047536,
                   CutOffByAdmin = 0x800484D6;
constexpr uint32_t NoProcName = 0x80047D01, NoServerComponent = 0x80047D02, ProcFailed = 0x80047D03,
                   NoTmpTable = 0x80047D04, ShortResult = 0x80047D05, BadResultKind = 0x80047D06;
}  // namespace errc

}  // namespace zorv
