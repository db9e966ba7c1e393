// The file functions of the script library (FOPEN, FCREATE, FREAD, FWRITE, FSEEK, FCLOSE, FERROR,
// FILE, FERASE, FRENAME, DIRECTORY, MAKEDIR, DIRREMOVE). Names are found as every file name of
// the VM is (backslashes, any letter case); a script's file handles are numbers of its session's
// own table, so it reaches only the files it opened, and they close when the session ends.
#pragma once
#include <memory>

#include "platform/base/handles.h"

namespace zorv::vm {

class Vm;

// A session's open files and the code of its last file error (FERROR()).
class ScriptFiles {
 public:
  struct File;
  ScriptFiles();
  ~ScriptFiles();
  ScriptFiles(const ScriptFiles&) = delete;
  ScriptFiles& operator=(const ScriptFiles&) = delete;

  base::HandleTable<File> open;
  int lastError = 0;
};

void registerFileFunctions(Vm& vm);

}  // namespace zorv::vm
