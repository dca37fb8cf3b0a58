"""Technician changes of a bill item, a technician's unfinished clocks, the prior queue and the
next-technician board, on the real binary against the demo shop, with a fake voice server on
loopback and a real MQTT subscriber watching the change notices."""
import base64
import sqlite3
import time
import unittest

from catalogue_voice_test import DEMO_SQL, SYSTEM_INI, FakeVoiceServer, element
from harness import Server, wait_for
from notices import Subscriber

MISMATCH = "职务不匹配，更新失败"

SEED = """
UPDATE T_GOODSDEDUCTDETAIL SET F_MONEYFACTOR = 100, F_NAMEDEDUCT = 30, F_NAMEDEDUCTTYPE = '元',
  F_ADDDEDUCT = 35, F_ADDDEDUCTTYPE = '元', F_SelDeduct = 20, F_SelDeductType = '元' WHERE F_AUTOID = 1;
INSERT INTO T_SOUNDSETUP (F_AUTOID, F_TYPE, F_SOUNDS, F_SHOPID, F_TIME, F_PALYTYPE, F_REMARK) VALUES
  (10, '报钟', '1', '0101', 1, 1, ''), (11, '退技师', '1', '0101', 1, 1, '');
INSERT OR REPLACE INTO T_AUTOID (F_ID, F_TYPE, F_VALUE, F_FORMAT, F_REMARK, F_SHOPID) VALUES
  ('T_CONSUMEWORKER', 2, 0, '%.8d', '', '0101');
"""


def bill_sql(clocks=(("K1", "0101-W001", 0),)):
    rows = ["DELETE FROM T_CONSUMEWORKER", "DELETE FROM T_CONSUME", "DELETE FROM T_RECEIVE",
            "DELETE FROM T_UPDATELOG",
            "INSERT INTO T_RECEIVE (F_ID, F_DATETIME, F_SHOPID, F_ROOMID, F_HANDBRANDID, F_VERSION) VALUES "
            "('B1', '2026-03-01 14:00:00', '0101', '0101-R01', '0101-H01', 0)",
            "INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_PRICE, F_AMOUNT, F_ENTERDATETIME) VALUES "
            "('C1', 'B1', '0101-G01', 98, 1, '2026-03-01 14:00:00')"]
    for i, (cid, worker, index) in enumerate(clocks):
        rows.append("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, F_ISNAMED, "
                    "F_ISADDCLOCK, F_SelClock, F_WALKTHROUGHINDEX, F_ISSTOPWALKTHROUGH, F_ENTERDATETIME) VALUES "
                    "('%s', 'C1', 'B1', '01', '%s', 0, 0, 0, %d, 0, '2026-03-01 14:0%d:00')" % (cid, worker, index, i))
    return rows


class ConsumeWorkers(unittest.TestCase):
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
        cls.server = s.start()
        cls.addClassCleanup(s.cleanup)
        s.sql(SEED.split(";")[0])
        for st in SEED.split(";")[1:]:
            if st.strip():
                s.sql(st)
        cls.token = s.login()
        wait_for(lambda: cls.voice.received(), what="the voice client to connect")
        cls.sub = Subscriber(s.mqtt_port, "/vop/#")
        cls.addClassCleanup(cls.sub.close)

    def setUp(self):
        self.seed()

    def seed(self, clocks=(("K1", "0101-W001", 0),)):
        for st in bill_sql(clocks):
            self.server.sql(st)
        self.server.sql("DROP TRIGGER IF EXISTS fail_log")

    # ---- helpers ----

    def change(self, workers, consume="C1"):
        body = {"consumeId": consume, "receiveId": "B1", "userId": "admin", "shopId": "0101",
                "consumeWorkers": workers}
        r = self.server.post("/api/v1/consume-order/modify-consume-worker", body, token=self.token)
        return r.status, r.json()

    def clocks(self):
        return self.server.sql("SELECT F_ID, F_WORKERID, F_HEADSHIPID, F_ISNAMED, F_MONEYFACTOR, F_DEDUCTFACTOR, "
                               "F_DEDUCTTYPE, F_GOODSDEDUCTAUTOID, F_WALKTHROUGHINDEX FROM T_CONSUMEWORKER ORDER BY F_ID")

    def remarks(self):
        return self.server.sql("SELECT F_TABLENAME, F_OPERATION, F_REMARK, F_ROOMID, F_HANDBRANDID, F_PLATFORMTYPE "
                               "FROM T_UPDATELOG ORDER BY rowid")

    def announcements(self, count, before):
        docs = wait_for(lambda: (lambda l: l if len(l) >= count else None)(self.voice.lines()[before:]),
                        what="%d announcements" % count)
        return sorted(base64.b64decode(element(d, "Content")).decode() for d in docs)

    # ---- technician changes ----

    def test_replace_technician_in_place(self):
        self.sub.drain_quiet()
        before = len(self.voice.lines())
        status, body = self.change([{"id": "K1", "workerId": "0101-W002", "headShipId": "01", "isNamed": 1}])
        self.assertEqual((status, body["msg"], body["data"]), (200, "ok", None), body)
        self.assertEqual(self.clocks(), [("K1", "0101-W002", "01", 1, 100.0, 30.0, "元", 1, 0)])
        self.assertEqual(self.server.sql("SELECT F_WORKERDEDUCT FROM T_CONSUME WHERE F_ID = 'C1'"),
                         [("002+足疗技师100%",)])
        self.assertEqual(self.remarks(), [("T_CONSUME", "录单-修改技师", "新安排技师[] 更换技师[001->002] 删除技师[]", "101", "001", "录单台")])
        # The queue update and the room board both refresh their terminals.
        wanted = {"/vop/workerstate", "/vop/roomstate"}
        self.assertEqual(self.sub.wait_topics(wanted) & wanted, wanted)
        texts = self.announcements(1, before)
        self.assertEqual(len(texts), 1)
        self.assertIn("点钟做足底按摩", texts[0])

    def test_announcement_goes_to_the_rest_room_set_up(self):
        self.server.sql("INSERT OR REPLACE INTO T_WORKERROOM (F_ID, F_NAME, F_SHOPID) VALUES ('WR1', '二楼休息室', '0101')")
        self.server.sql("INSERT OR REPLACE INTO T_SOUNDSETUP (F_AUTOID, F_TYPE, F_SOUNDS, F_SHOPID, F_TIME, F_PALYTYPE, "
                        "F_REMARK) VALUES (12, '报钟-二楼休息室', '2', '0101', 1, 1, '')")
        self.server.sql("UPDATE T_WORKER SET F_WORKERROOMID = 'WR1' WHERE F_ARCHIVESID = '0101-W002'")
        try:
            before = len(self.voice.lines())
            status, body = self.change([{"id": "K1", "workerId": "0101-W002", "headShipId": "01"}])
            self.assertEqual(status, 200, body)
            docs = wait_for(lambda: self.voice.lines()[before:] or None, what="the announcement")
            self.assertEqual(element(docs[0], "SoundDevice"), "Speaker2")
            self.assertIn("排钟做足底按摩", base64.b64decode(element(docs[0], "Content")).decode())
        finally:
            self.server.sql("UPDATE T_WORKER SET F_WORKERROOMID = NULL WHERE F_ARCHIVESID = '0101-W002'")

    def test_headship_without_commission_row_is_refused(self):
        cases = [
            ("a new technician", [{"id": "K1", "workerId": "0101-W001", "headShipId": "01"},
                                  {"workerId": "0101-W003", "headShipId": "02"}]),
            ("an existing clock", [{"id": "K1", "workerId": "0101-W001", "headShipId": "02"}]),
        ]
        for name, workers in cases:
            with self.subTest(name):
                self.sub.drain_quiet()
                before = len(self.voice.lines())
                counter = self.server.sql("SELECT F_VALUE FROM T_AUTOID WHERE F_ID = 'T_CONSUMEWORKER'")
                status, body = self.change(workers)
                self.assertEqual((status, body["code"], body["data"]), (500, 500, MISMATCH))
                self.assertEqual(self.clocks(), [("K1", "0101-W001", "01", 0, None, None, None, None, 0)])
                self.assertEqual(self.remarks(), [])
                self.assertEqual(self.server.sql("SELECT F_VALUE FROM T_AUTOID WHERE F_ID = 'T_CONSUMEWORKER'"),
                                 counter, "no key drawn")
                self.assertTrue(self.sub.no_notice(2))
                self.assertEqual(self.voice.lines()[before:], [])

    def test_add_placeholders_and_remove(self):
        self.server.sql("INSERT INTO T_RECEIVE (F_ID, F_SHOPID, F_VERSION) VALUES ('B9', '0101', 0)")
        self.server.sql("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT) VALUES ('C9', 'B9', '0101-G01', 1)")
        self.server.sql("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, "
                        "F_WALKTHROUGHINDEX) VALUES ('K9', 'C9', 'B9', '01', '随意', 300)")
        status, body = self.change([{"id": "K1", "workerId": "0101-W001", "headShipId": "01"},
                                    {"workerId": "女", "headShipId": "01"},
                                    {"workerId": "随意", "headShipId": "01", "isAddClock": 1}])
        self.assertEqual(status, 200, body)
        rows = [r for r in self.clocks() if r[0] != "K9"]
        self.assertEqual([(r[0], r[1], r[8]) for r in rows],
                         [("0101-00000001", "女", 400), ("0101-00000002", "随意", 500), ("K1", "0101-W001", 0)])
        # Placeholders have no technician yet, so no show id.
        self.assertEqual(self.remarks()[0][2], "新安排技师[] 更换技师[] 删除技师[]")
        self.assertEqual(self.server.sql("SELECT F_WORKERDEDUCT FROM T_CONSUME WHERE F_ID = 'C1'"),
                         [("001足疗技师100%|足疗技师100%|足疗技师100%",)])

        # The waiting clocks in their order, each proposed a technician of its sex.
        r = self.server.get("/api/v1/prior-queue-data/0101", token=self.token).json()
        self.assertEqual(r["msg"], "ok")
        data = [x for x in r["data"] if x["ReceiveID"] == "B1"]
        self.assertEqual([(x["consumeWorkerId"], x["planWorkerID"], x["walkthroughIndex"]) for x in data],
                         [("0101-00000001", "女", 400), ("0101-00000002", "随意", 500)])
        self.assertEqual(list(data[0].keys()),
                         ["consumeWorkerId", "handbrandId", "handbrandShowId", "roomId", "roomShowId", "goodsID",
                          "goodsName", "headshipID", "headshipName", "enterDateTime", "planWorkerID", "priorWorkerId",
                          "priorWorkerShowId", "priorWorkerSex", "priorCostMinute", "walkthroughIndex",
                          "waitingMinute", "isStopWalkthrough", "consumeId", "isNamed", "isAddClock", "isSelClock",
                          "GoodsStartTimes", "ReceiveID", "IsWorking", "IsPlanWorker"])
        self.assertEqual((data[0]["roomShowId"], data[0]["handbrandShowId"], data[0]["goodsName"]),
                         ("101", "001", "足底按摩"))
        self.assertEqual(data[0]["priorWorkerSex"], "女")

        # Removing the technician and one placeholder: cancellation and report announced.
        self.sub.drain_quiet()
        before = len(self.voice.lines())
        status, body = self.change([{"id": "0101-00000001", "workerId": "0101-W002", "headShipId": "01"}])
        self.assertEqual(status, 200, body)
        self.assertEqual([(r[0], r[1], r[8]) for r in self.clocks() if r[0] != "K9"],
                         [("0101-00000001", "0101-W002", 0)])
        self.assertEqual(self.remarks()[1][2], "新安排技师[] 更换技师[->002] 删除技师[001张丽]")
        self.assertEqual(self.server.sql("SELECT F_WORKERID, F_REMARK FROM T_WORKERQUEUESTATISTICS "
                                         "WHERE F_CONSUMEWORKERID = '0101-00000001'"), [("0101-W002", "->002")])
        self.assertFalse(self.sub.no_notice(20))
        texts = self.announcements(3, before)
        self.assertEqual(sum("项目已取消" in t for t in texts), 2, texts)
        self.assertEqual(sum("排钟做足底按摩" in t for t in texts), 1, texts)

    def test_concurrent_changes_never_share_a_walkthrough_index(self):
        import threading
        items = ["C%d" % i for i in range(2, 10)]
        for c in items:
            self.server.sql("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT) "
                            "VALUES (?, 'B1', '0101-G01', 1)", (c,))
        results = []
        threads = [threading.Thread(target=lambda c=c: results.append(
            self.change([{"workerId": "随意", "headShipId": "01"}], consume=c)[0])) for c in items]
        for t in threads:
            t.start()
        for t in threads:
            t.join(120)
        self.assertEqual(results, [200] * len(items))
        indices = [r[0] for r in self.server.sql(
            "SELECT F_WALKTHROUGHINDEX FROM T_CONSUMEWORKER WHERE F_WORKERID = '随意' ORDER BY 1")]
        self.assertEqual(indices, list(range(100, 900, 100)))

    def test_removed_technician_takes_the_turn_along(self):
        self.server.sql("INSERT INTO T_HEADSHIPMIXED (F_GOODSID, F_SHOPID, F_CASCADEHEADSHIP) VALUES "
                        "('0101-G01', '0101', '01,02')")
        self.addCleanup(self.server.sql, "DELETE FROM T_HEADSHIPMIXED")
        turns = "SELECT F_CONSUMEWORKERID, COUNT(*) FROM (SELECT F_CONSUMEWORKERID FROM T_WORKERQUEUESTATISTICS " \
                "UNION ALL SELECT F_CONSUMEWORKERID FROM T_VIRTUALSTATISTICS) GROUP BY 1 ORDER BY 1"
        keep_both = [{"id": "K1", "workerId": "0101-W001", "headShipId": "01"},
                     {"id": "K2", "workerId": "0101-W002", "headShipId": "01"}]
        cases = [
            ("one of two removed", keep_both[1:], [("K2", 2)]),
            ("every technician removed", [], []),
        ]
        for name, wanted, turns_after in cases:
            with self.subTest(name):
                self.seed((("K1", "0101-W001", 0), ("K2", "0101-W002", 0)))
                for table in ("T_WORKERQUEUESTATISTICS", "T_VIRTUALSTATISTICS"):
                    self.server.sql("DELETE FROM " + table)
                # Both clocks count: a turn in 足疗技师 and one in the mixed headship.
                status, body = self.change(keep_both)
                self.assertEqual(status, 200, body)
                self.assertEqual(self.server.sql(turns), [("K1", 2), ("K2", 2)])
                status, body = self.change(wanted)
                self.assertEqual(status, 200, body)
                self.assertEqual(self.server.sql(turns), turns_after)

    def test_removing_every_technician(self):
        before = len(self.voice.lines())
        status, body = self.change([])
        self.assertEqual(status, 200, body)
        self.assertEqual(self.clocks(), [])
        self.assertEqual(self.remarks()[0][2], "新安排技师[] 更换技师[] 删除技师[001张丽]")
        self.assertIn("项目已取消", self.announcements(1, before)[0])

    def test_failed_write_sends_no_notice_and_no_announcement(self):
        self.server.sql("CREATE TRIGGER fail_log BEFORE INSERT ON T_UPDATELOG BEGIN "
                        "SELECT RAISE(ABORT, 'log refused'); END")
        self.sub.drain_quiet()
        before = len(self.voice.lines())
        status, body = self.change([{"id": "K1", "workerId": "0101-W002", "headShipId": "01"},
                                    {"workerId": "女", "headShipId": "01"}])
        self.assertEqual((status, body["code"], body["msg"]), (500, 500, "fail"), body)
        self.assertEqual(self.clocks(), [("K1", "0101-W001", "01", 0, None, None, None, None, 0)])
        self.assertEqual(self.server.sql("SELECT F_WORKERDEDUCT FROM T_CONSUME"), [(None,)])
        self.assertTrue(self.sub.no_notice(3))
        time.sleep(1)  # an announcement would have been started at once; give it a moment to show
        self.assertEqual(self.voice.lines()[before:], [])

    def test_unreadable_body(self):
        r = self.server.post("/api/v1/consume-order/modify-consume-worker", "{", token=self.token)
        self.assertEqual((r.status, r.json()["msg"], r.json()["data"]), (500, "fail", "请检查参数"))

    # ---- look-ups ----

    def test_not_end_worker(self):
        r = self.server.get("/api/v1/not-end-worker/0101-W001", token=self.token).json()
        self.assertEqual(r["msg"], "ok")
        self.assertEqual(len(r["data"]), 1)
        row = r["data"][0]
        self.assertEqual(list(row.keys()),
                         ["id", "consumeId", "receiveId", "isNamed", "isAddClock", "isSelClock", "headshipType",
                          "headshipID", "headshipName", "workerId", "workerShowId", "outDatetime", "backDatetime",
                          "enterDatetime", "startDatetime", "endDatetime", "isSmallGoods", "headshipTrait",
                          "goodsFallTime", "goodsID", "goodsName", "roomId", "roomShowId", "handbrandId",
                          "handbrandShowId", "goodsStartTimes", "isStopWalkthrough", "walkthroughIndex"])
        self.assertEqual((row["id"], row["workerShowId"], row["enterDatetime"], row["startDatetime"], row["roomShowId"]),
                         ("K1", "001", "2026-03-01 14:00:00", "", "101"))
        self.server.sql("UPDATE T_CONSUME SET F_ENDDATETIME = '2026-03-01 15:00:00'")
        self.assertEqual(self.server.get("/api/v1/not-end-worker/0101-W001", token=self.token).json()["data"], [])

    def test_next_tech_list_and_destine_list(self):
        # Only this shop's exclusions count: another shop's row for 001 is not this shop's.
        self.server.sql("INSERT INTO T_WORKERSKILL (F_ID, F_WorkerID, F_HEADSHIPID, F_unGoodsID, F_SHOPID) VALUES "
                        "('SK1', '0101-W002', '01', '0101-G01', '0101'), ('SK2', '0101-W001', '01', '0101-G01', '0202')")
        try:
            r = self.server.get("/api/v1/next-tech/list/0101/0101-G01", token=self.token).json()
            self.assertEqual([x["workerId"] for x in r["data"]], ["0101-W001"])
            r = self.server.get("/api/v1/next-tech/list/0101/0101-G02", token=self.token).json()
            self.assertEqual(sorted(x["workerId"] for x in r["data"]), ["0101-W003", "0101-W004"])
        finally:
            self.server.sql("DELETE FROM T_WORKERSKILL")
        r = self.server.get("/api/v1/worker-destine/list/0101/0101-W001", token=self.token).json()
        self.assertEqual((r["msg"], r["data"]), ("ok", []))

    # ---- the prior queue ----

    def operate(self, clock, op, user="admin"):
        r = self.server.post("/api/v1/prior-queue/update", {"consumeWorkerId": clock, "operationType": op,
                                                            "operationValue": "", "userId": user, "shopId": "0101"},
                             token=self.token)
        return r.status, r.json()

    def test_prior_queue_operations(self):
        self.seed((("P1", "女", 100), ("P2", "男", 200), ("P3", "随意", 300)))
        index = lambda: [r[1] for r in self.server.sql(
            "SELECT F_ID, F_WALKTHROUGHINDEX FROM T_CONSUMEWORKER ORDER BY F_ID")]
        self.sub.drain_quiet()
        self.assertEqual(self.operate("P1", 3)[0], 200)
        self.assertEqual(index(), [100, 300, 400])
        self.assertFalse(self.sub.no_notice(20))
        self.assertEqual(self.operate("P3", 1)[0], 200)
        self.assertEqual(index(), [200, 300, 100])
        self.assertEqual(self.operate("P2", 2)[0], 200)  # order P3, P1, P2: the last moves back alone
        self.assertEqual(index(), [300, 500, 200])

        self.assertEqual(self.operate("P1", 4)[0], 200)
        self.assertEqual(self.operate("P1", 4)[1]["data"], "已经处于暂停状态, 不能再进行暂停操作")
        data = self.server.get("/api/v1/prior-queue-data/0101", token=self.token).json()["data"]
        paused = [x for x in data if x["consumeWorkerId"] == "P1"][0]
        self.assertEqual((paused["isStopWalkthrough"], paused["priorWorkerId"]), (1, ""))
        self.assertEqual(self.operate("P1", 5)[0], 200)
        status, body = self.operate("P1", 5)
        self.assertEqual((status, body["msg"], body["data"]), (500, "fail", "已经处于正常状态, 不能再进行取消暂停操作"))
        status, body = self.operate("K404", 1)
        self.assertEqual((status, body["data"]), (500, "请选择正确的预排记录进行操作"))
        status, body = self.operate("P1", 1, user="")
        self.assertEqual((status, body["msg"]), (500, "请求参数错误"))
        # An operation that is not a whole number is refused, not truncated into another one.
        for op in (1.5, True):
            status, body = self.operate("P1", op)
            self.assertEqual((status, body["data"]), (500, "请检查参数"))
        logs = self.server.sql("SELECT F_TABLENAME, F_KEYID, F_OPERATION, F_REMARK, F_ROOMID FROM T_UPDATELOG "
                               "ORDER BY rowid")
        self.assertEqual(logs[0], ("T_PRIORQUEUE", "P1", "预排-前移", "足底按摩->女->2026-03-01 14:00:00", "101"))
        self.assertEqual([l[2] for l in logs], ["预排-前移", "预排-优先", "预排-后移", "预排-暂停", "预排-取消暂停"])

    def test_next_technician_board(self):
        # W001 serves the item (60 minutes left); a waiting clock for a woman and a paused one
        # for a man; the massage technicians are idle.
        self.sub.drain_quiet()
        self.seed((("K1", "0101-W001", 0), ("P1", "女", 100), ("P2", "男", 200)))
        self.server.sql("UPDATE T_CONSUMEWORKER SET F_ISSTOPWALKTHROUGH = 1 WHERE F_ID = 'P2'")
        self.server.sql("UPDATE T_WORKERQUEUE SET F_WORKERSTATE = CASE F_WORKERID WHEN '0101-W001' THEN 2 ELSE 1 END")
        r = self.server.get("/api/v1/worker-next/0101", token=self.token).json()
        self.assertEqual(r["msg"], "ok", r)

        def section(male=0, female=0, any_=0, workers=()):
            return {"maleCount": male, "feMaleCount": female, "anyCount": any_,
                    "workers": [{"workerShowID": w, "remainMinutes": m, "sex": x} for w, m, x in workers]}

        def board(headship, name, pre=None, free=None, work5=None):
            return {"headshipID": headship, "headshipName": name, "preSection": pre or section(),
                    "freeSection": free or section(), "workSection1": section(), "workSection2": section(),
                    "workSection3": section(), "workSection4": section(), "workSection5": work5 or section()}

        expected = [
            # 002 is proposed for the woman's clock and leaves the free section; the paused clock
            # still counts but gets nobody.
            board("01", "足疗技师", pre=section(male=1, female=1, workers=[("002", 0, "女")]),
                  work5=section(female=1, workers=[("001", 60, "女")])),
            board("02", "按摩技师", free=section(male=1, female=1, workers=[("003", 0, "男"), ("004", 0, "女")])),
        ]
        self.assertEqual(len(r["data"]), len(expected))
        for got, want in zip(r["data"], expected):
            self.assertEqual(list(got.keys()), list(want.keys()))
            for key in want:
                self.assertEqual(got[key], want[key], "%s %s" % (want["headshipID"], key))

if __name__ == "__main__":
    unittest.main()
