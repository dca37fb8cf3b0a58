#pragma once
// T_UPDATELOG: the change log that bill, checkout and queue operations append to.
// Rows are only inserted; several rows of one operation share one F_DATETIME.
#include <string>

#include "core/datetime.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "store/table.hpp"

namespace spa::store {

struct UpdateLog {
  std::string table_name;
  std::string key_id;
  std::string operation;
  core::Datetime date_time;
  std::string user_name;
  std::string transmit_group;
  std::string shop_id;
  std::string remark;
  std::string receive_id;
  std::string check_out_id;
  std::string hand_brand_id;
  std::string consume_id;
  std::string consume_worker_id;
  std::string room_id;
  std::string worker_id;
  int is_upload = 0;
  std::string platform_type;
  std::string old_room_id;
  std::string old_receive_id;
};

const Table<UpdateLog>& UpdateLogTable();
Json ToJson(const UpdateLog& l);
// Appends the row.
Result<void> SaveUpdateLog(Db db, const UpdateLog& l);

}  // namespace spa::store
