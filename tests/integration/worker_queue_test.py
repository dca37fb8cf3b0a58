"""The technician queue against the real binary: the read endpoints, state operations with
their refusals and log rows, leave records, state maintenance at set shop times (the binary's
clock set from outside with libfaketime) and the "refresh" notice on /vop/workerstate."""
import os
import unittest

from notices import Subscriber
from harness import Server, wait_for

FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"

WORKERS = [("W1", "001", "张丽"), ("W2", "002", "王芳"), ("W3", "003", "李娜")]


def seed(server, params=(("WorkerQueueType", "0"),)):
    s = server.sql
    s("INSERT INTO T_HEADSHIP (F_ID, F_NAME, F_ISQUEUE, F_TYPE, F_IsOverTimeForEarlyWork) VALUES ('01', '足疗技师', 1, 0, 1)")
    s("INSERT INTO T_SCHEDULE (F_ID, F_NAME, F_TIME, F_TIMEOFF, F_SHOPID) VALUES "
      "('S1', '早班', '1900-01-01 10:00:00', '1900-01-01 22:00:00', '0101')")
    s("INSERT INTO T_SCHEDULE (F_ID, F_NAME, F_TIME, F_TIMEOFF, F_SHOPID) VALUES "
      "('S2', '晚班', '1900-01-01 14:00:00', '1900-01-01 23:59:00', '0101')")
    for i, (archive, show, name) in enumerate(WORKERS, 1):
        s("INSERT INTO T_WORKER (F_ARCHIVESID, F_ID, F_NAME, F_SEX, F_HEADSHIPID, F_STATE, F_SHOPID, F_TELEPHONE) "
          "VALUES (?, ?, ?, '女', '01', '正常', '0101', ?)", (archive, show, name, "1380000000%d" % i))
        s("INSERT INTO T_WORKERQUEUE (F_ID, F_WORKERID, F_HEADSHIPID, F_CURRENTINDEX, F_ORIGINALINDEX, F_TRUNTIMES, "
          "F_WORKERSTATE, F_QUEUESTATE, F_SHOPID, F_ISOVERTIME, F_ISTHEWATCH) VALUES (?, ?, '01', ?, ?, 0, 1, 2, "
          "'0101', 0, 0)", ("0101-00000%d" % i, archive, i, i))
    s("INSERT INTO T_AUTOID (F_ID, F_TYPE, F_VALUE, F_FORMAT, F_REMARK, F_SHOPID) VALUES "
      "('T_WORKERQUEUE', 2, 3, '%.6d', '', '0101')")
    for n, (name, value) in enumerate(params):
        s("INSERT INTO T_WORKERQUEUEPARAMETER (F_KEY, F_ID, F_VALUE, F_SHOPID) VALUES (?, ?, ?, '0101')",
          ("p%d" % n, name, value))


class QueueCase(unittest.TestCase):
    params = (("WorkerQueueType", "0"),)
    env = None

    @classmethod
    def setUpClass(cls):
        cls.server = Server()
        cls.server.add_user()
        cls.server.start(env=cls.env)  # sets up the schema
        seed(cls.server, cls.params)
        cls.token = cls.server.login()
        cls.sub = Subscriber(cls.server.mqtt_port)

    @classmethod
    def tearDownClass(cls):
        cls.sub.close()
        cls.server.cleanup()

    def get(self, path):
        r = self.server.get(path, token=self.token)
        self.assertEqual(r.status, 200, r.body)
        return r.json()

    def post(self, path, body):
        r = self.server.post(path, body, token=self.token)
        if r.status == 200 and r.json()["code"] == 200:
            # Every accepted change starts the queue update; its notice says it is saved, so the
            # next step never races it.
            self.sub.expect_refresh()
        return r.status, r.json()

    def modify(self, op, workers=(), value="", schedule="", headships=(), causation="测试"):
        return self.post("/api/v1/worker_state_modify", {
            "workerIds": list(workers), "headShipIds": list(headships), "scheduleID": schedule,
            "operationType": op, "operationValue": value, "userId": "admin", "shopId": "0101",
            "causation": causation})

    def state(self, worker):
        return self.server.sql("SELECT F_WORKERSTATE FROM T_WORKERQUEUE WHERE F_WORKERID = ?", (worker,))[0][0]

    def set_state(self, worker, state, **cols):
        sets = ", ".join(["F_WORKERSTATE = ?"] + ["%s = ?" % k for k in cols])
        self.server.sql("UPDATE T_WORKERQUEUE SET %s WHERE F_WORKERID = ?" % sets, (state, *cols.values(), worker))

    def logs(self, operation):
        return self.server.sql("SELECT F_WORKERID, F_USERNAME, F_SHOPID, F_CAUSATION, F_REMARK FROM T_WORKERQUEUELOG "
                               "WHERE F_OPERATION = ? ORDER BY F_WORKERID", (operation,))


class ReadEndpoints(QueueCase):
    def test_queue_view_keys_and_values(self):
        data = self.get("/api/v1/worker_statistic/0101")["data"]
        self.assertEqual(len(data), 3)
        self.assertEqual(list(data[0]), [
            "id", "workerID", "workerShowID", "headshipID", "namedClockNum", "turnClockNum", "scheduleID",
            "scheduleName", "workerState", "queueState", "remainMinutes", "originalIndex", "currentIndex", "phone",
            "isDestine", "isWait", "state", "headShipFlag", "isTheWatch", "name", "isOverTime", "sex",
            "lastDateTime"])
        first = data[0]
        self.assertEqual((first["id"], first["workerID"], first["name"], first["phone"]),
                         ("001", "W1", "张丽", "13800000001"))
        self.assertEqual((first["state"], first["isDestine"], first["isWait"], first["lastDateTime"]),
                         (0, False, False, ""))
        self.assertEqual(self.get("/api/v1/worker_statistic/9999")["data"], [])

    def test_lookups(self):
        workers = self.get("/api/v1/worker/all")["data"]
        self.assertEqual([w["archivesId"] for w in workers], ["W1", "W2", "W3"])
        self.assertEqual(list(workers[0]), ["archivesId", "id", "name", "headshipId", "state", "workState", "sex",
                                            "isQueue", "shopId", "cardId", "cardType"])
        self.assertEqual(workers[0]["isQueue"], 1)
        heads = self.get("/api/v1/head-ship/all")["data"]
        self.assertEqual([(h["id"], h["name"]) for h in heads], [("01", "足疗技师")])
        shifts = self.get("/api/v1/shop-schedule/0101")["data"]
        self.assertEqual(sorted(s["id"] for s in shifts), ["S1", "S2"])
        self.assertEqual(self.get("/api/v1/shop-schedule/9999")["data"], [])
        self.assertEqual(self.get("/api/v1/worker-skill/0101/W1")["data"], [])
        self.assertEqual(self.get("/api/v1/worker_leave/record/W1")["data"], [])

    def test_token_required(self):
        self.assertEqual(self.server.get("/api/v1/worker/all").status, 401)


class FixedShopTime(QueueCase):
    """The binary's clock held at a shop time (UTC+8) through libfaketime, so what an operation
    leaves does not depend on the hour the test runs at."""
    start_time = "12:00:00"

    @classmethod
    def setUpClass(cls):
        fd, cls.clock_file = __import__("tempfile").mkstemp(prefix="spa-clock-")
        os.close(fd)
        cls.set_shop_time(cls.start_time)
        cls.env = {"LD_PRELOAD": FAKETIME_LIB, "FAKETIME_TIMESTAMP_FILE": cls.clock_file, "FAKETIME_NO_CACHE": "1",
                   "FAKETIME_DONT_FAKE_MONOTONIC": "1", "TZ": "UTC"}
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        os.unlink(cls.clock_file)

    @classmethod
    def set_shop_time(cls, hms):
        h, rest = hms.split(":", 1)
        utc = (int(h) - 8) % 24
        with open(cls.clock_file, "w") as f:
            f.write("2024-05-01 %02d:%s\n" % (utc, rest))


class StateOperations(FixedShopTime):
    start_time = "15:00:00"  # inside both shifts, whichever a test leaves a technician on

    def setUp(self):
        for w, _, _ in WORKERS:
            self.set_state(w, 1, F_ISTHEWATCH=0, F_QUEUESTATE=2, F_SCHEDULEID=None)
        self.server.sql("DELETE FROM T_WORKERQUEUELOG")
        self.server.sql("DELETE FROM T_WORKERQUEUESTATISTICS")
        self.sub.drain()

    def test_hang_acts_on_idle_rows_only_and_notifies(self):
        self.set_state("W2", 4)  # stopped
        status, body = self.modify(1, ["W1", "W2"])
        self.assertEqual((status, body["code"]), (200, 200), body)
        self.assertEqual((self.state("W1"), self.state("W2")), (3, 4))
        self.assertEqual(self.logs("挂牌"), [("001", "admin", "0101", "测试", "")])
        status, body = self.modify(1, ["W2"])
        self.assertEqual((status, body["code"], body["data"]), (500, 500, "技师不处于空闲状态，不允许进行此操作"))
        status, body = self.modify(2, ["W1"])
        self.assertEqual(body["code"], 200)
        self.assertEqual(self.state("W1"), 1)

    def test_stop_refusals_and_cancel(self):
        self.set_state("W1", 2)
        self.assertEqual(self.modify(3, ["W1"])[1]["data"], "技师已处于上钟状态，不允许进行此操作")
        self.set_state("W1", 4)
        self.assertEqual(self.modify(3, ["W1"])[1]["data"], "技师已处于停牌状态，不允许进行此操作")
        self.assertEqual(self.modify(4, ["W1"])[1]["code"], 200)
        self.assertEqual(self.state("W1"), 1)
        self.assertEqual(self.modify(4, ["W1"])[1]["data"], "技师不处于停牌状态，不允许进行此操作")

    def test_watch_and_priority(self):
        self.assertEqual(self.modify(5, ["W1", "W2"])[1]["code"], 200)
        self.assertEqual(self.server.sql("SELECT COUNT(*) FROM T_WORKERQUEUE WHERE F_ISTHEWATCH = 1")[0][0], 2)
        self.assertEqual(self.modify(5, ["W1", "W2"])[1]["data"], "无技师可以进行值班操作，不允许进行此操作")
        self.assertEqual(self.modify(6, ["W1"])[1]["code"], 200)
        self.set_state("W3", 3)
        self.assertEqual(self.modify(14, ["W3"])[1]["data"], "技师不处于空闲状态，不允许进行此操作")
        self.assertEqual(self.modify(14, ["W1"])[1]["code"], 200)
        self.assertEqual(self.server.sql("SELECT F_QUEUESTATE FROM T_WORKERQUEUE WHERE F_WORKERID = 'W1'")[0][0], 1)
        self.assertEqual(len(self.logs("优钟")), 1)

    def test_turn_rows(self):
        for bad in ("0", "x", ""):
            self.assertEqual(self.modify(12, ["W1"], value=bad)[1]["data"], "请输入正确的轮数再操作")
        self.assertEqual(self.modify(13, ["W1", "W2"], value="2")[1]["code"], 200)
        self.assertEqual(self.modify(12, ["W3"], value="1")[1]["code"], 200)
        rows = self.server.sql("SELECT F_WORKERID, F_TYPE, F_TYPE_REPORT, F_TURNTIME, F_QUEUESTATE "
                               "FROM T_WORKERQUEUESTATISTICS ORDER BY F_WORKERID")
        self.assertEqual(rows, [("W1", "罚钟", "罚钟", 2, 0), ("W2", "罚钟", "罚钟", 2, 0), ("W3", "奖钟", "奖钟", -1, 0)])
        self.assertEqual(self.modify(11, ["W3"])[1]["data"], "无技师需清零操作，不允许进行此操作")

    def test_first_named_technician_decides(self):
        """The first technician the request names decides a refusal, and a refusal changes nothing;
        otherwise only the named rows in the required state change. W2 serves a running clock
        throughout, so the queue update keeps it serving."""
        s = self.server.sql
        s("INSERT OR IGNORE INTO T_GOODS (F_ID, F_NAME, F_STARTTIMES, F_ISSMALL) VALUES ('G1', '足疗', 60, 0)")
        s("INSERT INTO T_RECEIVE (F_ID, F_SHOPID) VALUES ('R9', '0101')")
        s("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT, F_STARTDATETIME, F_ENTERDATETIME) VALUES "
          "('C9', 'R9', 'G1', 1, '2024-05-01 14:30:00', '2024-05-01 14:30:00')")
        s("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, F_ISNAMED, "
          "F_ISADDCLOCK) VALUES ('K9', 'C9', 'R9', '01', 'W2', 0, 0)")
        for table, key in (("T_CONSUMEWORKER", "K9"), ("T_CONSUME", "C9"), ("T_RECEIVE", "R9")):
            self.addCleanup(s, "DELETE FROM %s WHERE F_ID = ?" % table, (key,))
        not_idle = "技师不处于空闲状态，不允许进行此操作"
        serving = "技师已处于上钟状态，不允许进行此操作"
        cases = [
            # name, operation, states of W1 and W3 before, workers named, refusal, states of W1, W2, W3 after
            ("hang: the first idle, the serving and the stopped stay", 1, (1, 4), ["W1", "W2", "W3"], None, (3, 2, 4)),
            ("hang: the first stopped refuses for all", 1, (1, 4), ["W3", "W1"], not_idle, (1, 2, 4)),
            ("hang: the first serving refuses for all", 1, (1, 1), ["W2", "W1", "W3"], not_idle, (1, 2, 1)),
            ("unhang: the first hung, the idle stays", 2, (3, 1), ["W1", "W2", "W3"], None, (1, 2, 1)),
            ("unhang: the first idle refuses for all", 2, (3, 1), ["W3", "W1"], "技师不处于挂牌状态，不允许进行此操作",
             (3, 2, 1)),
            ("stop: the first serving refuses for all", 3, (1, 1), ["W2", "W1"], serving, (1, 2, 1)),
            ("stop: the first stopped refuses for all", 3, (1, 4), ["W3", "W1"], "技师已处于停牌状态，不允许进行此操作",
             (1, 2, 4)),
            ("stop: the first idle, the serving stays", 3, (1, 3), ["W1", "W2", "W3"], None, (4, 2, 4)),
            ("unstop: the first stopped, the others stay", 4, (4, 3), ["W1", "W2", "W3"], None, (1, 2, 3)),
            ("unstop: the first idle refuses for all", 4, (4, 1), ["W3", "W1"], "技师不处于停牌状态，不允许进行此操作",
             (4, 2, 1)),
            ("leave ended: the serving technician is never made idle", 18, (4, 3), ["W1", "W2", "W3"], None, (1, 2, 1)),
            ("leave ended: the first serving refuses for all", 18, (4, 3), ["W2", "W1"], serving, (4, 2, 3)),
        ]
        for name, op, (w1, w3), named, refusal, after in cases:
            with self.subTest(name):
                self.set_state("W1", w1)
                self.set_state("W2", 2)
                self.set_state("W3", w3)
                status, body = self.modify(op, named)
                if refusal:
                    self.assertEqual((status, body["code"], body["data"]), (500, 500, refusal))
                else:
                    self.assertEqual((status, body["code"]), (200, 200), body)
                self.assertEqual((self.state("W1"), self.state("W2"), self.state("W3")), after)
        # Priority: the first idle technician's request gives only the idle ones priority.
        queue_states = lambda: s("SELECT F_QUEUESTATE FROM T_WORKERQUEUE ORDER BY F_WORKERID")
        for name, named, refusal, after in [
                ("priority: the first hung refuses for all", ["W3", "W1"], not_idle, [(2,), (2,), (2,)]),
                ("priority: the first idle, the serving and the hung stay", ["W1", "W2", "W3"], None,
                 [(1,), (2,), (2,)])]:
            with self.subTest(name):
                self.set_state("W1", 1, F_QUEUESTATE=2)
                self.set_state("W2", 2, F_QUEUESTATE=2)
                self.set_state("W3", 3, F_QUEUESTATE=2)
                status, body = self.modify(14, named)
                self.assertEqual(body["data"] if refusal else body["code"], refusal or 200, body)
                self.assertEqual(queue_states(), after)

    def test_shift_change_by_schedule_and_hang_by_shift(self):
        self.assertEqual(self.modify(19, ["W1", "W2"], schedule="S9")[1]["data"], "请选择正确的班次，再进行此操作")
        self.assertEqual(self.modify(19, ["W1", "W2"], schedule="S2")[1]["code"], 200)
        rows = self.server.sql("SELECT F_WORKERID, F_SCHEDULEID FROM T_WORKERQUEUE ORDER BY F_WORKERID")
        self.assertEqual(rows, [("W1", "S2"), ("W2", "S2"), ("W3", None)])
        self.assertEqual([r[4] for r in self.logs("修改班次")], ["修改班次:[晚班]"] * 2)
        self.set_state("W2", 4)
        self.assertEqual(self.modify(7, schedule="S2")[1]["code"], 200)
        self.assertEqual((self.state("W1"), self.state("W2"), self.state("W3")), (3, 4, 1))

    def test_bad_and_invalid_bodies(self):
        r = self.server.post("/api/v1/worker_state_modify", "{not json", token=self.token)
        self.assertEqual((r.status, r.json()["code"], r.json()["data"]), (500, 500, "请检查参数"))
        # Invalid bodies: the envelope's code is the status, the message that of code 400.
        status, body = self.post("/api/v1/worker_state_modify", {"operationType": 1, "shopId": "0101"})
        self.assertEqual((status, body["code"], body["msg"]), (500, 500, "请求参数错误"))
        status, body = self.post("/api/v1/worker_state_modify",
                                 {"operationType": 1, "userId": "u" * 51, "shopId": "0101"})
        self.assertEqual((status, body["msg"]), (500, "请求参数错误"))


class Leaves(QueueCase):
    def leave(self, **kw):
        body = {"workerId": "W3", "beginTime": "2000-01-01 00:00:00", "endTime": "2000-01-02 00:00:00",
                "dayCount": 1, "userId": "admin", "shopId": "0101", "reason": "病假", "isLeave": 1, "isStop": 1}
        body.update(kw)
        return self.post("/api/v1/worker-leave/set", body)

    def test_lifecycle(self):
        self.set_state("W3", 1)
        status, body = self.leave()
        self.assertEqual((status, body["code"]), (200, 200), body)
        self.assertEqual(self.state("W3"), 4)
        records = self.get("/api/v1/worker_leave/record/W3")["data"]
        self.assertEqual(len(records), 1)
        auto_id = records[0]["autoId"]
        self.assertGreater(auto_id, 0)
        self.assertEqual(self.server.sql("SELECT F_STATE FROM T_LEAVE WHERE F_AUTOID = ?", (auto_id,)), [("请假",)])
        # Overlaps, including a leave inside another one, are refused.
        for begin, end in (("2000-01-01 06:00:00", "2000-01-01 08:00:00"),
                           ("1999-12-31 00:00:00", "2000-01-01 01:00:00")):
            status, body = self.leave(beginTime=begin, endTime=end)
            self.assertEqual(body["data"], "该职员已在这段时间内已请过假, 请重新选择请假时间")
        status, body = self.leave(workerId="")
        self.assertEqual(body["data"], "请假员工不能为空")
        status, body = self.post("/api/v1/worker-leave/end", {"autoId": auto_id, "userId": "admin", "shopId": "0101"})
        self.assertEqual(body["code"], 200, body)
        self.assertEqual(self.state("W3"), 1)
        status, body = self.post("/api/v1/worker-leave/end", {"autoId": auto_id, "userId": "admin", "shopId": "0101"})
        self.assertEqual(body["data"], "该请假单已销假")
        self.assertEqual(len(self.logs("请假停牌")), 1)
        self.assertEqual(len(self.logs("销假待钟")), 1)

    def test_future_leave_keeps_the_state_and_autoid_zero_creates(self):
        self.set_state("W2", 1)
        status, body = self.leave(workerId="W2", autoId=0, beginTime="2999-01-01 00:00:00",
                                  endTime="2999-01-02 00:00:00", isStop=0)
        self.assertEqual(body["code"], 200, body)
        self.assertEqual(self.state("W2"), 1)
        rows = self.server.sql("SELECT F_AUTOID, F_STATE FROM T_LEAVE WHERE F_WORKERID = 'W2'")
        self.assertEqual(len(rows), 1)
        self.assertNotEqual(rows[0][0], 0)
        self.assertEqual(rows[0][1], "暂停")


class ManualAdjustment(QueueCase):
    def adjust(self, op, workers=(), **kw):
        body = {"workers": [{"workerId": w, "headShipId": h, "index": i} for w, h, i in workers],
                "operationType": op, "userId": "admin", "shopId": "0101"}
        body.update(kw)
        return self.post("/api/v1/worker_queue_adjustment_update", body)

    def rows(self):
        return self.server.sql("SELECT F_WORKERID, F_HEADSHIPID, F_ORIGINALINDEX FROM T_WORKERQUEUE "
                               "ORDER BY F_WORKERID, F_HEADSHIPID")

    def test_membership_positions_and_arrangement(self):
        self.server.sql("INSERT OR IGNORE INTO T_WORKER (F_ARCHIVESID, F_ID, F_NAME, F_SEX, F_HEADSHIPID, F_STATE, "
                        "F_SHOPID) VALUES ('W4', '004', '赵敏', '女', '01', '正常', '0101')")
        # W4 joins headship 01 with the last technician's base position (W3's, who leaves).
        status, body = self.adjust(1, [("W1", "01", 0), ("W2", "01", 0), ("W4", "01", 0)])
        self.assertEqual((status, body["code"]), (200, 200), body)
        self.assertEqual(self.rows(), [("W1", "01", 1), ("W2", "01", 2), ("W4", "01", 3)])
        new_id = self.server.sql("SELECT F_ID FROM T_WORKERQUEUE WHERE F_WORKERID = 'W4'")[0][0]
        self.assertEqual(new_id, "0101-000004")
        snapshot = self.server.sql("SELECT F_STARTFILE, F_ENDFILE FROM T_WORKERQUEUECHANGEFILE ORDER BY F_DATETIME DESC, "
                                   "F_ID DESC")[0]
        self.assertNotIn('"W4"', snapshot[0])
        self.assertIn('"W4"', snapshot[1])
        # Positions by hand set the base order of the fixed queue.
        status, body = self.adjust(2, [("W4", "01", 1), ("W1", "01", 3)])
        self.assertEqual(body["code"], 200, body)
        self.assertEqual(self.rows(), [("W1", "01", 3), ("W2", "01", 2), ("W4", "01", 1)])
        # The arrangement with zeroing and clearing moves every statistics row to history.
        self.assertEqual(self.modify(13, ["W1"], value="1")[1]["code"], 200)
        status, body = self.adjust(3, isHeadShipToZero=True, headShipIds=["01"], isClearAllRecord=True)
        self.assertEqual(body["code"], 200, body)
        self.assertEqual(self.server.sql("SELECT COUNT(*) FROM T_WORKERQUEUESTATISTICS")[0][0], 0)
        self.assertGreaterEqual(self.server.sql("SELECT COUNT(*) FROM T_WORKERQUEUESTATISTICS_H")[0][0], 1)
        # An empty list drops every row of the shop.
        status, body = self.adjust(1, [])
        self.assertEqual(body["code"], 200, body)
        self.assertEqual(self.rows(), [])

    def test_bad_bodies(self):
        r = self.server.post("/api/v1/worker_queue_adjustment_update", "[", token=self.token)
        self.assertEqual((r.status, r.json()["data"]), (500, "请检查参数"))
        status, body = self.post("/api/v1/worker_queue_adjustment_update", {"operationType": 1, "userId": "admin"})
        self.assertEqual((status, body["msg"]), (500, "请求参数错误"))


class Concurrency(QueueCase):
    """State operations and updates fired together from several connections."""

    def test_operations_survive_overlapping_updates_and_one_skip_per_turn(self):
        import concurrent.futures
        s = self.server.sql
        # W1 stopped at the head; W2 starts a clock and passes over W1: one skipped turn.
        s("UPDATE T_WORKERQUEUE SET F_WORKERSTATE = 4 WHERE F_WORKERID = 'W1'")
        s("INSERT INTO T_GOODS (F_ID, F_NAME, F_STARTTIMES, F_ISSMALL) VALUES ('G1', '足疗', 60, 0)")
        s("INSERT INTO T_RECEIVE (F_ID, F_SHOPID) VALUES ('R1', '0101')")
        s("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT, F_STARTDATETIME, F_ENTERDATETIME) VALUES "
          "('C1', 'R1', 'G1', 1, '2024-05-01 10:00:00', '2024-05-01 10:00:00')")
        s("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, F_ISNAMED, "
          "F_ISADDCLOCK) VALUES ('K1', 'C1', 'R1', '01', 'W2', 0, 0)")

        def fire(i):
            w = ("W1", "W3")[i % 2]
            body = {"workerIds": [w], "headShipIds": [], "scheduleID": "", "operationType": (13, 99, 12, 99)[i % 4],
                    "operationValue": "1", "userId": "admin", "shopId": "0101", "causation": "并发%d" % i}
            r = self.server.post("/api/v1/worker_state_modify", body, token=self.token)
            return r.status, r.json()["code"]

        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            results = list(pool.map(fire, range(40)))
        self.assertEqual(results, [(200, 200)] * 40)
        # Every penalty is stored, every operation logged, once.
        self.assertEqual(s("SELECT F_WORKERID, COUNT(*) FROM T_WORKERQUEUESTATISTICS WHERE F_TYPE = '罚钟' "
                           "GROUP BY F_WORKERID"), [("W1", 10)])
        self.assertEqual(s("SELECT COUNT(*) FROM T_WORKERQUEUELOG")[0][0], 40)
        wait_for(lambda: s("SELECT F_WORKERSTATE FROM T_WORKERQUEUE WHERE F_WORKERID = 'W2'") == [(2,)],
                 what="W2 on the clock")
        self.sub.drain()
        self.assertEqual(self.modify(99, ["W3"])[1]["code"], 200)  # one more update after all the others
        self.assertEqual(s("SELECT F_WORKERID FROM T_WORKERQUEUESTATISTICS WHERE F_TYPE = '跳钟'"), [("W1",)])
        self.assertEqual(s("SELECT F_WORKERSTATE FROM T_WORKERQUEUE WHERE F_WORKERID = 'W1'"), [(4,)])


class StateMaintenance(FixedShopTime):
    """Shift 10:00-22:00, OverTimeMinute 30, DelayOffDutyMinute 10; the shop clock is UTC+8."""
    params = (("WorkerQueueType", "0"), ("OverTimeMinute", "30"), ("DelayOffDutyMinute", "10"),
              ("MinitesByApproachingTheOffDutyTime", "0"), ("OverTimeType", "0"))
    start_time = "09:40:00"

    def update_at(self, hms):
        self.set_shop_time(hms)
        self.sub.drain()
        # An operation that changes nothing starts the queue update.
        self.assertEqual(self.modify(99, ["W3"])[1]["code"], 200)

    def test_shift_windows(self):
        if not os.path.exists(FAKETIME_LIB):
            self.skipTest("libfaketime is missing")
        self.server.sql("UPDATE T_WORKERQUEUE SET F_SCHEDULEID = 'S1', F_STARTTIME = '1900-01-01 10:00:00', "
                        "F_ENDTIME = '1900-01-01 22:00:00', F_WORKERSTATE = 5 WHERE F_WORKERID IN ('W1', 'W2')")
        self.server.sql("UPDATE T_WORKERQUEUE SET F_ISTHEWATCH = 1 WHERE F_WORKERID = 'W2'")
        self.server.sql("INSERT INTO T_WORKERQUEUEPARAMETER (F_KEY, F_ID, F_VALUE, F_SHOPID) VALUES "
                        "('pw', 'IsUseTheWatch', '1', '0101')")
        self.update_at("09:40:00")
        self.assertEqual((self.state("W1"), self.state("W2")), (1, 1))
        self.update_at("22:15:00")
        self.assertEqual((self.state("W1"), self.state("W2")), (5, 1))
        self.assertEqual(self.server.sql("SELECT F_ISOVERTIME FROM T_WORKERQUEUE WHERE F_WORKERID = 'W1'"), [(1,)])
        self.update_at("22:05:00")
        self.assertEqual(self.state("W1"), 7)
        self.update_at("23:30:00")
        self.assertEqual(self.state("W1"), 7)  # stays near off duty


class DemoShop(unittest.TestCase):
    """The demo shop's data runs a shift: shifts on the queue rows, operations notify."""

    def test_front_desk_on_the_demo_shop(self):
        server = Server()
        self.addCleanup(server.cleanup)
        server.add_user()
        server.start()
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "schema", "sqlite",
                               "demo.sql"), encoding="utf-8") as f:
            import sqlite3
            con = sqlite3.connect(server.db_path, timeout=30)
            con.executescript(f.read())
            con.close()
        token = server.login()
        sub = Subscriber(server.mqtt_port)
        self.addCleanup(sub.close)
        view = server.get("/api/v1/worker_statistic/0101", token=token).json()["data"]
        self.assertEqual(sorted(v["scheduleName"] for v in view), ["早班", "早班", "晚班", "晚班"])
        r = server.post("/api/v1/worker_state_modify", {
            "workerIds": ["0101-W001"], "operationType": 5, "userId": "admin", "shopId": "0101"}, token=token)
        self.assertEqual(r.json()["code"], 200, r.body)
        sub.expect_refresh()
        view = server.get("/api/v1/worker_statistic/0101", token=token).json()["data"]
        self.assertEqual([v["isTheWatch"] for v in view if v["workerID"] == "0101-W001"], [1])


if __name__ == "__main__":
    unittest.main()
