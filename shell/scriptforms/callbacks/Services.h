// The UI-thread side of the shell-service callbacks and the routines other shell parts use around
// exclusive work: what the main window's request handler runs for kinds 20, 50, 101 and 102.
#pragma once
#include <cstdint>
#include <string>

namespace zorv {
struct TTHVar;
}

namespace zorv::hostcb {

// Exclusive mode: entering needs at most two shell windows and at most `allowed` besides the tree
// and the enterprise-extraction window; entering raises and leaving lowers (not below 0) the
// counter. True when done.
bool SetModal(bool enter, int32_t allowed);
// True when no shell window is open but the tree.
bool IsNoForms();
// The archiver's result code as a message (shown in an error box); true for 0.
bool DecodeError(int32_t code);
const std::string& DecodeErrorText(int32_t code);
// Around exclusive work on the enterprise's database.
bool relese_databases(bool flag, bool keepDictionary);
bool reopen_databases(bool flag, bool keepDictionary);

// Kind 101: the server's access mode of a name or the whole database; the answer and the state
// (0 done, 1 someone works, 2 locked exclusively by another, 3 error).
bool SetExclusiveMode(intptr_t form, const std::string& name, int32_t mode, bool show, int32_t* state, bool keep);
// Kind 102: whether the name is locked, and its state.
bool IsLockedStr(intptr_t form, const std::string& name, int32_t* state);
// Kind 50: the reindexing and recovery run; its result.
bool Run_ReIndex(const std::string& text1, const std::string& text2, bool f1, bool f2, bool f3, bool f4, int32_t k7,
                 int32_t* state, bool showMessage, const std::string& dbPath, const std::string& dbKind,
                 int32_t windowLimit, bool keepDictionary);
// Kind 20: the choice menu offered to the host window first (its answer range-checked against
// the items), else the shell's own; the choice goes into the caller's Str1.
void ChoiceMenuRequest(const TTHVar& request, TTHVar& caller);
// A tree caption "subsystem-node" from the tree table of the system database; empty when either
// id is no GUID or nothing is found.
std::string BuildTreeCaption(const std::string& nodeId, const std::string& subsystemId);

}  // namespace zorv::hostcb
