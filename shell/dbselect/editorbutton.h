// The role's tree may hold a record whose only meaning is the script editor's tool button (run
// kind 8): it is no task of the tree and leaves the tree table.
#pragma once

namespace zorv {

class TZorvTable;

// Deletes every record of run kind 8 from the open tree table, the current record kept where it
// was (the next one when it was itself deleted); true when there was one.
bool TakeEditorButtonRecords(TZorvTable& tree);

}  // namespace zorv
