// The data server's data-update object (Izdfoledataupdate): runs a stored procedure with an array of
// values that it passes by reference, so every value may come back changed. "pro.<name>" runs
// in the system database (the open container named "zorv5pro"), any other name in the current one.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dataserver/variant.h"

namespace zorv::dataserver {

class Izdfoledataupdate {
public:
  // 2: checks that a procedure is bound and that `args` is an array.
  void Prepare(const Variant& args);
  // 3
  void Close();
  // 4: runs the procedure; `args` takes the values it left; `result` is its return value as a
  // number (.T. 1, .F. 0, anything else 1). A failing procedure raises with its message.
  void Execute(Variant& args, int32_t& result);
  // 5
  void Bind(std::string_view library, std::string_view procedure);

private:
  std::string call_;
  bool prepared_ = false;
};

}  // namespace zorv::dataserver
