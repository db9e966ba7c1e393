/*
 * Converts failures into BExcept, the form in which the database client reports them. CreateCode
 * serves failures the client detects itself, CreateFrom serves caught standard exceptions, and
 * CreateFromUnknown serves those with no type to inspect. Source stays the routine that first
 * built the error, while Trace gains a line each time CreateFrom wraps it again. FileErrorText
 * supplies the message when the caught exception is an InOutError.
 */
#include "bexcept.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <system_error>
#include <typeinfo>
#include <variant>

#include "texts.h"

namespace zorv {

namespace {

// The class name of an exception without its namespaces, as the user sees it in messages.
std::string ClassName(const std::exception& e) {
  // typeid on the reference gives the dynamic type, so a caught base reference still yields the
  // real class: "zorv::EZrvSDESocketError" becomes "EZrvSDESocketError". If demangling fails, the
  // raw name is used.
  const char* raw = typeid(e).name();
  int status = 0;
  // __cxa_demangle returns a malloc'ed buffer, which must be released with free, not delete.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : raw;
  auto cut = name.rfind("::");
  return cut == std::string::npos ? name : name.substr(cut + 2);
}

// System exception codes of the arithmetic faults the conversion names.
constexpr uint32_t kArrayBoundsExceeded = 0xC000008C, kIntegerOverflow = 0xC0000095;

}  // namespace

BExcept BExcept::CreateCode(std::string source, uint32_t code, std::string message) {
  BExcept e;
  e.Message = message;
  e.Code = code;
  e.SourceMessage = std::move(message);
  e.Source = source;
  e.Trace = std::move(source);
  e.Origin = "NVERR";
  return e;
}

BExcept BExcept::CreateFrom(std::string source, const std::exception& inner) {
  // This test has to come first, or an error already converted would lose its code and origin. An
  // error from "Open" wrapped by "Refresh" keeps Source "Open" and gets the Trace "Open", CR LF,
  // "Refresh".
  if (auto* b = dynamic_cast<const BExcept*>(&inner)) {
    BExcept e = *b;
    e.Trace = b->Trace + "\r\n" + source;
    return e;
  }
  BExcept e;
  // The original text is kept here because most branches below replace it in Message with a
  // general one.
  e.SourceMessage = inner.what();
  e.Source = source;
  e.Trace = std::move(source);
  e.Origin = "Shell";
  // The first kind that matches wins; kinds lower in a family come before their parents.
  if (dynamic_cast<const std::bad_alloc*>(&inner)) {
    e.Code = errc::OutOfMemory;
    e.Message = W("Ошибка работы с динамической памятью");
  } else if (auto* io = dynamic_cast<const InOutError*>(&inner)) {
    // The file error number becomes the Code unchanged, so it can coincide with a system error
    // value from the branch further down; the Message differs.
    e.Code = uint32_t(io->Number());
    e.Message = FileErrorText(io->Number());
  } else if (dynamic_cast<const std::out_of_range*>(&inner)) {
    e.Code = kArrayBoundsExceeded;
    e.Message = W("Ошибка диапазона");
  } else if (dynamic_cast<const std::overflow_error*>(&inner)) {
    e.Code = kIntegerOverflow;
    e.Message = W("Переполнение целого числа");
  } else if (auto* sys = dynamic_cast<const std::system_error*>(&inner)) {
    e.Code = uint32_t(sys->code().value());
    e.Message = W("Ошибка операционной системы");
  } else if (dynamic_cast<const std::bad_variant_access*>(&inner)) {
    e.Code = errc::VariantError;
    e.Message = W("Ошибка с Variant");
  } else if (dynamic_cast<const std::bad_cast*>(&inner)) {
    e.Code = errc::InvalidCast;
    e.Message = "EInvalidCast is raised when an illegal typecast is attempted";
  } else if (dynamic_cast<const std::invalid_argument*>(&inner)) {
    e.Code = errc::ConvertError;
    e.Message = W("Ошибка преобразования типаов");
  } else {
    e.Code = errc::OtherException;
    // Kinds without a branch of their own, such as the socket errors, keep their class name and
    // text in the message.
    e.Message = ClassName(inner) + " " + inner.what();
  }
  return e;
}

BExcept BExcept::CreateFromUnknown(std::string source) {
  BExcept e;
  e.Code = errc::OtherException;
  // There is no what() to read, so both texts get the same fixed word.
  e.Message = e.SourceMessage = "Exception";
  e.Source = source;
  e.Trace = std::move(source);
  e.Origin = "Shell";
  return e;
}

// The fallback text does not contain the number; after CreateFrom it can still be read from Code.
std::string FileErrorText(int number) {
  switch (number) {
    case 2: return "File not found";
    case 3: return "Path not found";
    case 5: return "Access denied";
    case 32: return "Sharing violation";
    case 100: return "End of File";
    case 101: return "Disk Full";
    case 102: return "File variable not assigned";
    case 103: return "File not open";
    case 104: return "File not open for input";
    case 105: return "File not open for output";
    case 106: return "Error in formatted input";
    case 107: return "File already open";
    default: return W("Неизвестная файловая ошибка");
  }
}

}  // namespace zorv
