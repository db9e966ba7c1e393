// Failures of the data server: every method raises ServerError with the server's message. A
// message that ends with kExclusiveUseCode means a database (or one of its tables) is in exclusive
// use by someone else.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/base/codepage.h"

namespace zorv::dataserver {

// The server's texts are written in UTF-8 in the sources and used in Windows-1251.
inline std::string W(std::string_view utf8) { return base::utf8ToCp1251(utf8); }

class ServerError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kExclusiveUseCode = "1705";

// "Операция недоступна: <operation>" (Windows-1251): what the methods the stand-in does not provide
// answer.
std::string NotAvailableText(std::string_view operation);

}  // namespace zorv::dataserver
