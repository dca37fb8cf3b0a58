/*
 * Builds the SQL rows of a small shop and holds, as JSON text, the board those rows must give at
 * one fixed moment. BoardSeedStatements returns the statements in the order they are to run, and
 * its local helpers append to the same list. Rooms, bills, items and clocks are tied together by
 * literal keys, so R02 is found again in B02, C02 and W02. Every minute count in kBoardExpected is
 * the distance between a seeded time and kBoardNow, so a change to a time, key or state here needs
 * the matching change in the JSON.
 */
#pragma once
// A small shop "0101" at 14:00 shop time: a free room, a named technician not started, a
// service running, one over its time, a finished room, a dirty room, tea waiting, a
// reservation, a group, calls and memos; with the board it must give.
#include <chrono>
#include <string>
#include <vector>

#include "app/clock.hpp"

namespace spa::bill::testing {

// 2026-12-15 14:00:00 in the shop (UTC+8).
inline const app::SysTime kBoardNow =
    std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + std::chrono::hours(6);

// Returns plain SQL text and runs nothing itself. The statements must be executed in list order,
// because the UPDATE of R06 would match no row before that room is inserted.
inline std::vector<std::string> BoardSeedStatements() {
  // Base rows the later ones refer to. The 60 in F_STARTTIMES is the length in minutes from which
  // the board counts a running service. A technician has two ids: clocks refer to F_ARCHIVESID
  // (A12), while the board shows F_ID (12).
  std::vector<std::string> s = {
      "INSERT INTO T_WORKERQUEUEPARAMETER (F_ID, F_VALUE, F_SHOPID, F_KEY) VALUES"
      " ('DefaultTeaType', 'TEA', '0101', 'DefaultTeaType'),"
      " ('DefaultQueueGoodsID', 'GQ', '0101', 'DefaultQueueGoodsID'),"
      " ('IsCheckoutRoomShowWorkerID', '1', '0101', 'IsCheckoutRoomShowWorkerID')",
      "INSERT INTO T_ROOMTYPE (F_ID, F_NAME, F_SHOPID) VALUES ('RT1', '大包', '0101')",
      "INSERT INTO T_GOODS (F_ID, F_NAME, F_STARTTIMES, F_GOODSTYPE1ID) VALUES ('G60', '足浴', 60, 'FOOT')",
      "INSERT INTO T_HEADSHIP (F_ID, F_NAME, F_TYPE) VALUES ('H1', '技师', 0)",
      "INSERT INTO T_WORKER (F_ARCHIVESID, F_ID, F_NAME, F_SHOPID) VALUES ('A12', '12', 'a', '0101'),"
      " ('A7', '7', 'b', '0101'), ('A8', '8', 'c', '0101'), ('A5', '5', 'd', '0101'), ('A9', '9', 'e', '0101')",
  };
  // Appends one room, with type RT1, two places, and neither taken nor dirty. The extra columns
  // and values are pasted in as they are, so both must start with a comma and list the same number
  // of entries; left empty, they add nothing.
  auto room = [&](const char* id, const char* show, const char* state, const char* extra_cols = "",
                  const char* extra_vals = "") {
    s.push_back(std::string("INSERT INTO T_ROOM (F_ID, F_SHOWID, F_STATE, F_ROOMTYPEID, F_AMOUNT, F_SHOPID, "
                            "F_FLOORAUTOID, F_ISTAKE, F_ISDIRTY") +
                extra_cols + ") VALUES ('" + id + "', '" + show + "', '" + state + "', 'RT1', 2, '0101', 1, 0, 0" +
                extra_vals + ")");
  };
  // The one room with a remark and an area name; the expected rows of the other rooms have no
  // F_REMARK or F_RoomAreaName key at all.
  room("R01", "S101", "空闲", ", F_REMARK, F_ROOMAREANAME", ", '靠窗', 'A区'");
  room("R02", "S102", "使用中");
  room("R03", "S103", "使用中");
  room("R04", "S104", "使用中");
  // Stored as in use like R02 to R04, yet the board must show it as 已完成, because its single item
  // has an end time.
  room("R05", "S105", "使用中");
  room("R06", "S106", "已结账");
  room("R07", "S107", "空闲");
  // Marks the room dirty 25 minutes before kBoardNow, at the same minute as checkout CO6; the
  // board gives F_CHECKOUTMINUTES 25.
  s.push_back("UPDATE T_ROOM SET F_ISDIRTY = 1, F_LASTDIRTYTIME = '2026-12-15 13:35:00' WHERE F_ID = 'R06'");
  // Bills: key, room, opening, memo, group.
  auto bill = [&](const char* id, const char* room_id, const char* at, const char* memo, const char* join,
                  const char* checkout = nullptr) {
    // The memo and group arguments go in as SQL, so the caller writes the quotes or NULL. The
    // checkout key is a plain string that is quoted here, and a null pointer becomes NULL.
    s.push_back(std::string("INSERT INTO T_RECEIVE (F_ID, F_ROOMID, F_DATETIME, F_MEMORANDUM, F_JOINID, F_SHOPID, "
                            "F_AMOUNT, F_CHECKOUTID) VALUES ('") +
                id + "', '" + room_id + "', '" + at + "', " + memo + ", " + join + ", '0101', 1, " +
                (checkout ? "'" + std::string(checkout) + "'" : std::string("NULL")) + ")");
  };
  // Opened 10 minutes before the board's time, so F_COSTTIME is "10". The memo gives F_REMARKCOUNT
  // 1, and J1 puts this bill in one group with B03.
  bill("B02", "R02", "2026-12-15 13:50:00", "'生日'", "'J1'");
  bill("B03", "R03", "2026-12-15 13:30:00", "NULL", "'J1'");
  // The empty memo is deliberate input: R04 must come out without F_REMARKCOUNT, just like the
  // bills whose memo is NULL. Opened at 12:40, it gives F_COSTTIME "80".
  bill("B04", "R04", "2026-12-15 12:40:00", "''", "NULL");
  bill("B05", "R05", "2026-12-15 12:00:00", "NULL", "NULL");
  // With a checkout key the bill no longer counts as a guest in the room: R06 shows "0/2" and cost
  // time "0", although the bill was opened two hours earlier.
  bill("B06", "R06", "2026-12-15 12:00:00", "NULL", "NULL", "CO6");
  s.push_back("INSERT INTO T_CHECKOUT (F_ID, F_DATETIME, F_SHOPID) VALUES ('CO6', '2026-12-15 13:35:00', '0101')");
  // Items: key, bill, start, end, entry.
  auto item = [&](const char* id, const char* bill_id, const char* start, const char* end, const char* enter) {
    // Start and end are SQL fragments, either a quoted time or NULL, while the entry time is a
    // plain string quoted here. Every item is one unit of G60 with no delay.
    s.push_back(std::string("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT, F_DELAY, "
                            "F_STARTDATETIME, F_ENDDATETIME, F_ENTERDATETIME) VALUES ('") +
                id + "', '" + bill_id + "', 'G60', 1, 0, " + start + ", " + end + ", '" + enter + "')");
  };
  // Not started, so the board counts the wait from the entry time: 13:50 to 14:00 gives F_NODOTIME
  // 10 and no F_RoomAwokeTime.
  item("C02", "B02", "NULL", "NULL", "2026-12-15 13:50:00");
  // Started at 13:40 with 60 minutes to run, so it ends at 14:40 and F_RoomAwokeTime is 40.
  item("C03", "B03", "'2026-12-15 13:40:00'", "NULL", "2026-12-15 13:35:00");
  // Started at 12:50, so its 60 minutes were up at 13:50 and F_RoomAwokeTime is -10; a negative
  // value means the time has run over.
  item("C04", "B04", "'2026-12-15 12:50:00'", "NULL", "2026-12-15 12:45:00");
  // A second, unstarted item on the same bill. It makes F_CHECKIN 2 while the guest count stays 1,
  // and its entry at 13:58 gives F_NODOTIME 2 beside the overrun of C04.
  item("C04B", "B04", "NULL", "NULL", "2026-12-15 13:58:00");
  // Ended at 13:40, so here F_RoomAwokeTime 20 is the minutes since the end, not the minutes left,
  // and F_OVERAMOUNT becomes 1.
  item("C05", "B05", "'2026-12-15 12:10:00'", "'2026-12-15 13:40:00'", "2026-12-15 12:05:00");
  item("C06", "B06", "'2026-12-15 12:10:00'", "'2026-12-15 13:30:00'", "2026-12-15 12:05:00");
  // Clocks: key, item, bill, technician, named, entry.
  auto clock = [&](const char* id, const char* item_id, const char* bill_id, const char* worker, int named,
                   const char* enter) {
    // All clocks share headship H1. The named flag is the one number among the arguments and is
    // written without quotes.
    s.push_back(std::string("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, "
                            "F_ISNAMED, F_ENTERDATETIME) VALUES ('") +
                id + "', '" + item_id + "', '" + bill_id + "', 'H1', '" + worker + "', " + std::to_string(named) +
                ", '" + enter + "')");
  };
  // The one named clock. Being unstarted as well, it must appear as "12+@," in both F_WORKERSTR
  // and F_WAITNAMEDID, where the started, unnamed clock of R03 gives a bare "7,".
  clock("W02", "C02", "B02", "A12", 1, "2026-12-15 13:50:00");
  clock("W03", "C03", "B03", "A7", 0, "2026-12-15 13:35:00");
  clock("W04", "C04", "B04", "A8", 0, "2026-12-15 12:45:00");
  // The worker is 男 instead of a technician's key, a place still to be filled. The board must
  // leave it out of F_WORKERSTR and report it as 缺1 and in F_WorkerVancacyStr.
  clock("W04B", "C04B", "B04", "男", 0, "2026-12-15 13:58:00");
  clock("W05", "C05", "B05", "A5", 0, "2026-12-15 12:05:00");
  // The checked-out room still shows its technician, as "9" without the trailing comma the rooms
  // in use have; the seed sets IsCheckoutRoomShowWorkerID to 1.
  clock("W06", "C06", "B06", "A9", 0, "2026-12-15 12:05:00");
  // Tea has been waiting since 13:55, which gives "(送:5)" and F_ISTEACALL "1".
  s.push_back("INSERT INTO T_TEABILL (F_ID, F_RECEIVEID, F_STARTDATETIME) VALUES ('T03', 'B03', '2026-12-15 13:55:00')");
  // The message 加钟 reaches the board as 技师加钟, whereas the text of the room call below is shown
  // unchanged.
  s.push_back("INSERT INTO T_NAMEDAWAKE (F_DATETIME, F_ROOMID, F_MSG, F_SHOPID) VALUES ('2026-12-15 13:57:00', 'R03', "
              "'加钟', '0101')");
  s.push_back("INSERT INTO T_ROOMCALL (F_ID, F_DATETIME, F_ROOMID, F_TYPE, F_SHOPID) VALUES ('RC4', "
              "'2026-12-15 13:56:00', 'R04', '呼叫服务', '0101')");
  // Two reminders that must differ in effect: the one for R07 with type 1 and state 1 raises a
  // call with the text 检查卫生, and the one for R01 with type 0 and state 0 raises none.
  s.push_back("INSERT INTO T_REMINDBILL (F_UPDATETIME, F_ROOMID, F_TYPE, F_STATE, F_SHOPID) VALUES "
              "('2026-12-15 13:59:00', 'R07', 1, 1, '0101'), ('2026-12-15 13:00:00', 'R01', 0, 0, '0101')");
  // The reservation of R07 began at 13:30 and is shown as F_DESTINEINFO; the one of R01 is still
  // an hour away at 14:00 and must not appear.
  s.push_back("INSERT INTO T_DESTINE (F_ID, F_NAME, F_STATE, F_SHOPID, F_ROOMID, F_STARTDATETIME) VALUES "
              "('D07', '王', '正常', '0101', 'R07', '2026-12-15 13:30:00'),"
              " ('D01', '李', '正常', '0101', 'R01', '2026-12-15 15:00:00')");
  return s;
}

// The board the seeded shop gives at kBoardNow.
inline constexpr const char* kBoardExpected = R"json([
{"F_ROOMID":"R01","F_ROOMSHOWID":"S101","F_AMOUNT":"0/2","F_ROOMAMOUNT":2,"F_ISTAKE":0,"F_CHECKINAMOUNT":0,
 "F_OVERAMOUNT":0,"F_NODOAMOUNT":0,"F_CHECKIN":0,"F_ROOMTYPEID":"RT1","F_SHOPID":"0101","F_ISAUDIOMUTING":0,
 "F_FLOORAUTOID":"1","F_ISPRIORCHECKOUT":"0","F_ISREMINDSTOP":0,"F_ISDIRTY":0,"F_RoomAreaName":"A区",
 "F_REMARK":"靠窗","F_PREPAYSTATE":0,"F_CHECKOUTMINUTES":null,"F_STATE":"空闲","F_COSTTIME":"0","F_ISROOMCALL":0,
 "F_ISTEACALL":"0","F_NODOTIME":null,"F_RoomAwokeTime":null,"F_DEPURATESTR":null,"F_ROOMTYPENAME":"大包"},
{"F_ROOMID":"R02","F_ROOMSHOWID":"S102","F_AMOUNT":"1/2","F_ROOMAMOUNT":2,"F_ISTAKE":0,"F_CHECKINAMOUNT":1,
 "F_OVERAMOUNT":0,"F_NODOAMOUNT":0,"F_CHECKIN":1,"F_ROOMTYPEID":"RT1","F_SHOPID":"0101","F_ISAUDIOMUTING":0,
 "F_FLOORAUTOID":"1","F_ISPRIORCHECKOUT":"0","F_ISREMINDSTOP":0,"F_ISDIRTY":0,"F_PREPAYSTATE":0,
 "F_CHECKOUTMINUTES":null,"F_STATE":"使用中","F_COSTTIME":"10","F_ISROOMCALL":0,"F_MINRECEIVEDATE":"13:50",
 "F_JOINID":"J1","F_ISTEACALL":"0","F_WORKERSTR":"12+@,","F_WAITNAMEDID":"12+@,","F_NODOTIME":10,
 "F_RoomAwokeTime":null,"F_DEPURATESTR":null,"F_ROOMTYPENAME":"大包","F_REMARKCOUNT":1,"F_REMARKINFO":"生日"},
{"F_ROOMID":"R03","F_ROOMSHOWID":"S103","F_AMOUNT":"1/2","F_ROOMAMOUNT":2,"F_ISTAKE":0,"F_CHECKINAMOUNT":1,
 "F_OVERAMOUNT":0,"F_NODOAMOUNT":0,"F_CHECKIN":1,"F_ROOMTYPEID":"RT1","F_SHOPID":"0101","F_ISAUDIOMUTING":0,
 "F_FLOORAUTOID":"1","F_ISPRIORCHECKOUT":"0","F_ISREMINDSTOP":0,"F_ISDIRTY":0,"F_PREPAYSTATE":0,
 "F_CHECKOUTMINUTES":null,"F_STATE":"使用中","F_COSTTIME":"30","F_ISROOMCALL":1,"F_AWORKINFO":"技师加钟",
 "F_MINRECEIVEDATE":"13:30","F_JOINID":"J1","F_ISTEACALL":"1","F_TEABILLSTR":"(送:5)","F_WORKERSTR":"7,",
 "F_NODOTIME":null,"F_RoomAwokeTime":40,"F_DEPURATESTR":null,"F_ROOMTYPENAME":"大包"},
{"F_ROOMID":"R04","F_ROOMSHOWID":"S104","F_AMOUNT":"1/2","F_ROOMAMOUNT":2,"F_ISTAKE":0,"F_CHECKINAMOUNT":1,
 "F_OVERAMOUNT":0,"F_NODOAMOUNT":0,"F_CHECKIN":2,"F_ROOMTYPEID":"RT1","F_SHOPID":"0101","F_ISAUDIOMUTING":0,
 "F_FLOORAUTOID":"1","F_ISPRIORCHECKOUT":"0","F_ISREMINDSTOP":0,"F_ISDIRTY":0,"F_PREPAYSTATE":0,
 "F_CHECKOUTMINUTES":null,"F_STATE":"使用中","F_VANCACY":"缺1","F_COSTTIME":"80","F_ISROOMCALL":1,
 "F_AWORKINFO":"呼叫服务","F_MINRECEIVEDATE":"12:40","F_ISTEACALL":"0","F_WORKERSTR":"8,","F_NODOTIME":2,
 "F_RoomAwokeTime":-10,"F_WorkerVancacyStr":"缺(1 男  )","F_DEPURATESTR":null,"F_ROOMTYPENAME":"大包"},
{"F_ROOMID":"R05","F_ROOMSHOWID":"S105","F_AMOUNT":"1/2","F_ROOMAMOUNT":2,"F_ISTAKE":0,"F_CHECKINAMOUNT":1,
 "F_OVERAMOUNT":1,"F_NODOAMOUNT":0,"F_CHECKIN":1,"F_ROOMTYPEID":"RT1","F_SHOPID":"0101","F_ISAUDIOMUTING":0,
 "F_FLOORAUTOID":"1","F_ISPRIORCHECKOUT":"0","F_ISREMINDSTOP":0,"F_ISDIRTY":0,"F_PREPAYSTATE":0,
 "F_CHECKOUTMINUTES":null,"F_STATE":"已完成","F_COSTTIME":"120","F_ISROOMCALL":0,"F_MINRECEIVEDATE":"12:00",
 "F_ISTEACALL":"0","F_NODOTIME":null,"F_RoomAwokeTime":20,"F_DEPURATESTR":null,"F_ROOMTYPENAME":"大包"},
{"F_ROOMID":"R06","F_ROOMSHOWID":"S106","F_AMOUNT":"0/2","F_ROOMAMOUNT":2,"F_ISTAKE":0,"F_CHECKINAMOUNT":0,
 "F_OVERAMOUNT":0,"F_NODOAMOUNT":0,"F_CHECKIN":0,"F_ROOMTYPEID":"RT1","F_SHOPID":"0101","F_ISAUDIOMUTING":0,
 "F_FLOORAUTOID":"1","F_ISPRIORCHECKOUT":"0","F_ISREMINDSTOP":0,"F_ISDIRTY":1,"F_PREPAYSTATE":0,
 "F_CHECKOUTMINUTES":25,"F_STATE":"已结账","F_COSTTIME":"0","F_ISROOMCALL":0,"F_ISTEACALL":"0",
 "F_WORKERSTR":"9","F_NODOTIME":null,"F_RoomAwokeTime":null,"F_DEPURATESTR":null,"F_ROOMTYPENAME":"大包"},
{"F_ROOMID":"R07","F_ROOMSHOWID":"S107","F_AMOUNT":"0/2","F_ROOMAMOUNT":2,"F_ISTAKE":0,"F_CHECKINAMOUNT":0,
 "F_OVERAMOUNT":0,"F_NODOAMOUNT":0,"F_CHECKIN":0,"F_ROOMTYPEID":"RT1","F_SHOPID":"0101","F_ISAUDIOMUTING":0,
 "F_FLOORAUTOID":"1","F_ISPRIORCHECKOUT":"0","F_ISREMINDSTOP":0,"F_ISDIRTY":0,"F_PREPAYSTATE":0,
 "F_CHECKOUTMINUTES":null,"F_STATE":"空闲","F_COSTTIME":"0","F_ISROOMCALL":1,"F_AWORKINFO":"检查卫生",
 "F_DESTINEINFO":"13:30","F_ISTEACALL":"0","F_NODOTIME":null,"F_RoomAwokeTime":null,"F_DEPURATESTR":null,
 "F_ROOMTYPENAME":"大包"}
])json";

}  // namespace spa::bill::testing
