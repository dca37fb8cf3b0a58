/*
 * Maps T_UPDATELOG to UpdateLog, turns rows into JSON and appends them. The caller fills the whole
 * row before saving, since no value is added or checked on the way to the insert.
 */
#include "store/tables/update_log.hpp"

#include "store/table_json.hpp"

namespace spa::store {

// date_time is a plain Datetime, not an optional, and its column is not marked kNullable, so the
// caller has to set it. To give several rows of one operation the same time, take the time once
// and copy it into each row.
const Table<UpdateLog>& UpdateLogTable() {
  // F_DATETIME is the shop database's nominal key, but not unique: no kKey, so the table
  // offers Insert only and nothing updates or reads rows by it.
  static const Table<UpdateLog> t("T_UPDATELOG", {
      Col<&UpdateLog::table_name>("F_TABLENAME", "tableName", kNullable),
      Col<&UpdateLog::key_id>("F_KEYID", "keyId", kNullable),
      Col<&UpdateLog::operation>("F_OPERATION", "operation", kNullable),
      Col<&UpdateLog::date_time>("F_DATETIME", "dateTime"),
      Col<&UpdateLog::user_name>("F_USERNAME", "userName", kNullable),
      Col<&UpdateLog::transmit_group>("F_TRANSMITGROUP", "transmitGroup", kNullable),
      Col<&UpdateLog::shop_id>("F_SHOPID", "shopId", kNullable),
      Col<&UpdateLog::remark>("F_REMARK", "remark", kNullable),
      Col<&UpdateLog::receive_id>("F_RECEIVEID", "receiveId", kNullable),
      Col<&UpdateLog::check_out_id>("F_CHECKOUTID", "checkOutId", kNullable),
      Col<&UpdateLog::hand_brand_id>("F_HANDBRANDID", "handBrandId", kNullable),
      Col<&UpdateLog::consume_id>("F_CONSUMEID", "consumeId", kNullable),
      Col<&UpdateLog::consume_worker_id>("F_CONSUMEWORKERID", "consumeWorkerId", kNullable),
      Col<&UpdateLog::room_id>("F_ROOMID", "roomId", kNullable),
      Col<&UpdateLog::worker_id>("F_WORKERID", "workerId", kNullable),
      Col<&UpdateLog::is_upload>("F_IsUpload", "isUpload"),
      Col<&UpdateLog::platform_type>("F_PLATFORMTYPE", "platformType", kNullable),
      Col<&UpdateLog::old_room_id>("F_OLDROOMID", "oldRoomId", kNullable),
      Col<&UpdateLog::old_receive_id>("F_OLDRECEIVEID", "oldReceiveId", kNullable),
  });
  return t;
}

Json ToJson(const UpdateLog& l) { return TableJson(UpdateLogTable(), l); }

// There is no key to match an earlier row by, so saving the same UpdateLog twice appends it twice.
Result<void> SaveUpdateLog(Db db, const UpdateLog& l) { return UpdateLogTable().Insert(db, l); }

}  // namespace spa::store
