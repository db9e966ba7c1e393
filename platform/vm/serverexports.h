// The server program's exports that scripts reach through D_MBOX and SEND_MESSAGE: each as a
// function type by export name. The server defines them with exactly these types
// (ZORV_SRV_EXPORT_CHECK), and the VM calls them through the same types when the server hosts it.
// The desktop exports the same names with other argument lists (hostcatalogue.h), so a process
// tells which it is by who hosts the VM, never by finding the name.
#pragma once
#include <cstdint>
#include <type_traits>

namespace zorv::srvexport {

// The text to the client of the calling script session (push 301), or the server log; 1 when sent.
using D_MBox = int(int ignored, const char* text);
// The text to a connection as an error (push 2014), or the server log for handle 0; always 0.
using Send_Message = int(intptr_t connection, const char* text);

}  // namespace zorv::srvexport

// In the file that defines an export: fails to compile when its argument list differs.
#define ZORV_SRV_EXPORT_CHECK(name) \
  static_assert(std::is_same_v<decltype(::name), ::zorv::srvexport::name>, #name " differs from the VM's call")
