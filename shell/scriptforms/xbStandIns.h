// Small stand-ins of the shell's data-aware controls under the names form texts use (xbButton,
// xbGrid, xbEdit ...), registered with ui's class registry. They publish what run-time forms read
// and write and raise their events through ui's event slots; the full controls replace them
// class by class.
#pragma once
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/data/dataset.h"
#include "platform/data/datasetmodel.h"
#include "platform/ui/components.h"
#include "platform/ui/keys.h"

namespace zorv {

class TApolloTable;

// Events every stand-in control publishes, and their raising from Qt's events.
class xbControl : public ui::Component {
  ZORV_UI_PUBLISHED(xbControl)
public:
  using ui::Component::Component;
  ui::EventHandler OnClick, OnDblClick, OnEnter, OnExit, OnKeyDown, OnKeyUp, OnKeyPress, OnMouseDown,
      OnMouseMove, OnMouseUp, OnMouseEnter, OnMouseLeave, OnContextPopup;

  // Raise the key and mouse events; false when a key handler swallowed the key (set it to 0).
  bool KeyDown(int& vk, int shift);
  bool KeyUp(int& vk, int shift);
  void KeyPress(const std::string& ch);
  void MouseDown(int button, int shift, int x, int y);
  void MouseUp(int button, int shift, int x, int y);
  void Fire(const ui::EventHandler& h);
  int keysPassed = 0;  // key presses that reached the platform's handling
};

// A Qt widget W raising the xbControl events.
template <class W>
class xbWidget : public W, public xbControl {
public:
  explicit xbWidget(ui::Component* owner) : W(nullptr), xbControl(owner) {}
  ~xbWidget() override { destroyComponents(); }
  QWidget* widget() override { return this; }

protected:
  void keyPressEvent(QKeyEvent* e) override {
    int vk = ui::vkOf(*e);
    if (!KeyDown(vk, ui::shiftStateOf(e->modifiers()))) return e->accept();
    if (!e->text().isEmpty() && e->text().at(0).isPrint()) KeyPress(e->text().toStdString());
    ++keysPassed;
    W::keyPressEvent(e);
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    int vk = ui::vkOf(*e);
    if (!KeyUp(vk, ui::shiftStateOf(e->modifiers()))) return e->accept();
    W::keyReleaseEvent(e);
  }
  void mousePressEvent(QMouseEvent* e) override {
    W::mousePressEvent(e);
    MouseDown(ui::mouseButtonOf(e->button()), ui::shiftStateOf(e->modifiers(), e->buttons()),
              e->position().toPoint().x(), e->position().toPoint().y());
  }
  // The platform's click comes first (inside the base's release), then the mouse-up event.
  void mouseReleaseEvent(QMouseEvent* e) override {
    W::mouseReleaseEvent(e);
    MouseUp(ui::mouseButtonOf(e->button()), ui::shiftStateOf(e->modifiers(), e->buttons()),
            e->position().toPoint().x(), e->position().toPoint().y());
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    W::mouseDoubleClickEvent(e);
    Fire(OnDblClick);
  }
  void focusInEvent(QFocusEvent* e) override {
    W::focusInEvent(e);
    Fire(OnEnter);
  }
  void focusOutEvent(QFocusEvent* e) override {
    W::focusOutEvent(e);
    Fire(OnExit);
  }
};

class xbButton : public xbWidget<QPushButton> {
  ZORV_UI_PUBLISHED(xbButton)
public:
  explicit xbButton(ui::Component* owner = nullptr);
  int32_t ModalResult = 0;
};

class xbPopupButton : public xbButton {
  ZORV_UI_PUBLISHED(xbPopupButton)
public:
  using xbButton::xbButton;
};

class TDataSource : public ui::Component {
  ZORV_UI_PUBLISHED(TDataSource)
public:
  explicit TDataSource(ui::Component* owner = nullptr);
  ~TDataSource() override;
  data::DataSource Source;
  // Null once the data set has gone (the framework's source forgets it then).
  TApolloTable* DataSet() const { return Source.GetDataSet() ? dataSet_ : nullptr; }
  void SetDataSet(TApolloTable* ds);
  ui::EventHandler OnDataChange, OnStateChange, OnUpdateData;

private:
  TApolloTable* dataSet_ = nullptr;
};

class xbEdit : public xbWidget<QLineEdit> {
  ZORV_UI_PUBLISHED(xbEdit)
public:
  explicit xbEdit(ui::Component* owner = nullptr);
  TDataSource* DataSource = nullptr;
  std::string DataField;
  bool PopupListShown = false;  // the completion list is open
  ui::EventHandler OnChange;
  data::Field* Field() const;
  // Stores a modified value, as leaving the control does.
  void DoExit();
  int exits = 0;
};

class xbGridColumn : public ui::CollectionItem {
  ZORV_UI_PUBLISHED(xbGridColumn)
public:
  std::string FieldName, Title;
  bool EndEllipsis = false;
};

class xbGrid : public xbWidget<QTableView> {
  ZORV_UI_PUBLISHED(xbGrid)
public:
  enum Option : int64_t { dgEditing = 1, dgAlwaysShowSelection = 2, dgIndicator = 4, dgConfirmDelete = 8 };
  enum OptionEh : int64_t { dghFixed3D = 1, dghEnterAsTab = 2, dghIncSearch = 4, dghPreferIncSearch = 8 };
  enum AllowedOp : int64_t { alopInsertEh = 1, alopUpdateEh = 2, alopDeleteEh = 4, alopAppendEh = 8 };

  explicit xbGrid(ui::Component* owner = nullptr);
  ~xbGrid() override;
  TDataSource* DataSource = nullptr;
  ui::Collection Columns;
  bool ReadOnly = false, Flat = false, Ctl3D = true, ParentCtl3D = true;
  int64_t Options = dgEditing | dgIndicator, OptionsEh = dghFixed3D, AllowedOperations = 15;
  std::string IdGrid;
  int32_t SelectedIndex = 0;
  bool SortRemembered = false;
  std::string SortIndexName;
  // The short-cut texts of the main window's four filter actions.
  std::string FilterShortCuts[4];
  ui::EventHandler OnCellClick, OnTitleClick, OnDrawColumnCell, OnColEnter, OnColExit, OnColumnMoved;

  TApolloTable* DataSet() const;
  std::string SelectedFieldName() const;
  void SetDataSource(TDataSource* ds);
  // What the form asks of a grid; the stand-in counts them.
  void BindGridFilterExports();
  void AddGridFilterMenu();
  void ShowSort();
  void GridFind(int mode, int32_t scriptObject);
  void SelectFirstColumn() { SelectedIndex = 0; }
  bool filterExportsBound = false;
  int filterMenus = 0, sortDialogs = 0, searches = 0;

private:
  std::unique_ptr<data::DataSetModel> model_;
};

class xbPanel : public xbWidget<QFrame> {
  ZORV_UI_PUBLISHED(xbPanel)
public:
  explicit xbPanel(ui::Component* owner = nullptr) : xbWidget<QFrame>(owner) {}
  std::string Caption;
};

class xbLabel : public xbWidget<QLabel> {
  ZORV_UI_PUBLISHED(xbLabel)
public:
  explicit xbLabel(ui::Component* owner = nullptr) : xbWidget<QLabel>(owner) {}
};

class xbCheckBox : public xbWidget<QCheckBox> {
  ZORV_UI_PUBLISHED(xbCheckBox)
public:
  explicit xbCheckBox(ui::Component* owner = nullptr) : xbWidget<QCheckBox>(owner) {}
};

class xbRadioButton : public xbWidget<QRadioButton> {
  ZORV_UI_PUBLISHED(xbRadioButton)
public:
  explicit xbRadioButton(ui::Component* owner = nullptr) : xbWidget<QRadioButton>(owner) {}
};

class xbPageControl : public xbWidget<QTabWidget> {
  ZORV_UI_PUBLISHED(xbPageControl)
public:
  explicit xbPageControl(ui::Component* owner = nullptr) : xbWidget<QTabWidget>(owner) {}
  ui::EventHandler OnChange;
  // The next or previous visible tab, wrapping around; nothing with one page or fewer.
  void MovePage(bool forward);
};

class xbTabSheet : public xbWidget<QWidget> {
  ZORV_UI_PUBLISHED(xbTabSheet)
public:
  explicit xbTabSheet(ui::Component* owner = nullptr) : xbWidget<QWidget>(owner) {}
  void setParentComponent(ui::Component* parent) override;
  std::string Caption;
  bool TabVisible = true;
};

// A look-up edit with a button: BeforeButtonClick and Activate are published without "On".
class xbLabelEditButton : public xbWidget<QLineEdit> {
  ZORV_UI_PUBLISHED(xbLabelEditButton)
public:
  explicit xbLabelEditButton(ui::Component* owner = nullptr) : xbWidget<QLineEdit>(owner) {}
  ui::EventHandler BeforeButtonClick, Activate, OnBeforeExit, OnChange;
};

// The component a choice form reports back to.
class xbReferCaller : public ui::Component {
  ZORV_UI_PUBLISHED(xbReferCaller)
public:
  using ui::Component::Component;
  std::string FormName;
  ui::EventHandler OnSelect, OnCancel, OnCallRefer;
};

// Registers the stand-ins (idempotent).
void RegisterStandInControls();

}  // namespace zorv
