// The script VM library bound by name at start ("zorvvmmt.dll" beside the program): a session per
// connection, script calls with their arguments handed over as typed values, and the two
// call-backs through which scripts reach their clients.
#pragma once
#include <memory>
#include <string>

#include "services.h"

namespace zorv {

class VmLibrary : public IScriptHost, public std::enable_shared_from_this<VmLibrary> {
public:
  // Loads and binds the library from `folder` (default: the program's folder); nullptr with the
  // reason in `error` when it or a required entry point is missing.
  static std::shared_ptr<VmLibrary> load(std::string* error, const std::string& folder = {});
  ~VmLibrary() override;

  std::unique_ptr<IScriptSession> createSession(intptr_t connection) override;
  bool clientMayCall(std::string_view module, std::string_view function) override;
  // Script folders searched for modules (";"-separated).
  void setScriptPath(const std::string& folders);
  // The connection bound to the session running on the calling thread, 0 when none.
  intptr_t activeConnection() const;

  struct Entries;

private:
  VmLibrary();
  std::unique_ptr<Entries> e_;
};

// The active VM library of the process (for the program's exports), or nullptr.
VmLibrary* activeVm();

// What the program's exports do. D_MBox: the text to the client of the calling script session
// (push 301; 1 when sent), or to the server log when the session has no client (0); an empty
// text does nothing. Send_Message: push 2014 to that connection, or the log for handle 0 or an
// unknown one; always 0.
int scriptMessageBox(const char* text);
int scriptSendMessage(intptr_t connection, const char* text);

}  // namespace zorv
