// The data server's session object (Izdfoledatasession): which database containers are open, which
// one is current, the data-source folder, the external library the server may call back, the
// context text, and transactions. A session is the server's state: data-source and data-update
// objects work on the session made last that is still alive (as objects of one server process
// share its state), whenever they are called.
//
// Methods carry the numbers callers use (1-based, after the dispatch methods); each is recorded in
// the call log and raises ServerError with the server's message when it fails.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataserver/variant.h"

namespace zorv::dataserver {

struct SessionState;

// An object the server calls back by method name (a progress window, the external library).
class IDispatchObject {
public:
  virtual ~IDispatchObject() = default;
  // Raises ServerError for an unknown name.
  virtual Variant Invoke(std::string_view name, std::vector<Variant>& args) = 0;
};

// What the server may call of the desktop: elements of a serialised desktop script array.
class IExternalLib {
public:
  virtual ~IExternalLib() = default;
  // The element at `path` (an array of 1-based indexes) of the array `data` (bytes).
  virtual void Zorv5ArrayGet(const Variant& data, const Variant& path, Variant& value) = 0;
  // The element count of the array at `path` (Null or empty: the top array).
  virtual int32_t Zorv5ArrayCount(const Variant& data, const Variant& path) = 0;
};

// Outcomes of OpenDatabase (method 3).
enum OpenOutcome : int32_t {
  kOpened = 0,
  kContainerMissing = 1,  // no such container file
  kContainerDamaged = 2,  // the file is no database container
};

class Izdfoledatasession {
public:
  Izdfoledatasession();
  ~Izdfoledatasession();
  Izdfoledatasession(const Izdfoledatasession&) = delete;
  Izdfoledatasession& operator=(const Izdfoledatasession&) = delete;

  // 1: the folder of folder classes ("<library>.prg" files).
  void SetDataSourceFolder(std::string_view folder);
  // 2: the library the server calls back; also what the server's programs reach through
  // ZORV5ARRAYGET() and ZORV5ARRAYCOUNT().
  void SetExternalLibrary(std::shared_ptr<IExternalLib> library);
  // 3: opens a container (".dbc", any letter case, Windows or Linux path). `reserveFolder`, the user
  // and the role are kept with it. The first container opened becomes current. Opening one that is
  // open already changes nothing.
  void OpenDatabase(std::string_view fileName, std::string_view reserveFolder, int32_t& outcome,
                    std::string_view userCode, std::string_view roleId);
  // 4: closes the container named by `fileName`; an empty text closes every container but the
  // first (the enterprise databases, keeping the system database), which becomes current.
  void CloseDatabase(std::string_view fileName);
  // 5: makes an open container current; `previous` gets the file name of the one current before.
  void SetCurrentDatabase(std::string_view fileName, std::string& previous);
  // 8-11: a transaction journals this session's changes of tables and undoes them on rollback,
  // leaving the tables byte for byte as they were (sql::Journal). They do not nest.
  void BeginTransaction();
  void Commit();
  void Rollback();
  void InTransaction(int16_t& open);
  // 14, 22, 24: raise NotAvailableText.
  void CreatePro(IDispatchObject* progress, int32_t& result);
  void ChangeFields(std::string_view text, IDispatchObject* object, IDispatchObject* progress, int32_t& result);
  // 23: runs the function `function` of the folder library `library` ("pro": the system database's
  // procedure of that name) over the current database, with the elements of `values` and then
  // `number` as its arguments, each by reference: what the function leaves in them comes back.
  // While it runs, the program reaches `progress` (may be null) as ZDFPROGRESS(cName, xValue),
  // which answers .F. once the user asked to stop. Raises ServerError for an unknown function or
  // a failure of the program.
  void CallFunction(std::string_view library, std::string_view function, Variant& values, int32_t& number,
                    IDispatchObject* progress);
  void Szv4(IDispatchObject* object, std::string_view text1, std::string_view text2, std::string_view text3,
            int32_t number1, int32_t number2, int32_t number3, int32_t zero, std::string_view text4, int32_t number4,
            int32_t number5);
  // 17: adds a free table (a ".dbf" inside the current container's folder) to the current container
  // under its file's name.
  void AddTable(std::string_view tableFile);
  // 19: copies a table (a table of the current database or a ".dbf" inside an open container's
  // folder) with its memo and index files to `target` (inside an open container's folder); with a
  // `name`, the copy joins the current container under it. `progress` may be null.
  void CopyTable(std::string_view source, std::string_view target, IDispatchObject* progress, std::string_view name);
  // 25: the context text (kept; programs read it with ZDFCONTEXT()).
  void SetContext(std::string_view text);

  // Not methods of the interface: what a session says about itself (tests, traces).
  std::string CurrentDatabase() const;  // file name as opened, "" when none
  std::vector<std::string> OpenDatabases() const;
  // The folder result tables of programs may be written to besides the database folders.
  void SetTempFolder(std::string_view folder);

private:
  std::shared_ptr<SessionState> state_;
};

}  // namespace zorv::dataserver
