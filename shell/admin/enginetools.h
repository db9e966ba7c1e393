// The engine tools scripts reach through the ZDA_ exports (main-window request 15): creating the
// system database, opening and closing databases, adding and copying tables, the service pack's
// field changes, the data server's functions. They talk to the data server through the report
// data environment's data link, handed in here by whoever owns that environment.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/guid.h"

#include "platform/dataserver/session.h"

namespace zorv {

struct TTHVar;

// The data link as the engine tools use it (the data server's session methods by number).
class ZdaDataLink {
public:
  virtual ~ZdaDataLink() = default;
  virtual void OpenDatabase(const std::string& file, const std::string& second, int32_t& outcome,
                            const std::string& user, const std::string& role) = 0;                 // 3
  virtual void CloseDatabase(const std::string& file) = 0;                                           // 4
  virtual std::string SetCurrentDatabase(const std::string& file) = 0;                               // 5
  virtual bool InTransaction() = 0;                                                                  // 11
  virtual int32_t CreatePro(dataserver::IDispatchObject* progress) = 0;                              // 14
  virtual void AddTable(const std::string& file) = 0;                                                // 17
  virtual void CopyTable(const std::string& a, const std::string& b, const std::string& c) = 0;      // 19
  virtual int32_t ChangeFields(const std::string& text, dataserver::IDispatchObject* progress) = 0;  // 22
  virtual void CallFunction(const std::string& a, const std::string& b, dataserver::Variant& values, int32_t& number,
                            dataserver::IDispatchObject* progress) = 0;                              // 23
  virtual void Szv4(const TTHVar& request) = 0;                                                      // 24
};

// The data server's own session as a data link.
class SessionDataLink : public ZdaDataLink {
public:
  explicit SessionDataLink(dataserver::Izdfoledatasession& session) : s_(session) {}
  void OpenDatabase(const std::string& file, const std::string& second, int32_t& outcome, const std::string& user,
                    const std::string& role) override;
  void CloseDatabase(const std::string& file) override;
  std::string SetCurrentDatabase(const std::string& file) override;
  bool InTransaction() override;
  int32_t CreatePro(dataserver::IDispatchObject* progress) override;
  void AddTable(const std::string& file) override;
  void CopyTable(const std::string& a, const std::string& b, const std::string& c) override;
  int32_t ChangeFields(const std::string& text, dataserver::IDispatchObject* progress) override;
  void CallFunction(const std::string& a, const std::string& b, dataserver::Variant& values, int32_t& number,
                    dataserver::IDispatchObject* progress) override;
  void Szv4(const TTHVar& request) override;

private:
  dataserver::Izdfoledatasession& s_;
};

// A stored procedure of the data server run by name with the values, which come back as the
// procedure left them; the procedure's result code.
using ZdaProcedureCall = std::function<int32_t(const std::string& name, std::vector<dataserver::Variant>& values)>;

// What the report data environment gives the tools: its data link (null: none), the system
// database's file, the logged-in user and the role, and its stored-procedure call.
struct ZdaEnvironment {
  ZdaDataLink* link = nullptr;
  std::string ProFileName, UserCode, RoleGuid;
  ZdaProcedureCall CallProcedure;
};
ZdaEnvironment& ZdaEnv();

// The service-pack number a field-change text names: the two characters after "SP\SP" (the first
// alone when the second is no digit); "*" when there is none.
std::string ServicePackNumber(const std::string& text);

// The handlers, with the report layer's handler-table signatures. Failures raise (the exports log
// them), but ZDA_Call_Function shows its own and answers -1.
int32_t ZdaCreatePro();
int32_t ZdaOpenDatabase(const std::string& file, const std::string& second);
int32_t ZdaCloseDatabase(const std::string& file);
int32_t ZdaAddTable(const std::string& file);
int32_t ZdaCopyTable(const std::string& a, const std::string& b, intptr_t object, const std::string& c);
int32_t ZdaSzv4(const TTHVar& request);
int32_t ZdaChangeFields(const std::string& text, intptr_t object);
int32_t ZdaCallFunction(const std::string& a, const std::string& b, const std::string& array);
// The report catalogue's look-ups: the name of a category (flag set) or a template by GUID, true
// when found (the name unchanged otherwise); the parent of a category by GUID (byGuid) or number:
// 0 found (GUID and number become the parent's), 1 no parent, 2 not found.
bool ZdaGetNameByGUID(const base::Guid& item, uint8_t category, std::string& name);
int32_t ZdaGetParentCategory(base::Guid& guid, int32_t& number, uint8_t byGuid);

}  // namespace zorv
