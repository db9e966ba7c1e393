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
      const int deleted = tree.RecNo();
      currentGone = currentGone || deleted == current;
      tree.DeleteRecord();  // the next record becomes current where deleted records are hidden
      // Where they are shown the deleted record stays current: step over it, or this never ends.
      if (!tree.Eof() && tree.RecNo() == deleted) tree.Next();
    } else {
      tree.Next();
    }
  }
  if (current > 0 && !currentGone) tree.SetRecNo(current);
  else tree.First();
  return found;
}

}  // namespace zorv
