/*
 * Builds placeholder lists with their matching parameters, and runs statements that yield a row
 * count or a single integer.
 */
#include "store/tables/statements.hpp"

namespace spa::store::stmt {

std::string InList(std::string_view prefix, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += ", ";
    out += ":";
    out += prefix;
    out += std::to_string(i);
  }
  return out;
}

void AddParams(std::vector<Param>& params, const std::vector<std::string>& values) {
  for (const auto& v : values) params.push_back(MakeParam(v));
}

std::vector<Param> InParams(const std::vector<std::string>& values) {
  std::vector<Param> p;
  AddParams(p, values);
  return p;
}

Result<std::size_t> Execute(Db db, const std::string& sql, std::vector<Param> params) {
  return ExecuteStatement(db, sql, std::move(params));
}

Result<std::int64_t> Number(Db db, const std::string& sql, std::vector<Param> params) {
  Slot out;
  auto r = db.Run([&](soci::session& s, StatementCache&) {
    soci::statement st(s);
    // Values are bound without names, so params must be in the order of the placeholders in sql.
    for (auto& p : params) BindUse(st, p.slot, p.kind);
    BindInto(st, out, Kind::kBigInt);
    PrepareStatement(st, sql);
    // With no row fetched, out is marked null by hand, so an empty result reads as 0 just as a
    // NULL sum does.
    if (!st.execute(true)) out.ind = soci::i_null;
  });
  if (!r) return Fail(r.error());
  return out.ind == soci::i_null ? 0 : static_cast<std::int64_t>(out.i64);
}

}  // namespace spa::store::stmt
