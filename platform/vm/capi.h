// What the files of the VM's C interface share: the sessions dynvmCreate made, the value cells
// handed out as items, and calls from outside guarded against script errors.
#pragma once
#include <memory>
#include <string>
#include <utility>

#include "platform/vm/code.h"

namespace zorv::vm::capi {

// The session dynvmCreate made for `vm`, held for as long as the caller keeps the pointer: a
// dynvmSessionDestroy on another thread meanwhile only drops the register's hold, so the session
// ends when the last call using it is done. Nothing for a destroyed or unknown session.
std::shared_ptr<Session> heldSession(DynVMSession* vm);

// A VMItem* is the address of a value cell; itemValue reads through a reference.
inline Value* cellOf(VMItem* i) { return reinterpret_cast<Value*>(i); }
inline VMItem* itemOf(Value* v) { return reinterpret_cast<VMItem*>(v); }
inline const Value& itemValue(VMItem* i) { return cellOf(i)->deref(); }

inline Session* sessionOfThread() { return currentSession(); }

// The C interface links as one unit. A program that takes part of it from the static library
// (a session's registry, say) takes all of it, so its sessions are never made by one copy and
// looked up by another (the one in libzorvvmmt.so keeps sessions of its own). Each file of the
// interface defines its mark; capi.cpp refers to every one.
extern const char kCallsPart, kItemsPart, kDebuggerPart, kFilesPart, kMsgBoxPart, kTextPart;

// Runs a call from outside: makes the session current on this thread and turns errors into
// the session's last error.
template <class F>
bool guarded(Session* s, F&& f) {
  if (!s) return false;
  SessionScope scope(s);
  // A new call from outside lets the cells of the one before go; a call into a session that runs
  // a script already (a debugger reading a held line, a native calling back) keeps what that
  // script's hooks and natives borrowed.
  if (s->callDepth++ == 0 && s->frames.empty()) s->releaseCells(0);
  struct Depth {
    Session* s;
    ~Depth() { --s->callDepth; }
  } depth{s};
  s->clearError();
  try {
    f();
    return true;
  } catch (XbError& e) {
    s->setError(e.info());
  } catch (BreakSignal&) {
    ErrorInfo e = xbase::makeError(xbase::EG_UNSUPPORTED, 1, "BREAK");
    e.description = "BREAK outside BEGIN SEQUENCE";
    s->setError(e);
  } catch (StopSignal&) {
    ErrorInfo e = xbase::makeError(xbase::EG_UNSUPPORTED, 2, "STOP");
    e.description = "Script stopped";
    s->setError(e);
  } catch (std::exception& ex) {
    ErrorInfo e = xbase::makeError(xbase::EG_UNSUPPORTED, 3, "VM");
    e.description = ex.what();
    s->setError(e);
  }
  return false;
}

// A cell of the session's own holding a value, until the item is released.
VMItem* keep(Session* s, Value v);
// A cell with a copy of a value inside a container (Session::borrowCell): it never points into
// an array, an object or a table of variables that a script may grow. Writing to it changes
// the copy only.
VMItem* borrow(Session& s, Value v);
// A text that stays valid until the session's next such answer.
const char* scratchText(Session* s, std::string text);
// An error as vmLastError gives it: "<subsystem>/<subcode> <description>[: <operation>]".
std::string errorLine(const xbase::ErrorInfo& e);

// The same helpers for a held session.
using Held = std::shared_ptr<Session>;
template <class F>
bool guarded(const Held& s, F&& f) {
  return guarded(s.get(), std::forward<F>(f));
}
inline VMItem* keep(const Held& s, Value v) { return keep(s.get(), std::move(v)); }
inline const char* scratchText(const Held& s, std::string text) { return scratchText(s.get(), std::move(text)); }

}  // namespace zorv::vm::capi
