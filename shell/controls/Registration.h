// The form-file vocabulary: every class a stored form may name, registered once before the first
// form is read.
#pragma once

namespace zorv {

// Registers the shell's control classes with ui's class registry (idempotent).
void RegisterClasses();

}  // namespace zorv
