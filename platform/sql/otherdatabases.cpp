/*
 * Links the scopes of one thread into a stack: the constructor puts itself on top and the
 * destructor restores the one before. Lookup reads the top scope alone.
 */
#include "platform/sql/otherdatabases.h"

#include "platform/base/text.h"
#include "platform/sql/database.h"

namespace zorv::sql {

namespace {
thread_local const OtherDatabasesScope* tlsScope = nullptr;
}

OtherDatabasesScope::OtherDatabasesScope(std::vector<const Database*> databases)
    : databases_(std::move(databases)), previous_(tlsScope) {
  tlsScope = this;
}

// Scopes must therefore end in the reverse order of their creation.
OtherDatabasesScope::~OtherDatabasesScope() { tlsScope = previous_; }

const Database* otherDatabaseNamed(std::string_view name) {
  if (!tlsScope) return nullptr;
  const std::string upper = base::asciiUpper(name);
  for (const Database* db : tlsScope->databases_)
    if (db->name() == upper) return db;
  return nullptr;
}

}  // namespace zorv::sql
