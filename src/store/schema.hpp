#pragma once
// The embedded SQLite schema: numbered scripts applied in order, tracked by PRAGMA user_version,
// so a newer release adds its objects to an existing database without touching its rows.
#include <soci/soci.h>

#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "store/database.hpp"

namespace spa::store {

const std::vector<std::string_view>& EmbeddedSchemaScripts();
// Applies the scripts the database has not seen yet.
Result<void> ApplySqliteSchema(soci::session& s);
// Functions the shop database provides that SQLite lacks, registered on each connection.
void RegisterSqliteFunctions(soci::session& s, Backend backend);

}  // namespace spa::store
