// Small component classes registered by name for the reader and registry tests.
#pragma once
#include <string>
#include <vector>

#include "platform/ui/components.h"

namespace zorv::ui::test {

// Common base of the visual test classes. The initial values below are what a component keeps when
// nothing sets the property.
class TestControl : public Component {
  ZORV_UI_PUBLISHED(TestControl)
public:
  using Component::Component;
  int left = 0, top = 0, width = 0, height = 0;
  bool visible = true;
  Color color = clBtnFace;
  std::string hint;
  EventHandler onClick, onKeyDown;
  // Counts the calls of loaded(), so a test can tell a missing call from a repeated one.
  int loadedCalls = 0;
  void loaded() override { ++loadedCalls; }
};

// Its published methods append to `calls`, so a test sees which handlers ran, in what order and
// with what arguments.
class TestForm : public TestControl {
  ZORV_UI_PUBLISHED(TestForm)
public:
  using TestControl::TestControl;
  std::string caption;
  Font font;
  bool keyPreview = false;
  EventHandler onClose;
  std::vector<std::string> calls;  // methods run, with their arguments
};

class TestPanel : public TestControl {
  ZORV_UI_PUBLISHED(TestPanel)
public:
  using TestControl::TestControl;
  std::string caption;
  int align = 0;
};

class TestEdit : public TestControl {
  ZORV_UI_PUBLISHED(TestEdit)
public:
  using TestControl::TestControl;
  std::string text;
  uint32_t anchors = 3;  // akLeft, akTop
  Font font;
  // 113 is the shortcut code of F2 without modifiers.
  uint16_t clickKey = 113;
  bool readOnly = false;
  int maxLength = 0;
};

class TestMemo : public TestControl {
  ZORV_UI_PUBLISHED(TestMemo)
public:
  using TestControl::TestControl;
  std::vector<std::string> lines;
};

// A Persistent, not a Component: it is reached through TestImage's Picture property and is not
// created by name.
class TestPicture : public Persistent {
  ZORV_UI_PUBLISHED(TestPicture)
public:
  // Holds raw bytes, published as binary and not as text.
  std::string data;
};

class TestImage : public TestControl {
  ZORV_UI_PUBLISHED(TestImage)
public:
  using TestControl::TestControl;
  // Held by value, so it lives exactly as long as the image.
  TestPicture picture;
};

class TestDataSource : public Component {
  ZORV_UI_PUBLISHED(TestDataSource)
public:
  using Component::Component;
  bool autoEdit = true;
  double ratio = 0;
  // Published with readOnly(); C++ code can still set the member directly.
  int recCount = 0;
};

class TestTitle : public Persistent {
  ZORV_UI_PUBLISHED(TestTitle)
public:
  std::string caption;
  Font font;
};

class TestColumn : public CollectionItem {
  ZORV_UI_PUBLISHED(TestColumn)
public:
  std::string fieldName;
  int width = 64;
  Color color = clWindow;
  TestTitle title;
  std::vector<std::string> pickList;
};

class TestGrid : public TestControl {
  ZORV_UI_PUBLISHED(TestGrid)
public:
  using TestControl::TestControl;
  // Given the item class, so the collection knows what its items are; constructing a grid
  // therefore builds TestColumn's info if nothing has yet.
  Collection columns{TestColumn::staticClassInfo()};
  // Points to a component elsewhere; the grid does not delete it.
  TestDataSource* dataSource = nullptr;
  // One bit for each name in the published list, in order as with TestEdit's anchors: dgEditing is
  // 1, dgTitles 2, dgRowSelect 8.
  uint32_t options = 0;
};

// Registers the classes above (once).
void registerTestClasses();

// Every stored property of the component and of its children (by parent), as text.
std::string dump(Component& c);

}  // namespace zorv::ui::test
