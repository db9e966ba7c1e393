/*
 * Reads, creates and extends database containers through the DBF layer, one row per object.
 * Container::read goes over the rows once to collect tables and their long field names, then opens
 * the table files to pair those names with real fields by position. Container::create writes the
 * fixed root objects, and addTable hangs new tables under one of them by its id. Table paths pass
 * through the property codec in both directions. Errors of the DBF layer leave as SqlError, except
 * that a table file which cannot be opened during read only costs that table its long names.
 */
#include "platform/sql/dbc.h"

#include <cstring>
#include <map>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/error.h"
#include "platform/sql/lexer.h"

namespace zorv::sql {

namespace {

// addTable writes the path under this id and read looks for it; with a different value, paths in
// existing containers would be passed over for the default name.
constexpr int kPropPath = 1;

std::vector<dbf::FieldDef> containerFields() {
  auto f = [](const char* n, char t, int w) {
    dbf::FieldDef d;
    d.name = n;
    d.type = t;
    d.width = w;
    // PROPERTY holds length bytes and NULs, so it must be stored as raw bytes and not as text.
    d.binary = t == 'M' && std::strcmp(n, "PROPERTY") == 0;
    return d;
  };
  return {f("OBJECTID", 'I', 4), f("PARENTID", 'I', 4), f("OBJECTTYPE", 'C', 10), f("OBJECTNAME", 'C', 128),
          f("PROPERTY", 'M', 4), f("CODE", 'M', 4),     f("RIID", 'I', 4),        f("USER", 'M', 4)};
}

// Columns are found by name, so their order in the file does not matter. ok() demands just the
// five used here; CODE, RIID and USER may be absent.
struct Columns {
  int id, parent, type, name, prop;
  explicit Columns(const dbf::Table& t)
      : id(t.fieldIndex("OBJECTID")), parent(t.fieldIndex("PARENTID")), type(t.fieldIndex("OBJECTTYPE")),
        name(t.fieldIndex("OBJECTNAME")), prop(t.fieldIndex("PROPERTY")) {}
  bool ok() const { return id >= 0 && parent >= 0 && type >= 0 && name >= 0 && prop >= 0; }
};

void appendObject(dbf::Table& t, const Columns& c, int id, int parent, const char* type, const std::string& name,
                  const std::string& props) {
  t.appendBlank();
  t.setNumber(c.id, id);
  t.setNumber(c.parent, parent);
  t.setString(c.type, type);
  t.setString(c.name, name);
  // Objects without properties get no memo.
  if (!props.empty()) t.putMemo(c.prop, props, true);
  t.commit();
}

// Reading walks the records in their order and needs no index; changes keep the structural index
// (".dcx") current, rebuilding tags whose trees are damaged.
std::unique_ptr<dbf::Table> openTable(const std::string& path, dbf::OpenMode mode) {
  dbf::OpenOptions o;
  o.mode = mode;
  o.openStructuralIndex = mode != dbf::OpenMode::ReadOnly;
  o.repairIndexes = true;
  return dbf::Table::open(path, o);
}

// The tags other tools look objects up by: the children of a parent by type and by name.
void createTags(dbf::Table& t) {
  // STR pads the number to ten characters, so keys group by parent: a table under parent 2 has
  // nine spaces, "2", then "Table" padded to the column's width.
  t.createTag("", {"OBJECTTYPE", "STR(PARENTID)+OBJECTTYPE", "", false, false});
  t.createTag("", {"OBJECTNAME", "STR(PARENTID)+OBJECTTYPE+LOWER(OBJECTNAME)", "", false, false});
}

}  // namespace

// The length counts the 7-byte header, the value and the closing NUL. "a.dbf" gives 7 + 5 + 1 =
// 13, stored as 0D 00 00 00, then 01 00, the id, the text and the NUL. The id has a single byte,
// so it must fit in 0 to 255.
std::string Container::encodeProperty(int id, const std::string& value) {
  std::string r(7, '\0');
  uint32_t len = uint32_t(7 + value.size() + 1);
  for (int i = 0; i < 4; ++i) r[size_t(i)] = char((len >> (8 * i)) & 0xFF);
  r[4] = 1;
  r[6] = char(id);
  r += value;
  r += '\0';
  return r;
}

std::vector<std::pair<int, std::string>> Container::decodeProperties(const std::string& blob) {
  std::vector<std::pair<int, std::string>> out;
  size_t pos = 0;
  while (pos + 7 <= blob.size()) {
    uint32_t len = 0;
    for (int i = 0; i < 4; ++i) len |= uint32_t(uint8_t(blob[pos + size_t(i)])) << (8 * i);
    // A length under 7 could not cover its own header, and zero would loop forever. Entries
    // decoded before a damaged one are still returned.
    if (len < 7 || len > blob.size() - pos) break;  // bounded by what the blob holds
    std::string value = blob.substr(pos + 7, len - 7);
    if (!value.empty() && value.back() == '\0') value.pop_back();
    out.emplace_back(uint8_t(blob[pos + 6]), std::move(value));
    pos += len;
  }
  return out;
}

Container Container::read(const std::string& path) {
  Container c;
  try {
    auto t = openTable(path, dbf::OpenMode::ReadOnly);
    Columns col(*t);
    if (!col.ok())
      throw SqlError(ErrorCode::Io, sqlText("Файл не является контейнером базы данных: ") + base::diskNameTo1251(path));
    std::map<int, size_t> tableById;
    uint32_t n = t->recCount();
    for (uint32_t r = 1; r <= n; ++r) {
      t->goTo(r);
      // Deleted rows are dropped objects; their Field rows find no parent unless another live
      // table has that id.
      if (t->deleted()) continue;
      std::string type = base::asciiUpper(t->getTrim(col.type));
      std::string name = t->getTrim(col.name);
      int id = int(t->getNumber(col.id)), parent = int(t->getNumber(col.parent));
      if (type == "TABLE") {
        ContainerTable ct;
        ct.name = name;
        for (auto& [pid, value] : decodeProperties(t->getMemo(col.prop)))
          if (pid == kPropPath) ct.path = value;
        // A table without a stored path is expected beside the container under its own name.
        if (ct.path.empty()) ct.path = name + ".dbf";
        // An index is kept, not a pointer, because c.tables may move its elements as it grows.
        tableById[id] = c.tables.size();
        c.tables.push_back(std::move(ct));
      } else if (type == "FIELD") {
        auto it = tableById.find(parent);
        // A Field row counts only if its Table row came earlier, which is the order addTable
        // writes.
        if (it != tableById.end()) c.tables[it->second].fields.emplace_back(name, std::string());
      }
    }
  } catch (const dbf::Error& e) {
    throw SqlError::fromEngine(e, base::utf8ToCp1251("Не удалось прочитать контейнер базы данных: ") + e.what());
  }
  // Field objects name the fields of the file in order.
  for (auto& ct : c.tables) {
    if (ct.fields.empty()) continue;
    // "/db/main.dbc" gives "/db/". Without a slash, npos + 1 wraps to 0 and the folder is empty,
    // so the path stays relative.
    std::string folder = path.substr(0, path.find_last_of('/') + 1);
    std::string tp = ct.path;
    for (auto& ch : tp)
      if (ch == '\\') ch = '/';
    try {
      auto t = openTable(tp.size() && tp[0] == '/' ? tp : folder + tp, dbf::OpenMode::ReadOnly);
      // Stops at the shorter list; long names beyond the file's last field keep an empty field
      // name, which Database::fieldName reports as unknown.
      for (size_t i = 0; i < ct.fields.size() && i < t->fields().size(); ++i) ct.fields[i].second = t->fields()[i].name;
    } catch (const dbf::Error&) {
      ct.fields.clear();  // a missing table keeps its name; its long names are of no use
    }
  }
  return c;
}

void Container::create(const std::string& path) {
  try {
    dbf::CreateOptions o;
    o.visualFoxPro = true;
    auto t = dbf::Table::create(path, containerFields(), o);  // with its memo in ".dct"
    createTags(*t);                                           // in ".dcx"
    Columns c(*t);
    // The ids are fixed: addTable relies on 2 being the "Tables" folder. The database object is
    // its own parent.
    appendObject(*t, c, 1, 1, "Database", "Database", "");
    appendObject(*t, c, 2, 1, "Folder", "Tables", "");
    appendObject(*t, c, 3, 1, "Folder", "Views", "");
    appendObject(*t, c, 4, 1, "Folder", "Relations", "");
    appendObject(*t, c, 5, 1, "Folder", "Connections", "");
    t->close();
  } catch (const dbf::Error& e) {
    throw SqlError::fromEngine(e, base::utf8ToCp1251("Не удалось создать контейнер базы данных: ") + e.what());
  }
}

void Container::addTable(const std::string& containerPath, const std::string& name, const std::string& tablePath,
                         const std::vector<std::string>& longFieldNames) {
  try {
    // Exclusive, because the new ids come from a scan: two writers at once could choose the same
    // ones.
    auto t = openTable(containerPath, dbf::OpenMode::Exclusive);
    Columns c(*t);
    if (!c.ok())
      throw SqlError(ErrorCode::Io,
                     sqlText("Файл не является контейнером базы данных: ") + base::diskNameTo1251(containerPath));
    int next = 1;
    uint32_t n = t->recCount();
    for (uint32_t r = 1; r <= n; ++r) {
      t->goTo(r);
      // Deleted rows are counted too, so their ids are not given out again. In a fresh container
      // the highest id is 5, so the first table gets 6 and its fields 7, 8 and so on.
      next = std::max(next, int(t->getNumber(c.id)) + 1);
    }
    int tableId = next++;
    // The Table row must go first and the fields in file order, since read pairs them by position.
    appendObject(*t, c, tableId, 2, "Table", name, encodeProperty(kPropPath, tablePath));
    for (const auto& f : longFieldNames) appendObject(*t, c, next++, tableId, "Field", f, "");
    t->close();
  } catch (const dbf::Error& e) {
    throw SqlError::fromEngine(e, base::utf8ToCp1251("Не удалось изменить контейнер базы данных: ") + e.what());
  }
}

}  // namespace zorv::sql
