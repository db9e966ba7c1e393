// A control that keeps the script object a form's script links to it (the host's LINKCONTROL).
// The link reaches it through this type, not through a property name the control may lack, so a
// control that says it can be linked always takes the handle.
#pragma once
#include <cstdint>

namespace zorv {

class ScriptLinked {
public:
  virtual ~ScriptLinked() = default;
  // The registered handle of the script's variable object (0 unlinks).
  virtual void LinkScriptObject(int32_t handle) = 0;
};

}  // namespace zorv
