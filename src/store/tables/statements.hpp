#pragma once
// Statement helpers the staff, queue and reservation tables share: IN lists of bound
// placeholders, reads of declared records with a parameter list built at run time, plain
// writes and single numbers.
//
// Records that a join or an aggregate produces (WorkerLeaveDTO, DestineExtend, ...) are
// declared like tables whose name is the FROM clause and whose column names are select
// expressions; only the reads below are used on them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "store/table.hpp"

namespace spa::store::stmt {

// ":in0, :in1, :in2" for n values; the caller never asks for n = 0 (an empty list means
// no query at all).
std::string InList(std::string_view prefix, std::size_t n);
// Appends one bound parameter per value.
void AddParams(std::vector<Param>& params, const std::vector<std::string>& values);
// One bound parameter per value, for an IN list on its own.
std::vector<Param> InParams(const std::vector<std::string>& values);

template <typename... P>
std::vector<Param> Params(const P&... p) {
  return {MakeParam(p)...};
}

// Rows of a statement whose select list is the record's columns, at most limit (0: all).
template <typename T>
Result<std::vector<T>> RowsOf(Db db, const Table<T>& table, const std::string& sql, std::vector<Param> params,
                              std::size_t limit = 0) {
  return table.Query(db, sql, std::move(params), limit);
}

// Rows of a declared record: "SELECT <columns> FROM <name> " + rest.
template <typename T>
Result<std::vector<T>> Rows(Db db, const Table<T>& table, std::string_view rest, std::vector<Param> params) {
  return RowsOf(db, table, table.Sql().Select(db.dialect()) + " " + std::string(rest), std::move(params));
}

// The record's columns over another FROM clause: "SELECT <columns> FROM " + from_and_rest.
template <typename T>
Result<std::vector<T>> RowsFrom(Db db, const Table<T>& table, std::string_view from_and_rest,
                                std::vector<Param> params) {
  return RowsOf(db, table, "SELECT " + table.Sql().Columns(db.dialect()) + " FROM " + std::string(from_and_rest),
                std::move(params));
}

// The first row of such a statement, limited to one row in the dialect's way (rest must
// hold the ORDER BY), or the not-found error.
template <typename T>
Result<T> FirstRow(Db db, const Table<T>& table, std::string_view rest, std::vector<Param> params) {
  const auto& d = db.dialect();
  auto rows = RowsOf(db, table, d.SelectTop(1, table.Sql().Columns(d), "FROM " + table.Name() + " " + std::string(rest)),
                     std::move(params), 1);
  if (!rows) return Fail(rows.error());
  if (rows->empty()) return Fail(Error::NotFound("record not found"));
  return std::move(rows->front());
}

// Runs a statement that returns no rows; the number of rows it changed.
Result<std::size_t> Execute(Db db, const std::string& sql, std::vector<Param> params);
// A statement that returns one integer (COUNT, SUM; NULL reads as 0).
Result<std::int64_t> Number(Db db, const std::string& sql, std::vector<Param> params);

}  // namespace spa::store::stmt
