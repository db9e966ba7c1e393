/*
 * Passes script requests to the data server through the link kept in one shared environment, which
 * its owner must fill before the first call. The tools that use the link fetch it through
 * GuardedLink, so a missing link or an open transaction stops them before anything is sent. The
 * two catalogue look-ups take another path: CatalogueRow runs a stored procedure through the
 * environment's call and needs no link. Long operations keep their progress object on the stack,
 * so it lives exactly as long as the call that reports to it.
 */
#include "shell/admin/enginetools.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>

#include <cctype>
#include <optional>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "shell/admin/adminutil.h"
#include "shell/admin/toolprogress.h"
#include "shell/core/QtText.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/zalArraysFuncs.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

// The checks before every guarded tool.
ZdaDataLink& GuardedLink() {
  ZdaDataLink* link = ZdaEnv().link;
  if (!link) throw std::runtime_error(W("Подсистема ZDA не инициализирована"));
  // An open transaction refuses the tools that leave the current database alone as well, because
  // they share this check.
  if (link->InTransaction())
    throw std::runtime_error(
        W("Попытка сменить базу данных во время транзакции. Будет выполнен откат текущей транзакции"));
  return *link;
}

// The system database current while it lives; the one before comes back whatever happens.
class OnSystemDatabase {
public:
  // The switch happens while previous_ is being initialised. If it throws, the object was never
  // built, the destructor does not run and nothing is switched back.
  explicit OnSystemDatabase(ZdaDataLink& link) : link_(link), previous_(link.SetCurrentDatabase(ZdaEnv().ProFileName)) {}
  // A destructor that throws would end the program, so a failed switch back is swallowed and the
  // caller does not learn of it.
  ~OnSystemDatabase() {
    try {
      link_.SetCurrentDatabase(previous_);
    } catch (...) {
    }
  }

private:
  ZdaDataLink& link_;
  std::string previous_;
};

}  // namespace

// Built on first use and the same object from then on; the reference lets the owner set the fields
// in place.
ZdaEnvironment& ZdaEnv() {
  static ZdaEnvironment env;
  return env;
}

void SessionDataLink::OpenDatabase(const std::string& file, const std::string& second, int32_t& outcome,
                                   const std::string& user, const std::string& role) {
  s_.OpenDatabase(file, second, outcome, user, role);
}
void SessionDataLink::CloseDatabase(const std::string& file) { s_.CloseDatabase(file); }
std::string SessionDataLink::SetCurrentDatabase(const std::string& file) {
  std::string previous;
  s_.SetCurrentDatabase(file, previous);
  return previous;
}
// The session answers through a 16-bit number; 1 and -1 alike count as an open transaction.
bool SessionDataLink::InTransaction() {
  int16_t open = 0;
  s_.InTransaction(open);
  return open != 0;
}
int32_t SessionDataLink::CreatePro(dataserver::IDispatchObject* progress) {
  int32_t result = 0;
  s_.CreatePro(progress, result);
  return result;
}
void SessionDataLink::AddTable(const std::string& file) { s_.AddTable(file); }
void SessionDataLink::CopyTable(const std::string& a, const std::string& b, const std::string& c) {
  s_.CopyTable(a, b, nullptr, c);
}
int32_t SessionDataLink::ChangeFields(const std::string& text, dataserver::IDispatchObject* progress) {
  int32_t result = 0;
  s_.ChangeFields(text, nullptr, progress, result);
  return result;
}
void SessionDataLink::CallFunction(const std::string& a, const std::string& b, dataserver::Variant& values,
                                   int32_t& number, dataserver::IDispatchObject* progress) {
  s_.CallFunction(a, b, values, number, progress);
}
// The order of the arguments is the session's, not that of the field names: Str4 comes after the
// fixed 0, followed by Int4 and Int5.
void SessionDataLink::Szv4(const TTHVar& r) {
  s_.Szv4(nullptr, r.Str1, r.Str2, r.Str3, r.Int1, r.Int2, r.Int3, 0, r.Str4, r.Int4, r.Int5);
}

// Works on upper-cased text, so the case of the letters does not matter. "SP\SP12\a" gives "12";
// "sp\sp7\a" cuts out "7\" and drops the backslash, giving "7". A text that ends right after the
// mark gives an empty string, not "*".
std::string ServicePackNumber(const std::string& text) {
  const std::string upper = base::upper1251(text);
  size_t at = upper.find("SP\\SP");
  if (at == std::string::npos) return "*";
  std::string two = upper.substr(at + 5, 2);
  if (two.size() == 2 && !std::isdigit(static_cast<unsigned char>(two[1]))) two.resize(1);
  return two;
}

// Locals die in reverse order: the progress object goes first, then the former database becomes
// current again, also when CreatePro throws.
int32_t ZdaCreatePro() {
  ZdaDataLink& link = GuardedLink();
  OnSystemDatabase onPro(link);
  TzalToolProgressDispatch progress(ToolProgressKind::Upgrade, false);
  return link.CreatePro(&progress);
}

// The outcome starts at 0, so that is the answer if the link leaves it unset. User and role come
// from the environment, not from the script.
int32_t ZdaOpenDatabase(const std::string& file, const std::string& second) {
  ZdaDataLink& link = GuardedLink();
  int32_t outcome = 0;
  link.OpenDatabase(file, second, outcome, ZdaEnv().UserCode, ZdaEnv().RoleGuid);
  return outcome;
}

// The 1 says just that the call came back without an exception; the link's CloseDatabase returns
// nothing to check.
int32_t ZdaCloseDatabase(const std::string& file) {
  GuardedLink().CloseDatabase(file);
  return 1;
}

int32_t ZdaAddTable(const std::string& file) {
  GuardedLink().AddTable(file);
  return 1;
}

// The unnamed object argument keeps the handler's signature and is ignored.
int32_t ZdaCopyTable(const std::string& a, const std::string& b, intptr_t, const std::string& c) {
  GuardedLink().CopyTable(a, b, c);
  return 1;
}

int32_t ZdaSzv4(const TTHVar& request) {
  GuardedLink().Szv4(request);
  return 0;
}

int32_t ZdaChangeFields(const std::string& text, intptr_t) {
  ZdaDataLink& link = GuardedLink();
  QDialog wait;
  wait.setFixedSize(250, 90);
  auto* label = new QLabel(Q(W("Пожалуйста, подождите !\r\nИдет установка пакета обновлений № ") +
                             ServicePackNumber(text) + "."),
                           &wait);
  label->setObjectName("lblWait");
  label->setGeometry(10, 10, 220, 30);
  label->setAlignment(Qt::AlignCenter);
  // The window is shown without an event loop of its own. The call below blocks, so repaint()
  // paints at once instead of leaving it to a later event. The window goes with the function's
  // scope, on return or on an exception.
  wait.show();
  wait.repaint();
  TzalToolProgressDispatch progress(ToolProgressKind::ServicePack, false);
  return link.ChangeFields(text, &progress);
}

int32_t ZdaCallFunction(const std::string& a, const std::string& b, const std::string& array) {
  // Stands outside the try: a missing link or an open transaction raises to the caller, while a
  // failure further down is shown here and answered with -1.
  ZdaDataLink& link = GuardedLink();
  int32_t number = 0;
  try {
    // The top array's element count (the path's last index is not read for a count).
    const int64_t count = OutInt(ArrayValueOrCount(array, {1}, false));
    // Script arrays count from 1, the vector from 0: with three elements, indexes 1 to 3 land in
    // items 0 to 2. A count of 0 passes an empty array.
    std::vector<dataserver::Variant> items;
    for (int32_t i = 1; i <= count; ++i) items.emplace_back(ArrayValueOrCount(array, {i}, true));
    dataserver::Variant values = dataserver::Variant::array(std::move(items));
    TzalToolProgressDispatch progress(ToolProgressKind::Reorg, false);
    // Only the number goes back: what the call leaves in the values stays with it.
    link.CallFunction(a, b, values, number, &progress);
  } catch (const std::exception& e) {
    ShowDialog({dbOk}, dbOk, diStop, std::string(), e.what());
    number = -1;
  }
  return number;
}

}  // namespace zorv

namespace zorv {
namespace {

// A catalogue procedure with the key and `blanks` empty values; the values it left, or nothing
// when it found no row.
std::optional<std::vector<dataserver::Variant>> CatalogueRow(const char* procedure, dataserver::Variant key,
                                                             size_t blanks) {
  const ZdaProcedureCall& call = ZdaEnv().CallProcedure;
  if (!call) throw std::runtime_error(W("Подсистема ZDA не инициализирована"));
  std::vector<dataserver::Variant> values{std::move(key)};
  // The procedure writes its answer into these slots: with 4 blanks there are five values, the key
  // at 0 and empty ones at 1 to 4.
  values.resize(1 + blanks);
  if (call(procedure, values) == 0) return std::nullopt;
  return values;
}

}  // namespace

bool ZdaGetNameByGUID(const base::Guid& item, uint8_t category, std::string& name) {
  // The two procedures take a different number of values, but both leave the name at index 1. The
  // size is checked before reading, since the call may change the vector.
  auto row = category ? CatalogueRow("pro.pro_category_get", dataserver::Variant::guid(item), 4)
                      : CatalogueRow("pro.pro_reptempl_get", dataserver::Variant::guid(item), 5);
  if (!row || row->size() < 2) return false;
  // As the store reads names: without the blanks that fill the column.
  name = std::string(base::trimRightBlanks((*row)[1].asText()));
  return true;
}

// Takes two look-ups: the first row holds the parent's number at index 2, and the second fetches
// that parent. Number 7 with 3 at index 2 leads to a call with key 3, and number becomes 3.
int32_t ZdaGetParentCategory(base::Guid& guid, int32_t& number, uint8_t byGuid) {
  auto row = CatalogueRow("pro.pro_category_get",
                          byGuid ? dataserver::Variant::guid(guid) : dataserver::Variant(int64_t(number)), 4);
  if (!row || row->size() < 5) return 2;
  auto parent = CatalogueRow("pro.pro_category_get", dataserver::Variant(int64_t((*row)[2].asInteger())), 4);
  if (!parent || parent->size() < 5) return 1;
  const std::string bytes = (*parent)[3].isBytes() ? (*parent)[3].byteData() : (*parent)[3].asText();
  // The GUID is taken as 16 raw bytes, whichever way the value carries them; another length
  // answers 1. Both outputs are written after this last check, so a refusal leaves them as they
  // were.
  if (bytes.size() != 16) return 1;
  number = int32_t((*parent)[0].asInteger());
  guid = base::Guid::fromBytes(reinterpret_cast<const uint8_t*>(bytes.data()));
  return 0;
}

}  // namespace zorv
