// Database containers (".dbc"): a DBF table of database objects. Each row is one object:
// OBJECTID, PARENTID, OBJECTTYPE ("Database", "Folder", "Table", "Field", "Index" ...),
// OBJECTNAME and a binary PROPERTY memo. A property is one entry of: its length in 4 bytes
// (little-endian, the entry's whole length), 2 bytes of kind, 1 byte of property id, the value
// and a NUL. A table object carries its file path (id 1, relative to the container's folder);
// its Field objects, in field order, carry the long field names.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace zorv::sql {

struct ContainerTable {
  std::string name;  // as stored
  std::string path;  // as stored (relative to the container folder, Windows or Linux form)
  // long field name -> field name in the table file (positional: the n-th Field object names
  // the n-th field of the file)
  std::vector<std::pair<std::string, std::string>> fields;
};

struct Container {
  std::vector<ContainerTable> tables;

  // Reads a container. Throws SqlError(Io) when the file is not a container.
  static Container read(const std::string& path);
  // Creates an empty container (truncates an existing file). Throws SqlError(Io).
  static void create(const std::string& path);
  // Adds a table object (and its Field objects from `longFieldNames`, in field order; may be
  // empty). `tablePath` is stored as given. Throws SqlError(Io).
  static void addTable(const std::string& containerPath, const std::string& name, const std::string& tablePath,
                       const std::vector<std::string>& longFieldNames = {});
  // Property blob codec (exposed for tests).
  static std::string encodeProperty(int id, const std::string& value);
  static std::vector<std::pair<int, std::string>> decodeProperties(const std::string& blob);
};

}  // namespace zorv::sql
