/*
 * Describes the test classes to the component registry and prints component trees as text. Each
 * class gets a ClassInfo, built at first use, that ties published names to C++ members and links
 * to the parent's info. registerTestClasses() makes the creatable classes known by name, so it has
 * to run before a test looks them up there. dump() walks the same property lists, going through
 * nested objects, collections and child components, so a test can compare a whole tree with one
 * string.
 */
#include "testclasses.h"

namespace zorv::ui::test {

// The builder chain is variadic because its brace lists contain commas the preprocessor would
// split on; it must start with a dot, since it continues ClassBuilder<T>(*ci). PARENT is evaluated
// inside the initialiser, so a parent's info is complete before the child's. The info is never
// deleted, so references to it stay valid through program exit.
#define CLASS_INFO(T, NAME, PARENT, ...)                   \
  const ClassInfo& T::staticClassInfo() {                  \
    static ClassInfo* info = [] {                          \
      auto* ci = new ClassInfo(NAME, PARENT);              \
      ClassBuilder<T>(*ci) __VA_ARGS__;                    \
      return ci;                                           \
    }();                                                   \
    return *info;                                          \
  }

// Has no creatable() and is not registered below: it only supplies the properties its descendants
// share.
CLASS_INFO(TestControl, "TTestControl", &Component::staticClassInfo(),
           .integer("Left", &TestControl::left)
           .integer("Top", &TestControl::top)
           .integer("Width", &TestControl::width)
           .integer("Height", &TestControl::height)
           .boolean("Visible", &TestControl::visible)
           .colour("Color", &TestControl::color)
           .text("Hint", &TestControl::hint)
           .event("OnClick", &TestControl::onClick)
           .event("OnKeyDown", &TestControl::onKeyDown))

CLASS_INFO(TestForm, "TTestForm", &TestControl::staticClassInfo(),
           .creatable()
           .text("Caption", &TestForm::caption)
           .font("Font", &TestForm::font)
           .boolean("KeyPreview", &TestForm::keyPreview)
           .event("OnClose", &TestForm::onClose)
           .method("xbClick", [](TestForm& f, EventArgs& a) {
             // A null sender, or one that is not a Component, gives a null pointer here and is
             // logged with an empty name.
             auto* c = dynamic_cast<Component*>(a.sender);
             f.calls.push_back("xbClick " + (c ? c->name() : std::string()));
           })
           .method("xbKeyDown", [](TestForm& f, EventArgs& a) {
             // Logged before the key is cleared, so key 13 with shift 0 gives "xbKeyDown 13 0".
             // The arguments come by reference, so the caller sees the 0 afterwards.
             f.calls.push_back("xbKeyDown " + std::to_string(a.key) + " " + std::to_string(a.shift));
             a.key = 0;
           })
           .method("FormClose", [](TestForm& f, EventArgs&) { f.calls.push_back("FormClose"); }))

CLASS_INFO(TestPanel, "TTestPanel", &TestControl::staticClassInfo(),
           .creatable()
           .text("Caption", &TestPanel::caption)
           .enumeration("Align", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"},
                        &TestPanel::align))

CLASS_INFO(TestEdit, "TTestEdit", &TestControl::staticClassInfo(),
           .creatable()
           .text("Text", &TestEdit::text)
           .set("Anchors", {"akLeft", "akTop", "akRight", "akBottom"}, &TestEdit::anchors)
           .font("Font", &TestEdit::font)
           .shortCut("ClickKey", &TestEdit::clickKey)
           .boolean("ReadOnly", &TestEdit::readOnly)
           .integer("MaxLength", &TestEdit::maxLength))

CLASS_INFO(TestMemo, "TTestMemo", &TestControl::staticClassInfo(),
           .creatable()
           .strings("Lines", &TestMemo::lines))

CLASS_INFO(TestPicture, "TTestPicture", nullptr, .binary("Data", &TestPicture::data))

CLASS_INFO(TestImage, "TTestImage", &TestControl::staticClassInfo(),
           .creatable()
           .object("Picture", &TestImage::picture))

CLASS_INFO(TestDataSource, "TTestDataSource", &Component::staticClassInfo(),
           .creatable()
           .boolean("AutoEdit", &TestDataSource::autoEdit)
           .floating("Ratio", &TestDataSource::ratio)
           .integer("RecCount", &TestDataSource::recCount)
           .readOnly())

CLASS_INFO(TestTitle, "TTestTitle", nullptr,
           .text("Caption", &TestTitle::caption)
           .font("Font", &TestTitle::font))

CLASS_INFO(TestColumn, "TTestColumn", nullptr,
           .item()
           .text("FieldName", &TestColumn::fieldName)
           .integer("Width", &TestColumn::width)
           .colour("Color", &TestColumn::color)
           .object("Title", &TestColumn::title)
           .strings("PickList", &TestColumn::pickList))

CLASS_INFO(TestGrid, "TTestGrid", &TestControl::staticClassInfo(),
           .creatable()
           .collection("Columns", &TestGrid::columns, TestColumn::staticClassInfo())
           .reference("DataSource", &TestGrid::dataSource)
           .set("Options", {"dgEditing", "dgTitles", "dgIndicator", "dgRowSelect"},
                &TestGrid::options))

void registerTestClasses() {
  // The static initialiser runs once however many tests call this, so no class is registered
  // twice.
  static bool done = [] {
    // These are the classes marked creatable(). TestControl, TestPicture, TestTitle and TestColumn
    // are reached as a parent, a nested object or a collection item instead.
    for (const ClassInfo* ci :
         {&TestForm::staticClassInfo(), &TestPanel::staticClassInfo(), &TestEdit::staticClassInfo(),
          &TestMemo::staticClassInfo(), &TestImage::staticClassInfo(),
          &TestDataSource::staticClassInfo(), &TestGrid::staticClassInfo()})
      registerClass(*ci);
    return true;
  }();
  (void)done;
}

namespace {

// Appends one line for each stored value, with a path built up by the recursion: the caption of a
// grid's first column title comes out as "Columns[0].Title.Caption = ...". Each line ends in a
// newline, which dumpTree relies on.
void dumpProperties(Persistent& object, const std::string& prefix, std::string& out) {
  for (const PropertyInfo* p : object.classInfo().properties()) {
    if (!p->stored) continue;
    std::string path = prefix + p->name;
    if (p->kind == PropKind::Collection) {
      // The cast is used unchecked, so a property of this kind must hand back a Collection.
      auto* collection = dynamic_cast<Collection*>(p->object(object));
      for (int i = 0; i < collection->count(); ++i) {
        // The item gets a line of its own, so the number of items shows even where an item has no
        // stored properties.
        out += path + "[" + std::to_string(i) + "]\n";
        dumpProperties(collection->item(i), path + "[" + std::to_string(i) + "].", out);
      }
    } else if (p->isObject()) {
      dumpProperties(*p->object(object), path + ".", out);
    } else {
      // The look-up takes the bare name within this object; the path is only for the output.
      out += path + " = " + getPropertyText(object, p->name) + "\n";
    }
  }
}

void dumpTree(Component& c, int depth, std::string& out) {
  std::string indent(depth * 2, ' ');
  out += indent + "object " + c.name() + ": " + c.className() + "\n";
  std::string props;
  // Collected apart from the output because dumpProperties knows nothing of depth; the loop below
  // then indents line by line. A value with a line break in it is split and indented the same way.
  dumpProperties(c, "", props);
  for (size_t start = 0; start < props.size();) {
    // The final newline is always there, so find() succeeds; with no properties the loop does not
    // run.
    size_t end = props.find('\n', start);
    out += indent + "  " + props.substr(start, end - start) + "\n";
    start = end + 1;
  }
  // Children follow the properties and come before this component's "end", so the nesting shows
  // who is whose parent.
  for (Component* child : c.childComponents()) dumpTree(*child, depth + 1, out);
  out += indent + "end\n";
}

}  // namespace

std::string dump(Component& c) {
  std::string out;
  dumpTree(c, 0, out);
  return out;
}

}  // namespace zorv::ui::test
