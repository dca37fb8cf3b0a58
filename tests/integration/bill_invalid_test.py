"""Bill cancellation through POST /api/v1/cosume-order/cancel-bill and the archive list of
GET /api/v1/delete-receives, on the real binary with a seeded demo shop and the shop clock
frozen at 14:30 by libfaketime: the rows a cancellation leaves, the refusals and the failure
midway that leave every row as it was, the notices that follow, the archive list key by key."""
import json
import os
import queue
import unittest

from harness import wait_for
from room_test import FAKETIME_LIB, SHOP_NOW, demo_server, frozen_clock_env
from notices import Subscriber

CANCEL = "/api/v1/cosume-order/cancel-bill"

# Tables a cancellation may touch, each read whole in a fixed order.
TABLES = ["T_RECEIVE", "T_CONSUME", "T_CONSUMEWORKER", "T_WORKERQUEUESTATISTICS", "T_WORKERQUEUESTATISTICS_H",
          "T_VIRTUALSTATISTICS", "T_DELETE_RECEIVE", "T_DELETE_CONSUME", "T_DELETE_CONSUMEWORKER",
          "T_DELETE_WORKERQUEUESTATISTICS", "T_UPDATELOG", "T_ROOM"]

RECEIVE_KEYS = ["id", "datetime", "roomShowId", "handbrandShowId", "groupId", "ministerId", "ministerShowId",
                "ministerName", "memorandum", "singelHandId", "roomId", "handbrandId", "userId", "shopId", "consumes",
                "consumeMoney", "deleteUserID", "deleteDatetime"]
CONSUME_KEYS = ["id", "goodsId", "goodsName", "goodsType1Name", "price", "oldPrice", "amount", "sum", "remark",
                "isPresent", "canRebate", "rebate", "startDatetime", "endDatetime", "enterDatetime", "gatheringSum",
                "oldSum", "userId", "backConsumeId", "receiveMoney", "consumeMoney", "isTime", "timeMemberID",
                "isTeaGoods", "type", "payType", "payId", "consumeWorkers", "receiveId", "technicianID", "refereesID"]


@unittest.skipUnless(os.path.exists(FAKETIME_LIB), "libfaketime is not installed")
class BillCancel(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = demo_server(frozen_clock_env(cls))
        cls.addClassCleanup(cls.server.cleanup)
        cls.token = cls.server.login()

    def setUp(self):
        s = self.server.sql
        s("DROP TRIGGER IF EXISTS TR_TEST_REFUSE")
        for t in TABLES[:-1] + ["T_PROPAYMENTLIST"]:
            s("DELETE FROM " + t)
        s("UPDATE T_ROOM SET F_STATE = '空闲', F_CHECKINAMOUNT = 0, F_ISDIRTY = 0")
        # B1 in room 101 with hand brand 001: a running foot massage with technician 001
        # (headship type 0) and pedicurist 003 (type 1); their statistics and a mixed row.
        self.seed_bill("0101-B1", "0101-R01", "0101-H01", "1")
        s("UPDATE T_ROOM SET F_STATE = '使用中', F_CHECKINAMOUNT = 1 WHERE F_ID = '0101-R01'")

    def seed_bill(self, bill, room, hand, n, technician="0101-W001"):
        s = self.server.sql
        s("INSERT INTO T_RECEIVE (F_ID, F_DATETIME, F_SHOPID, F_ROOMID, F_HANDBRANDID, F_AMOUNT, F_VERSION, F_MEMORANDUM, "
          "F_Ministerid) VALUES (?, '2026-03-01 14:00:00', '0101', ?, ?, 1, 1, '熟客', '0101-W002')", (bill, room, hand))
        s("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_PRICE, F_OLDPRICE, F_AMOUNT, F_RECEIVABLESUM, "
          "F_GATHERINGSUM, F_OLDSUM, F_STARTDATETIME, F_ENTERDATETIME, F_REMARK) VALUES (?, ?, '0101-G01', 98, 98, 1, 98, "
          "88.2, 98, '2026-03-01 14:05:00', '2026-03-01 14:01:00', '加钟')", ("C" + n, bill))
        s("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, F_ISLOCK, F_ISREWARD) "
          "VALUES (?, ?, ?, '01', ?, 1, 0), (?, ?, ?, '03', '0101-W003', 0, 1)",
          ("K%sa" % n, "C" + n, bill, technician, "K%sb" % n, "C" + n, bill))
        for t in ("T_WORKERQUEUESTATISTICS", "T_WORKERQUEUESTATISTICS_H"):
            s("INSERT INTO " + t + " (F_ID, F_WORKERID, F_HEADSHIPID, F_DATETIME, F_TYPE, F_QUEUESTATE, F_TURNTIME, "
              "F_CONSUMEWORKERID, F_SHOPID) VALUES (?, '0101-W001', '01', '2026-03-01 14:05:00', '正常', 2, 1, ?, '0101')",
              ("S%sa" % n, "K%sa" % n))
        s("INSERT INTO T_WORKERQUEUESTATISTICS_H (F_ID, F_WORKERID, F_HEADSHIPID, F_TYPE, F_CONSUMEWORKERID, F_SHOPID) "
          "VALUES (?, '0101-W003', '03', '正常', ?, '0101')", ("S%sb" % n, "K%sb" % n))
        s("INSERT INTO T_VIRTUALSTATISTICS (F_ID, F_WORKERID, F_HEADSHIPID, F_TYPE, F_CONSUMEWORKERID, F_SHOPID) "
          "VALUES (?, '0101-W001', '02', '正常', ?, '0101')", ("V" + n, "K%sa" % n))

    def snapshot(self):
        return {t: self.server.sql("SELECT * FROM %s ORDER BY 1" % t) for t in TABLES}

    def ids(self, table):
        return [r[0] for r in self.server.sql("SELECT F_ID FROM %s ORDER BY F_ID" % table)]

    def cancel(self, body=None, bill="0101-B1"):
        if body is None:
            body = {"id": bill, "userId": "前台小李", "shopId": "0101", "roomId": "0101-R01", "handbrandId": "0101-H01"}
        r = self.server.post(CANCEL, body, token=self.token)
        return r.status, r.json()

    def subscribe(self, topic):
        sub = Subscriber(self.server.mqtt_port, topic)
        self.addCleanup(sub.close)
        return sub

    def test_cancel_leaves_the_archive_and_frees_the_room_and_the_technician(self):
        s = self.server
        self.seed_bill("0101-B2", "0101-R02", "0101-H02", "2", technician="0101-W002")
        s.sql("UPDATE T_WORKERQUEUE SET F_WORKERSTATE = 2, F_ISWORK = 1 WHERE F_WORKERID IN ('0101-W001', '0101-W002')")
        rooms = self.subscribe("/vop/roomstate")
        workers = self.subscribe("/vop/workerstate")
        self.assertEqual(self.cancel(), (200, {"code": 200, "data": None, "msg": "ok"}))

        # B1 is gone with its statistics; its items and clocks stay, unseen without their bill.
        self.assertEqual(self.ids("T_RECEIVE"), ["0101-B2"])
        self.assertEqual(self.ids("T_WORKERQUEUESTATISTICS"), ["S2a"])
        self.assertEqual(self.ids("T_WORKERQUEUESTATISTICS_H"), ["S2a", "S2b"])
        self.assertEqual(self.ids("T_VIRTUALSTATISTICS"), ["V2"])
        # Exactly B1's copies, each statistics row once.
        self.assertEqual(s.sql("SELECT F_ID, F_ROOMID, F_HANDBRANDID, F_MEMORANDUM, F_DELETE_USERID, F_DELETE_DATETIME "
                               "FROM T_DELETE_RECEIVE"),
                         [("0101-B1", "0101-R01", "0101-H01", "熟客", "前台小李", SHOP_NOW)])
        self.assertEqual(s.sql("SELECT F_ID, F_RECEIVEID, F_GATHERINGSUM FROM T_DELETE_CONSUME"), [("C1", "0101-B1", 88.2)])
        self.assertEqual(s.sql("SELECT F_ID, F_WORKERID, F_ISLOCK, F_ISREWARD FROM T_DELETE_CONSUMEWORKER ORDER BY F_ID"),
                         [("K1a", "0101-W001", 1, 0), ("K1b", "0101-W003", 0, 1)])
        self.assertEqual(s.sql("SELECT F_ID, F_CONSUMEWORKERID, F_TURNTIME FROM T_DELETE_WORKERQUEUESTATISTICS "
                               "ORDER BY F_ID"), [("S1a", "K1a", 1), ("S1b", "K1b", None)])
        # The cancellation's row, then the room's own.
        self.assertEqual(s.sql("SELECT F_TABLENAME, F_KEYID, F_RECEIVEID, F_OPERATION, F_USERNAME, F_SHOPID, F_ROOMID, "
                               "F_HANDBRANDID, F_REMARK, F_PLATFORMTYPE, F_IsUpload, F_DATETIME FROM T_UPDATELOG "
                               "ORDER BY rowid"),
                         [("T_RECEIVE", "0101-B1", "0101-B1", "撤单", "前台小李", "0101", "0101-R01", "0101-H01",
                           "房间[0101-R01] 手牌[0101-H01]", "录单台", 0, SHOP_NOW),
                          ("T_ROOM", "0101-R01", None, None, "前台小李", "0101", "101", None, "设置房间状态 状态 [空闲]",
                           "录单台", 0, SHOP_NOW)])
        self.assertEqual(s.sql("SELECT F_ID, F_STATE, F_CHECKINAMOUNT FROM T_ROOM WHERE F_ID IN ('0101-R01', '0101-R02') "
                               "ORDER BY F_ID"), [("0101-R01", "空闲", 0), ("0101-R02", "空闲", 0)])

        # The queue update and the board follow: the board no longer shows B1 or its technician.
        # (A notice of an earlier test's regeneration may still arrive: wait for the board that
        # follows this cancellation, then for the queue.)
        def board():
            rows = s.sql("SELECT F_VALUE FROM T_ROOMFORSHOW WHERE F_ID = '0101'")
            entries = {e["F_ROOMID"]: e for e in json.loads(rows[0][0])} if rows else {}
            return {room: (e["F_STATE"], e.get("F_WORKERSTR")) for room, e in entries.items()
                    if room in ("0101-R01", "0101-R02")}

        want_board = {"0101-R01": ("空闲", None), "0101-R02": ("使用中", "002,")}
        wait_for(lambda: board() == want_board, timeout=30, what="the board without B1 (last: %s)" % board())
        topic, payload = rooms.msgs.get(timeout=30)
        self.assertEqual((topic, json.loads(payload)), ("/vop/roomstate", {"refreshAll": True, "Cmd": 0}))
        # Technician 001 served only the cancelled bill: free again; 002 still serves B2.
        workers.expect_refresh()
        queue_states = lambda: s.sql("SELECT F_WORKERID, F_WORKERSTATE FROM T_WORKERQUEUE WHERE F_HEADSHIPID = '01' "
                                     "ORDER BY F_WORKERID")
        wait_for(lambda: queue_states() == [("0101-W001", 1), ("0101-W002", 2)], timeout=30,
                 what="technician 001 free in the queue")

    def test_refusals_and_a_failure_midway_change_nothing(self):
        cases = [
            ("a payment line", "INSERT INTO T_PROPAYMENTLIST (F_ID, F_RECEIVEID, F_MONEY) VALUES ('P1', '0101-B1', 50)",
             None, "请先清空支付信息再进行撤单操作"),
            ("a settled bill", "UPDATE T_RECEIVE SET F_CHECKOUTID = 'CK1'", None, "已结账单不能进行此操作"),
            ("an unknown bill", None, {"id": "0101-B9", "userId": "u", "shopId": "0101"}, "接待单不存在"),
            # Every copy is written before the bill row goes: the copies roll back with it.
            ("the bill row cannot be removed",
             "CREATE TRIGGER TR_TEST_REFUSE BEFORE DELETE ON T_RECEIVE BEGIN SELECT RAISE(ABORT, 'refused'); END",
             None, None),
            ("an unreadable body", None, "{", "请检查参数"),
            ("userId missing", None, {"id": "0101-B1", "shopId": "0101"}, "参数不正确"),
            ("shopId too long", None, {"id": "0101-B1", "userId": "u", "shopId": "x" * 51}, "参数不正确"),
        ]
        rooms = self.subscribe("/vop/roomstate")
        # Every refusal answers HTTP 500 with code 500 and "fail"; the data says why.
        for name, setup, body, data in cases:
            with self.subTest(name):
                self.setUp()
                if setup:
                    self.server.sql(setup)
                before = self.snapshot()
                got_status, answer = self.cancel(body)
                self.assertEqual((got_status, answer["code"], answer["msg"]), (500, 500, "fail"))
                if data is not None:
                    self.assertEqual(answer["data"], data)
                self.assertEqual(self.snapshot(), before)
        with self.assertRaises(queue.Empty):
            rooms.msgs.get(timeout=2)
        r = self.server.post(CANCEL, {"id": "0101-B1", "userId": "u", "shopId": "0101"})
        self.assertEqual(r.status, 401, "no token, no change")

    def test_archive_list_key_by_key(self):
        s = self.server
        self.assertEqual(self.cancel()[0], 200)
        r = s.get("/api/v1/delete-receives?startDateTime=2026-03-01%2014:30:00&endDateTime=2026-03-01%2014:30:00"
                  "&shopId=0101", token=self.token)
        self.assertEqual(r.status, 200)
        data = r.json()["data"]
        self.assertEqual(len(data), 1)
        bill = data[0]
        self.assertEqual(list(bill), RECEIVE_KEYS)
        self.assertEqual(list(bill["consumes"][0]), CONSUME_KEYS)
        want_bill = {"id": "0101-B1", "datetime": "2026-03-01 14:00:00", "roomShowId": "101", "handbrandShowId": "001",
                     "groupId": "", "ministerId": "0101-W002", "ministerShowId": "002", "ministerName": "王芳",
                     "memorandum": "熟客", "singelHandId": "", "roomId": "0101-R01", "handbrandId": "0101-H01",
                     "userId": "", "shopId": "", "consumeMoney": 0, "deleteUserID": "前台小李",
                     "deleteDatetime": SHOP_NOW}
        want_item = {"id": "C1", "goodsId": "0101-G01", "goodsName": "足底按摩", "price": 98, "oldPrice": 98,
                     "amount": 1, "sum": 98, "remark": "加钟", "isPresent": 0, "rebate": 0,
                     "startDatetime": "2026-03-01T14:05:00Z", "endDatetime": None,
                     "enterDatetime": "2026-03-01T14:01:00Z", "gatheringSum": 88.2, "oldSum": 98, "userId": "",
                     "backConsumeId": "", "receiveMoney": 98, "consumeMoney": 88.2, "isTime": 0, "timeMemberID": "",
                     "isTeaGoods": False, "type": 0, "payType": 0, "payId": "", "consumeWorkers": [], "receiveId": "",
                     "technicianID": "001", "refereesID": "003"}
        for key, value in want_bill.items():
            self.assertEqual(bill[key], value, key)
        for key, value in want_item.items():
            self.assertEqual(bill["consumes"][0][key], value, key)

        def listed(query):
            r = s.get("/api/v1/delete-receives?" + query, token=self.token)
            self.assertEqual(r.status, 200)
            return r.json()["data"]

        for query in ("startDateTime=2026-03-01%2014:30:01&endDateTime=2026-03-01%2023:59:59&shopId=0101",
                      "startDateTime=2026-03-01%2000:00:00&endDateTime=2026-03-01%2023:59:59&shopId=0202",
                      "startDateTime=gestern&endDateTime=2026-03-01%2023:59:59&shopId=0101"):
            with self.subTest(query):
                self.assertIsNone(listed(query))
        self.assertEqual(len(listed("startDateTime=2026-03-01&endDateTime=2026-03-02&shopId=0101")), 1)


if __name__ == "__main__":
    unittest.main()
