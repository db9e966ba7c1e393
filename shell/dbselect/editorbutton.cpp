#include "shell/dbselect/editorbutton.h"

#include "shell/database/zorvtable.h"

namespace zorv {

namespace {
constexpr int kEditorButtonRun = 8;
}

bool TakeEditorButtonRecords(TZorvTable& tree) {
  const int current = tree.RecNo();
  bool found = false, currentGone = false;
  tree.First();
  while (!tree.Eof()) {
    if (tree.FieldByName("TYPERUN").AsInteger() == kEditorButtonRun) {
      found = true;
      currentGone = currentGone || tree.RecNo() == current;
      tree.DeleteRecord();  // the next record becomes current
    } else {
      tree.Next();
    }
  }
  if (current > 0 && !currentGone) tree.SetRecNo(current);
  else tree.First();
  return found;
}

}  // namespace zorv
