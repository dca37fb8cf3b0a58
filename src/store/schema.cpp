#include "store/schema.hpp"

#include <soci/sqlite3/soci-sqlite3.h>
#include <sqlite3.h>

#include <string>

namespace spa::store {
namespace {

// Splits a script into statements at ";" ending a line, keeping trigger bodies whole.
std::vector<std::string> SplitStatements(std::string_view script) {
  std::vector<std::string> out;
  std::string current;
  int depth = 0;
  size_t start = 0;
  while (start < script.size()) {
    size_t nl = script.find('\n', start);
    std::string_view line = script.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    start = nl == std::string_view::npos ? script.size() : nl + 1;
    std::string trimmed(line);
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\r')) trimmed.pop_back();
    if (trimmed.starts_with("--")) continue;
    std::string upper;
    for (char c : trimmed) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (upper == "BEGIN" || upper.ends_with(" BEGIN")) ++depth;
    if (upper == "END;" && depth > 0) --depth;
    current += trimmed;
    current += '\n';
    if (depth == 0 && !trimmed.empty() && trimmed.back() == ';') {
      out.push_back(current);
      current.clear();
    }
  }
  if (current.find_first_not_of(" \n\t") != std::string::npos) out.push_back(current);
  return out;
}

}  // namespace

Result<void> ApplySqliteSchema(soci::session& s) {
  return Guard([&] {
    const auto& scripts = EmbeddedSchemaScripts();
    // Each script in its own immediate transaction, the version read inside it, so two
    // processes opening a new file do not both apply a script.
    while (true) {
      s << "BEGIN IMMEDIATE";
      try {
        int version = 0;
        s << "PRAGMA user_version", soci::into(version);
        if (static_cast<size_t>(version) >= scripts.size()) {
          s << "COMMIT";
          break;
        }
        for (const std::string& stmt : SplitStatements(scripts[version])) s << stmt;
        s << "PRAGMA user_version = " + std::to_string(version + 1);
        s << "COMMIT";
      } catch (...) {
        s << "ROLLBACK";
        throw;
      }
    }
    // WAL lets readers go on while one request writes.
    std::string mode;
    s << "PRAGMA journal_mode = WAL", soci::into(mode);
  });
}

void RegisterSqliteFunctions(soci::session& s, Backend backend) {
  // The shop database's table functions are served as views in the embedded schema;
  // nothing needs registering per connection yet.
  (void)s;
  (void)backend;
}

}  // namespace spa::store
