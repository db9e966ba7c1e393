// The desktop program's own search over a grid's script search menu (ShowGridSearch): the user
// picks a variant, the search window gets one value editor per field of the variant, the values
// go into the variant's xBase expression and the grid's data set seeks it in the variant's order.
// The window is the shared TfrmGridSearch (variant list, buttons, close check) with the editors
// of the program form; it is also the owner its reference edits know as the search window.
#pragma once
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/data/value.h"
#include "platform/ui/components.h"
#include "shell/controls/fGridSearch.h"

namespace zorv {

class TApolloTable;
class xbGrid;
class xbLabelEdit;

// One drop-down entry: a number, or kNoNumberEntry when the entry stands for its text.
struct TComboListData {
  int32_t value = 0;
  std::string text;
};

// The drop-down items of a ColumnTune text and their entries (none when the text has no tab).
struct ComboListItems {
  std::vector<std::string> captions;
  std::vector<TComboListData> entries;
};
ComboListItems ParseColumnTuneList(const std::string& columnTune);

// The fill answer of the script's global settings: FILL_YES() true and FILL_DOC's first character.
struct FillSetting {
  bool yes = false;
  char fill = 0;  // 0: no padding
};
FillSetting GetFillYes();

class TfrmGridSearchVariant : public TfrmGridSearch, public ui::Component {
  ZORV_UI_PUBLISHED(TfrmGridSearchVariant)
public:
  enum EditorKind { ekText, ekCombo, ekNumber, ekBoolean, ekDate, ekRefer };
  struct Editor {
    QWidget* widget = nullptr;
    std::string field;
    EditorKind kind = ekText;
    int size = 0;       // the field's size (text padding)
    int maxLength = 0;  // of a plain edit
    bool leftPadded = false;
    std::vector<TComboListData> entries;
  };

  TfrmGridSearchVariant(xbGrid& grid, int32_t formObject, int32_t menuObject);
  ~TfrmGridSearchVariant() override;
  QWidget* widget() override { return this; }

  // Builds the editors of variant `variant` (from 1); raises the variant's faults.
  void BuildEditors(int32_t variant);
  const std::vector<Editor>& Editors() const { return editors_; }
  const std::string& Tag() const { return tag_; }
  const std::string& Template() const { return template_; }
  const std::string& StartText() const { return startText_; }
  // The expression of the typed values (after OK).
  std::string Expression();
  // The trimmed text of the last text, number or date editor (StartFrmSearch's argument).
  std::string LastValueText() const;
  // Pads a left-padded plain edit when the settings ask for it.
  void PadOnExit(xbLabelEdit& edit, const Editor& editor);

  int32_t HBForm = 0;  // the window's script object, as reference edits look for it

protected:
  void resizeEvent(QResizeEvent* e) override;

private:
  QWidget* MakeEditor(size_t index, const std::string& fieldName, const std::string& caption, int32_t referObject,
                      bool leftPadded, Editor& editor);
  QWidget* MakeReferEdit(size_t index, int32_t referObject, const std::string& caption, Editor& editor);
  void PlaceEditor(QWidget* w, int labelledEditWidth, const std::string& caption);

  xbGrid& grid_;
  TApolloTable* ds_ = nullptr;
  int32_t menuObject_ = 0;
  std::string tag_, template_, startText_;
  std::vector<Editor> editors_;
  std::vector<int32_t> objects_;  // script objects of the variant, released with the window
  int top_ = 8;
};

// The whole search; errors are raised to the caller, the grid's data set left where it was.
void ShowGridSearch(xbGrid& grid, int32_t formObject, int32_t menuObject);

}  // namespace zorv
