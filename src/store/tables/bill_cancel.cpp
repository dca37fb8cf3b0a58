/*
 * Deletes a cancelled bill's statistics rows and then the bill row, stopping at the first
 * statement that fails.
 */
#include "store/tables/bill_cancel.hpp"

#include <vector>

#include "store/tables/statements.hpp"

namespace spa::store {

using stmt::Params;

Result<std::size_t> RemoveCancelledReceive(Db db, const std::string& receive_id) {
  // The clocks are found through T_CONSUMEWORKER, so its rows must still be there when these
  // deletes run.
  const char* clocks = " WHERE F_CONSUMEWORKERID IN (SELECT F_ID FROM T_CONSUMEWORKER WHERE F_RECEIVEID = :id)";
  for (const char* table : {"T_WORKERQUEUESTATISTICS", "T_WORKERQUEUESTATISTICS_H", "T_VIRTUALSTATISTICS"}) {
    auto r = stmt::Execute(db, std::string("DELETE FROM ") + table + clocks, Params(receive_id));
    if (!r) return Fail(r.error());
  }
  return stmt::Execute(db, "DELETE FROM T_RECEIVE WHERE F_ID = :id AND F_CHECKOUTID IS NULL", Params(receive_id));
}

}  // namespace spa::store
