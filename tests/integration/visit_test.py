"""A whole visit on the real binary against the demo shop: a bill opened on a room with a
massage item and a named technician, the room in use on the board and the technician serving
in the queue, the item ended; the opening's refusals, a failed write that leaves nothing and
sends nothing, concurrent openings on one hand brand, and bills opened from reservations.
The shop clock is frozen at 14:30 by libfaketime; a fake voice server takes the announcements
and a real MQTT subscriber watches the change notices."""
import base64
import os
import sqlite3
import threading
import time
import unittest

from catalogue_voice_test import DEMO_SQL, SYSTEM_INI, FakeVoiceServer, element
from consume_worker_test import SEED
from harness import Server, wait_for
from notices import Subscriber
from room_test import FAKETIME_LIB, frozen_clock_env

ADD = "/api/v1/cosume-order/add-bill"
EDIT = "/api/v1/edit-bill"
BILLING = "/api/v1/destine_billing"
TAKEN = "不能绑定到已使用的手牌"


def massage(worker="0101-W001", named=1, start="2026-03-01 14:00:00"):
    return {"goodsId": "0101-G01", "amount": 1, "startDatetime": start,
            "consumeWorkers": [{"workerId": worker, "headShipId": "01", "isNamed": named}]}


@unittest.skipUnless(os.path.exists(FAKETIME_LIB), "libfaketime is not installed")
class Visit(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.voice = FakeVoiceServer().up()
        cls.addClassCleanup(cls.voice.down)
        s = Server(system_ini=SYSTEM_INI % cls.voice.port)
        s.add_user()
        con = sqlite3.connect(s.db_path)
        with open(DEMO_SQL, encoding="utf-8") as f:
            con.executescript(f.read())
        con.close()
        cls.server = s.start(env=frozen_clock_env(cls))
        cls.addClassCleanup(s.cleanup)
        for st in SEED.split(";"):
            if st.strip():
                s.sql(st)
        cls.token = s.login()
        wait_for(lambda: cls.voice.received(), what="the voice client to connect")
        cls.sub = Subscriber(s.mqtt_port, "/vop/#")
        cls.addClassCleanup(cls.sub.close)

    def setUp(self):
        s = self.server
        # The change log is written after the answer: the last test's rows must land before the
        # tables are cleared, or they turn up in this test's.
        last, since, deadline = None, time.time(), time.time() + 10
        while time.time() < deadline:
            n = s.sql("SELECT COUNT(*) FROM T_UPDATELOG")[0][0]
            if n != last:
                last, since = n, time.time()
            elif time.time() - since >= 0.5:
                break
            time.sleep(0.05)
        s.sql("DROP TRIGGER IF EXISTS fail_clock")
        for table in ("T_CONSUMEWORKER", "T_CONSUME", "T_GRATISTCONSUME", "T_RECEIVE", "T_UPDATELOG", "T_WORKERQUEUESTATISTICS",
                      "T_DESTINE", "T_DESTINEWORKER"):
            s.sql("DELETE FROM " + table)
        s.sql("UPDATE T_ROOM SET F_STATE = '空闲', F_CHECKINAMOUNT = 0")
        s.sql("UPDATE T_WORKERQUEUE SET F_WORKERSTATE = 1")
        self.sub.drain_quiet(1)

    # ---- helpers ----

    def post(self, path, body):
        r = self.server.post(path, body, token=self.token)
        return r.status, r.json()

    def open_bill(self, **fields):
        body = {"userId": "admin", "shopId": "0101"}
        body.update(fields)
        return self.post(ADD, body)

    def bills(self):
        return self.server.sql("SELECT F_ID, F_ROOMID, F_HANDBRANDID, F_AMOUNT, F_VERSION, F_CHECKOUTID "
                               "FROM T_RECEIVE ORDER BY F_ID")

    def room_state(self, room="0101-R01"):
        return self.server.sql("SELECT F_STATE FROM T_ROOM WHERE F_ID = ?", (room,))[0][0]

    def board_room(self, room="0101-R01"):
        data = self.server.get("/api/v1/room/state/0101", token=self.token).json()["data"] or []
        return next((r for r in data if r["roomState"]["roomID"] == room), None)

    def worker_state(self, worker="0101-W001"):
        data = self.server.get("/api/v1/worker_statistic/0101", token=self.token).json()["data"]
        return next(w["workerState"] for w in data if w["workerID"] == worker)

    # ---- the visit ----

    def test_whole_visit(self):
        s = self.server
        before = len(self.voice.lines())
        status, body = self.open_bill(roomId="0101-R01", memorandum="熟客", consumes=[massage()])
        self.assertEqual((status, body["msg"]), (200, "ok"), body)
        bill = body["data"]
        self.assertEqual(self.bills(), [(bill, "0101-R01", None, 1, 0, None)])
        self.assertEqual(s.sql("SELECT F_GOODSID, F_STARTDATETIME, F_RECEIVEID FROM T_CONSUME"),
                         [("0101-G01", "2026-03-01 14:00:00", bill)])
        self.assertEqual(s.sql("SELECT F_WORKERID, F_HEADSHIPID, F_ISNAMED FROM T_CONSUMEWORKER"),
                         [("0101-W001", "01", 1)])
        self.assertEqual(s.sql("SELECT COUNT(*) FROM T_WORKERQUEUESTATISTICS")[0][0], 1)
        wanted = {"/vop/roomstate", "/vop/workerstate"}
        self.assertEqual(self.sub.wait_topics(wanted) & wanted, wanted)
        self.assertEqual(self.room_state(), "使用中")
        wait_for(lambda: self.worker_state() == 2, timeout=30, what="the technician serving in the queue")
        room = wait_for(lambda: (lambda r: r if r and r["artifice"] else None)(self.board_room()),
                        timeout=30, what="the technician on the board")
        self.assertEqual(room["roomState"]["state"], "使用中")
        # Serving for 30 minutes of the frozen clock.
        self.assertEqual([(a["workerID"], a["workerState"], a["minute"], a["receiveId"]) for a in room["artifice"]],
                         [("0101-W001", 1, 30, bill)])
        docs = wait_for(lambda: self.voice.lines()[before:] or None, what="the announcement")
        self.assertIn("点钟做足底按摩", base64.b64decode(element(docs[0], "Content")).decode())
        logs = wait_for(lambda: (lambda l: l if len(l) >= 2 else None)(
            s.sql("SELECT F_TABLENAME, F_OPERATION, F_REMARK, F_ROOMID, F_USERNAME, F_PLATFORMTYPE "
                  "FROM T_UPDATELOG WHERE F_TABLENAME <> 'T_ROOM' ORDER BY F_TABLENAME DESC")), what="the change log")
        self.assertEqual(logs, [("T_RECEIVE", "开单", "房间[0101-R01] 手牌[]", "0101-R01", "admin", "录单台"),
                                ("T_CONSUME", "录单-新增项目", "项目[足底按摩]  新安排技师[001]", "0101-R01", "admin",
                                 "录单台")])

        # The item ends: the technician is free again and leaves the room on the board.
        self.sub.drain_quiet(1)
        item = s.sql("SELECT F_ID FROM T_CONSUME")[0][0]
        status, body = self.post("/api/v1/consume-order/modify-consume",
                                 {"consumeId": item, "receiveId": bill, "operationType": 1,
                                  "operationValue": "2026-03-01 14:30:00", "userId": "admin", "shopId": "0101"})
        self.assertEqual(status, 200, body)
        self.assertEqual(self.sub.wait_topics(wanted) & wanted, wanted)
        wait_for(lambda: self.worker_state() == 1, timeout=30, what="the technician free in the queue")
        room = wait_for(lambda: (lambda r: r if r and r["roomState"]["isFinished"] == 1 else None)(self.board_room()),
                        timeout=30, what="the room finished on the board")
        self.assertEqual(room["roomState"]["state"], "已完成")
        self.assertEqual([(a["workerID"], a["workerState"]) for a in room["artifice"]], [("0101-W001", 2)])

        # Additions to the open bill: a second item; the bill keeps its key and gets one more version.
        status, body = self.open_bill(id=bill, roomId="0101-R01", memorandum="熟客",
                                      consumes=[massage("0101-W002", 0)],
                                      gratistConsumes=[{"goodsId": "0101-G04", "amount": 1}])
        self.assertEqual((status, body["data"]), (200, bill), body)
        self.assertEqual(self.bills(), [(bill, "0101-R01", None, 1, 1, None)])
        self.assertEqual(s.sql("SELECT COUNT(*) FROM T_CONSUME WHERE F_RECEIVEID = ?", (bill,))[0][0], 2)
        self.assertEqual(s.sql("SELECT F_GOODSID FROM T_GRATISTCONSUME WHERE F_RECEIVEID = ?", (bill,)), [("0101-G04",)])
        wait_for(lambda: s.sql("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_OPERATION = '录单-修改单' AND "
                               "F_REMARK = '房间[->101] 手牌[->]'")[0][0] == 1, what="the change log of the addition")

    def test_edit_bill(self):
        s = self.server
        status, body = self.open_bill(roomId="0101-R01")
        bill = body["data"]
        self.sub.drain_quiet(1)
        status, body = self.post(EDIT, {"id": bill, "roomId": "0101-R02", "handbrandId": "0101-H01",
                                        "memorandum": "换房", "userId": "admin", "shopId": "0101"})
        self.assertEqual((status, body["data"]), (200, None), body)
        self.assertEqual(s.sql("SELECT F_ROOMID, F_HANDBRANDID, F_MEMORANDUM, F_VERSION FROM T_RECEIVE"),
                         [("0101-R02", "0101-H01", "换房", 1)])
        self.assertIn("/vop/roomstate", self.sub.wait_topics({"/vop/roomstate"}))
        wait_for(lambda: s.sql("SELECT F_ROOMID, F_HANDBRANDID, F_REMARK FROM T_UPDATELOG WHERE "
                               "F_OPERATION = '录单-修改单'") == [("102", "001", "房间[->102] 手牌[->001]")],
                 what="the edit's change log")
        # The same fields again: saved unchanged but for the version.
        status, body = self.post(EDIT, {"id": bill, "roomId": "0101-R02", "handbrandId": "0101-H01",
                                        "memorandum": "换房", "userId": "admin", "shopId": "0101"})
        self.assertEqual(status, 200, body)
        self.assertEqual(s.sql("SELECT F_ROOMID, F_HANDBRANDID, F_MEMORANDUM, F_VERSION FROM T_RECEIVE"),
                         [("0101-R02", "0101-H01", "换房", 2)])
        # Neither room nor hand brand.
        status, body = self.post(EDIT, {"id": bill, "userId": "admin", "shopId": "0101"})
        self.assertEqual((status, body["data"]), (500, "接待单的手牌和房间不能全部为空"))

    def test_recent_overtime_counts_as_normal_by_time_of_day(self):
        """DontOverTimeMinute: 002 is in overtime at 14:30, outside the window from the shift's start
        (14:00, stored on 1900-01-01 as shift times are) to the end of the last clock (14:10); the
        shift started 30 minutes ago by the time of day."""
        s = self.server
        self.addCleanup(s.sql, "DELETE FROM T_WORKERQUEUEPARAMETER WHERE F_KEY = 'test-DOTM'")
        cases = [
            # name, DontOverTimeMinute (None: unset), room, row type of the new clock's statistics
            ("unset: overtime", None, "0101-R01", "加班"),
            ("started longer ago than the minutes: overtime", "20", "0101-R02", "加班"),
            ("started fewer minutes ago: not overtime", "60", "0101-R03", "正常"),
        ]
        for name, minutes, room, row_type in cases:
            with self.subTest(name):
                s.sql("DELETE FROM T_WORKERQUEUEPARAMETER WHERE F_KEY = 'test-DOTM'")
                if minutes is not None:
                    s.sql("INSERT INTO T_WORKERQUEUEPARAMETER (F_KEY, F_ID, F_VALUE, F_SHOPID) VALUES "
                          "('test-DOTM', 'DontOverTimeMinute', ?, '0101')", (minutes,))
                self.sub.drain_quiet(1)  # no queue update in flight to rewrite the row
                s.sql("UPDATE T_WORKERQUEUE SET F_WORKERSTATE = 1, F_QUEUESTATE = 2, F_ISOVERTIME = 1, "
                      "F_STARTTIME = '1900-01-01 14:00:00', F_ENDDATETIME = '2026-03-01 14:10:00' "
                      "WHERE F_WORKERID = '0101-W002'")
                status, body = self.open_bill(roomId=room, consumes=[massage("0101-W002", 0)])
                self.assertEqual(status, 200, body)
                self.assertEqual(s.sql("SELECT s.F_TYPE, s.F_TYPE_REPORT FROM T_WORKERQUEUESTATISTICS s JOIN "
                                       "T_CONSUMEWORKER cw ON cw.F_ID = s.F_CONSUMEWORKERID WHERE cw.F_RECEIVEID = ?",
                                       (body["data"],)), [(row_type, row_type)])

    # ---- refusals ----

    def test_opening_refusals(self):
        s = self.server
        s.sql("INSERT INTO T_RECEIVE (F_ID, F_SHOPID, F_HANDBRANDID, F_VERSION) VALUES ('B1', '0101', '0101-H01', 0)")
        s.sql("INSERT INTO T_RECEIVE (F_ID, F_SHOPID, F_ROOMID, F_CHECKOUTID, F_PRIORCHECKOUTID, F_VERSION) "
              "VALUES ('B2', '0101', '0101-R02', 'X1', 'P1', 3)")
        s.sql("INSERT INTO T_RECEIVE (F_ID, F_SHOPID, F_ROOMID, F_PRIORCHECKOUTID, F_VERSION) "
              "VALUES ('B3', '0101', '0101-R03', 'P1', 3)")
        base = {"userId": "admin", "shopId": "0101"}
        cases = [
            # (name, body, status, data)
            ("hand brand of another open bill", dict(base, handbrandId="0101-H01", consumes=[massage()]), 500, TAKEN),
            ("unknown hand brand", dict(base, handbrandId="0101-H77"), 500, "请选择正确的手牌号"),
            ("settled bill", dict(base, id="B2", roomId="0101-R02", consumes=[massage()]), 500,
             "已结账单不能进行此操作"),
            # Told to leave the bill as it is, the call reaches a settled or pre-settled bill, where
            # only item times may change (bill_consume_test): new and free items stay refused.
            ("settled bill told not to change it, with a new item",
             dict(base, id="B2", IsDontModifyReceive=True, consumes=[massage()]), 500, "已结账单不能进行此操作"),
            ("pre-settled bill", dict(base, id="B3", roomId="0101-R03"), 500, "预结账单不能进行此操作"),
            ("pre-settled bill told not to change it, with a free item",
             dict(base, id="B3", IsDontModifyReceive=True, gratistConsumes=[{"goodsId": "0101-G04", "amount": 1}]),
             500, "预结账单不能进行此操作"),
            ("a bill without room and hand brand", dict(base, id="B1", handbrandId=""), 500,
             "接待单的手牌和房间不能全部为空"),
            ("missing userId", {"shopId": "0101", "roomId": "0101-R01"}, 500, "参数不正确"),
            ("too long shopId", dict(base, shopId="0" * 51, roomId="0101-R01"), 500, "参数不正确"),
            ("bad body", "{not json", 500, "请检查参数"),
            ("item list of the wrong kind", dict(base, roomId="0101-R01", consumes="x"), 500, "请检查参数"),
        ]
        rows = self.bills()
        for name, body, status, data in cases:
            with self.subTest(name):
                got_status, got = self.post(ADD, body)
                self.assertEqual((got_status, got["code"], got["data"]), (status, status, data))
                self.assertEqual(self.bills(), rows)
                self.assertEqual(s.sql("SELECT COUNT(*) FROM T_CONSUME")[0][0], 0)
        self.assertEqual(s.sql("SELECT F_STATE FROM T_ROOM WHERE F_ID IN ('0101-R01', '0101-R02', '0101-R03')"),
                         [("空闲",)] * 3)
        self.assertTrue(self.sub.no_notice(), "a refused opening sends no notice")
        # The bill holding the hand brand may keep it.
        status, body = self.open_bill(id="B1", handbrandId="0101-H01", memorandum="加钟")
        self.assertEqual((status, body["data"]), (200, "B1"), body)
        # Its change log is written after the answer: waited for here, so that it cannot land in
        # the next test's table.
        wait_for(lambda: s.sql("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_OPERATION = '录单-修改单'")[0][0] == 1,
                 what="the change log of the addition")

    def test_failed_write_leaves_nothing_and_sends_nothing(self):
        s = self.server
        s.sql("CREATE TRIGGER fail_clock BEFORE INSERT ON T_CONSUMEWORKER BEGIN SELECT RAISE(ABORT, 'no clocks'); END")
        before = len(self.voice.lines())
        status, body = self.open_bill(roomId="0101-R01", handbrandId="0101-H02", consumes=[massage()])
        self.assertEqual((status, body["code"]), (500, 500), body)
        self.assertIn("no clocks", body["data"])
        self.assertEqual(self.bills(), [])
        self.assertEqual(s.sql("SELECT COUNT(*) FROM T_CONSUME")[0][0], 0)
        self.assertEqual(s.sql("SELECT COUNT(*) FROM T_WORKERQUEUESTATISTICS")[0][0], 0)
        self.assertTrue(self.sub.no_notice(), "no notice after a failed write")
        self.assertEqual(self.room_state(), "空闲")
        self.assertEqual(s.sql("SELECT COUNT(*) FROM T_UPDATELOG")[0][0], 0)
        self.assertEqual(self.voice.lines()[before:], [])
        # The hand brand stays free for the next opening.
        s.sql("DROP TRIGGER fail_clock")
        status, body = self.open_bill(roomId="0101-R01", handbrandId="0101-H02", consumes=[massage()])
        self.assertEqual(status, 200, body)

    def test_concurrent_openings_on_one_hand_brand(self):
        answers, start = [], threading.Barrier(8)
        lock = threading.Lock()

        def open_one(i):
            start.wait(30)
            status, body = self.open_bill(handbrandId="0101-H02", memorandum=str(i), consumes=[massage("0101-W00%d" % (i % 2 + 1))])
            with lock:
                answers.append((status, body["data"]))

        threads = [threading.Thread(target=open_one, args=(i,)) for i in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(120)
        self.assertEqual(len(answers), 8)
        ok = [a for a in answers if a[0] == 200]
        self.assertEqual(len(ok), 1, answers)
        self.assertEqual(sorted(a for a in answers if a[0] != 200), [(500, TAKEN)] * 7)
        self.assertEqual(self.server.sql("SELECT F_ID FROM T_RECEIVE WHERE F_HANDBRANDID = '0101-H02'"),
                         [(ok[0][1],)])
        self.assertEqual(self.server.sql("SELECT COUNT(*) FROM T_CONSUME")[0][0], 1)

    # ---- reservations ----

    def seed_destine(self, id, state="正常", amount=0):
        self.server.sql("INSERT INTO T_DESTINE (F_ID, F_NAME, F_TELEPHONE, F_DATETIME, F_COMEDATETIME, F_STARTDATETIME, "
                        "F_ENDDATETIME, F_USERID, F_STATE, F_SHOPID, F_ROOMID, F_GOODSID, F_AMOUNT, F_SOURCE, F_SURETEL) "
                        "VALUES (?, '刘先生', '13900000000', '2026-03-01 12:00:00', '2026-03-01 14:20:00', "
                        "'2026-03-01 14:20:00', '2026-03-01 14:35:00', 'admin', ?, '0101', '0101-R03', '0101-G02', ?, 0, "
                        "'13900000000')", (id, state, amount))
        self.server.sql("INSERT INTO T_DESTINEWORKER (F_ID, F_DESTINEID, F_WORKERID) VALUES (?, ?, '0101-W003')",
                        (id + "-W", id))

    def billing(self, **fields):
        body = {"id": "D1", "goodsId": "0101-G02", "workerIds": ["0101-W003"], "roomId": "0101-R03",
                "userId": "admin", "shopId": "0101"}
        body.update(fields)
        return self.post(BILLING, body)

    def test_billing_a_reservation(self):
        s = self.server
        self.seed_destine("D1", amount=2)
        status, body = self.billing(workerIds=["0101-W003", "0101-W004"])
        self.assertEqual((status, body["code"], body["data"]), (200, 200, None), body)
        self.assertEqual(s.sql("SELECT F_STATE FROM T_DESTINE WHERE F_ID = 'D1'"), [("完成",)])
        bills = self.bills()
        self.assertEqual([(b[1], b[3]) for b in bills], [("0101-R03", 1)])
        # Two items, each clock on the queued grade of the goods (按摩技师), not named: the
        # reservation gave a person count.
        self.assertEqual(s.sql("SELECT c.F_GOODSID, w.F_WORKERID, w.F_HEADSHIPID, w.F_ISNAMED FROM T_CONSUMEWORKER w "
                               "JOIN T_CONSUME c ON c.F_ID = w.F_CONSUMEID WHERE c.F_RECEIVEID = ? ORDER BY 2",
                               (bills[0][0],)),
                         [("0101-G02", "0101-W003", "02", 0), ("0101-G02", "0101-W004", "02", 0)])
        wait_for(lambda: self.room_state("0101-R03") == "使用中", what="the reservation's room in use")
        # Done now: billing it again is refused.
        status, body = self.billing()
        self.assertEqual((status, body["code"], body["data"]), (500, 500, "非正常状态预约不能进行开单操作"))

    def test_billing_refusals(self):
        s = self.server
        self.seed_destine("D1", amount=0)
        self.seed_destine("D2", state="取消")
        s.sql("INSERT INTO T_GOODS (F_ID, F_NAME, F_PRICE, F_SHOPID) VALUES ('0101-G09', '无模板', 1, '0101') "
              "ON CONFLICT DO NOTHING")
        cases = [
            ("cancelled reservation", {"id": "D2"}, 500, 500, "非正常状态预约不能进行开单操作"),
            ("unknown reservation", {"id": "D9"}, 500, 500, "请传递正确的预约记录"),
            ("unknown goods", {"goodsId": "0101-G99"}, 500, 500, "请选择正确的项目,再进行预约开单操作"),
            ("goods without a queued grade's template", {"goodsId": "0101-G03"}, 500, 500,
             "该项目未设置提成模板,不允许预约开单操作"),
            ("goods without any template", {"goodsId": "0101-G09"}, 500, 500,
             "该项目未设置提成模板,不允许预约开单操作"),
            ("hand brand of another open bill", {"handBrandId": "0101-H01"}, 500, 500, TAKEN),
            ("no technicians", {"workerIds": []}, 500, 400, "参数不正确"),
            ("missing shopId", {"shopId": ""}, 500, 400, "参数不正确"),
        ]
        s.sql("INSERT INTO T_RECEIVE (F_ID, F_SHOPID, F_HANDBRANDID, F_VERSION) VALUES ('B1', '0101', '0101-H01', 0)")
        for name, fields, status, code, data in cases:
            with self.subTest(name):
                got_status, got = self.billing(**fields)
                self.assertEqual((got_status, got["code"], got["data"]), (status, status, data))
                if code == 400:
                    self.assertEqual(got["msg"], "请求参数错误")
                self.assertEqual(s.sql("SELECT F_ID, F_STATE FROM T_DESTINE ORDER BY F_ID"),
                                 [("D1", "正常"), ("D2", "取消")])
                self.assertEqual(s.sql("SELECT COUNT(*) FROM T_RECEIVE")[0][0], 1)
        r = self.server.post(BILLING, "[", token=self.token)
        self.assertEqual((r.status, r.json()["data"]), (500, "请检查参数"))
        # A reservation without a person count gives named clocks.
        status, body = self.billing()
        self.assertEqual(status, 200, body)
        self.assertEqual(s.sql("SELECT F_WORKERID, F_HEADSHIPID, F_ISNAMED FROM T_CONSUMEWORKER"),
                         [("0101-W003", "02", 1)])


if __name__ == "__main__":
    unittest.main()
