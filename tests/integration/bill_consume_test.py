"""Operations on one bill item (start and end times, return, free and its cancellation,
quantity and goods change) on the real binary against the demo shop, with a fake voice
server on loopback and a real MQTT subscriber watching the change notices."""
import base64
import sqlite3
import time
import unittest

from catalogue_voice_test import DEMO_SQL, SYSTEM_INI, FakeVoiceServer, element
from consume_worker_test import SEED, bill_sql
from harness import Server, wait_for
from notices import Subscriber

PATH = "/api/v1/consume-order/modify-consume"
ADD = "/api/v1/cosume-order/add-bill"
SETTLED = "UPDATE T_RECEIVE SET F_CHECKOUTID = 'X1' WHERE F_ID = 'B1'"
PRESETTLED = "UPDATE T_RECEIVE SET F_PRIORCHECKOUTID = 'P1' WHERE F_ID = 'B1'"
# Another open bill on B1's hand brand, given out again after B1 was settled.
STARTED = "UPDATE T_CONSUME SET F_STARTDATETIME = '2026-03-01 14:01:00' WHERE F_ID = 'C1'"
HAND_BRAND_AGAIN = ("INSERT INTO T_RECEIVE (F_ID, F_DATETIME, F_SHOPID, F_HANDBRANDID, F_VERSION) VALUES "
                    "('B9', '2026-03-01 16:00:00', '0101', '0101-H01', 0)")
# Clock K1 as the terminal loaded it.
K1 = {"id": "K1", "consumeId": "C1", "receiveId": "B1", "headShipId": "01", "workerId": "0101-W001",
      "workerShowId": "001", "isNamed": 0, "isAddClock": 0, "isSelClock": 0}


def opening(consume=None, **fields):
    """The opening call on bill B1 that leaves the bill's own columns as they are, changing item C1."""
    body = {"id": "B1", "roomId": "0101-R01", "handbrandId": "0101-H01", "userId": "admin", "shopId": "0101",
            "IsDontModifyReceive": True, "modifyConsumes": [dict({"id": "C1", "consumeWorkers": [K1]}, **(consume or {}))]}
    body.update(fields)
    return body
NOTICE_TOPICS = {"/vop/workerstate", "/vop/roomstate"}

# The item C1 of bill B1 (room 101, hand brand 001): 足底按摩 at 98, quantity 1, technician 001
# (张丽, 足疗技师) on clock K1.
ITEM = "SELECT F_GOODSID, F_AMOUNT, F_PRICE, F_OLDPRICE, F_OLDSUM, F_RECEIVABLESUM, F_GATHERINGSUM, F_ISPRESENT, " \
       "F_REBATE, F_BACKCONSUMEID, F_STARTDATETIME, F_WORKERDEDUCT FROM T_CONSUME WHERE F_ID = 'C1'"
BEFORE = ("0101-G01", 1.0, 98.0, 98.0, 98.0, 98.0, 98.0, 0, 100.0, None, None, None)


def item(**changes):
    keys = ["goods", "amount", "price", "old_price", "old_sum", "receivable", "gathering", "present", "rebate",
            "back", "start", "deduct"]
    row = list(BEFORE)
    for k, v in changes.items():
        row[keys.index(k)] = v
    return tuple(row)


# (name, extra seed SQL, body fields, item after, clocks after (id, worker, headship),
#  change-log (operation, remark), statistics written, "退技师" announcements)
CASES = [
    ("start time", [], {"operationType": 0, "operationValue": "2026-03-01 14:05:00"},
     item(start="2026-03-01 14:05:00"), [("K1", "0101-W001", "01")],
     ("录单-起钟", "->2026-03-01 14:05:00"), True, 0),
    ("start time again", ["UPDATE T_CONSUME SET F_STARTDATETIME = '2026-03-01 14:01:00'"],
     {"operationType": 0, "operationValue": "2026-03-01 14:05:00"},
     item(start="2026-03-01 14:05:00"), [("K1", "0101-W001", "01")],
     ("录单-起钟", "2026-03-01 14:01:00->2026-03-01 14:05:00"), True, 0),
    ("end time", ["UPDATE T_CONSUME SET F_STARTDATETIME = '2026-03-01 14:01:00'"],
     {"operationType": 1, "operationValue": "2026-03-01 15:01:00"},
     item(start="2026-03-01 14:01:00"), [("K1", "0101-W001", "01")],
     ("录单-下钟", "->2026-03-01 15:01:00"), True, 0),
    ("return", [], {"operationType": 2},
     item(amount=0.0, receivable=0.0, gathering=0.0, back="C1"), [("K1", "0101-W001", "01")],
     ("录单-退消费", "退消费"), False, 1),
    ("free", [], {"operationType": 3}, item(present=1, rebate=0.0), [("K1", "0101-W001", "01")],
     ("录单-赠送", "项目折扣变为0"), False, 0),
    ("cancel free", ["UPDATE T_CONSUME SET F_ISPRESENT = 1, F_REBATE = 0"], {"operationType": 4},
     item(), [("K1", "0101-W001", "01")], ("录单-取消赠送", "项目折扣变为100"), False, 0),
    ("quantity", ["UPDATE T_CONSUME SET F_PRICE = 50, F_OLDPRICE = 60"],
     {"operationType": 6, "operationValue": "3"},
     item(amount=3.0, price=50.0, old_price=60.0, old_sum=180.0, receivable=150.0, gathering=150.0),
     [("K1", "0101-W001", "01")], ("录单-改数量", "1E+00->3"), False, 0),
    ("goods change, technician moved to a headship of the same type", [],
     {"operationType": 5, "operationValue": "0101-G02", "extendOperationType": 0,
      "extendOperationValue": "2026-03-01 14:10:00"},
     item(goods="0101-G02", price=128.5, old_price=128.5, old_sum=128.5, receivable=128.5, gathering=128.5,
          start="2026-03-01 14:10:00", deduct="001按摩技师0%"),
     [("K1", "0101-W001", "02")],
     ("录单-换项目-起钟", "原项目[1]足底按摩->新项目[2]中式推拿->职务不匹配删除技师:"), True, 0),
]


class BillConsume(unittest.TestCase):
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
        for st in SEED.split(";"):
            if st.strip():
                s.sql(st)
        cls.token = s.login()
        wait_for(lambda: cls.voice.received(), what="the voice client to connect")
        cls.sub = Subscriber(s.mqtt_port, "/vop/#")
        cls.addClassCleanup(cls.sub.close)

    def seed(self, extra=()):
        base = ["DELETE FROM T_WORKERQUEUESTATISTICS",
                "UPDATE T_CONSUME SET F_OLDPRICE = 98, F_OLDSUM = 98, F_RECEIVABLESUM = 98, F_GATHERINGSUM = 98, "
                "F_ISPRESENT = 0, F_REBATE = 100 WHERE F_ID = 'C1'"]
        for st in bill_sql() + base + list(extra):
            self.server.sql(st)

    def op(self, **fields):
        body = {"consumeId": "C1", "receiveId": "B1", "userId": "admin", "shopId": "0101", "version": 0}
        body.update(fields)
        r = self.server.post(PATH, body, token=self.token)
        return r.status, r.json()

    def item(self):
        return self.server.sql(ITEM)[0]

    def clocks(self):
        return self.server.sql("SELECT F_ID, F_WORKERID, F_HEADSHIPID FROM T_CONSUMEWORKER ORDER BY F_ID")

    def log(self):
        return self.server.sql("SELECT F_OPERATION, F_REMARK, F_TABLENAME, F_KEYID, F_CONSUMEID, F_RECEIVEID, "
                               "F_ROOMID, F_HANDBRANDID, F_PLATFORMTYPE, F_USERNAME FROM T_UPDATELOG ORDER BY rowid")

    def statistics(self):
        return self.server.sql("SELECT COUNT(*) FROM T_WORKERQUEUESTATISTICS")[0][0]

    def texts(self, lines):
        return [base64.b64decode(element(d, "Content")).decode() for d in lines]

    def test_operations(self):
        for name, extra, fields, after, clocks, (operation, remark), stats, cancelled in CASES:
            with self.subTest(name):
                self.seed(extra)
                self.sub.drain_quiet()
                voice_before = len(self.voice.lines())
                status, body = self.op(**fields)
                self.assertEqual((status, body["msg"], body["data"]), (200, "ok", None), body)
                if after is not None:
                    self.assertEqual(self.item(), after)
                self.assertEqual(self.clocks(), clocks)
                log = self.log()
                self.assertEqual(len(log), 1)
                self.assertEqual(log[0][0], operation)
                if remark is not None:
                    self.assertEqual(log[0][1], remark)
                self.assertEqual(log[0][2:], ("T_CONSUME", "C1", "C1", "B1", "101", "001", "录单台", "admin"))
                self.assertEqual(self.statistics() > 0, stats)
                self.assertEqual(self.sub.wait_topics(NOTICE_TOPICS) & NOTICE_TOPICS, NOTICE_TOPICS)
                if cancelled:
                    lines = wait_for(lambda: self.voice.lines()[voice_before:] or None, what="the announcement")
                    self.assertEqual(len(lines), cancelled)
                    self.assertIn("足底按摩项目已取消", self.texts(lines)[0])
                    self.assertIn("001", self.texts(lines)[0])
                else:
                    time.sleep(0.5)
                    self.assertEqual(self.voice.lines()[voice_before:], [])

    def test_goods_change_removes_a_technician_without_matching_headship(self):
        self.seed(["DELETE FROM T_VIRTUALSTATISTICS"])
        # The started clock counts a turn for 001 (and one in a mixed-queue headship).
        status, body = self.op(operationType=0, operationValue="2026-03-01 14:05:00")
        self.assertEqual(status, 200, body)
        self.server.sql("INSERT INTO T_VIRTUALSTATISTICS (F_ID, F_WORKERID, F_HEADSHIPID, F_TURNTIME, "
                        "F_CONSUMEWORKERID, F_SHOPID, F_TYPE) VALUES ('0101-V1', '0101-W001', '02', 1, 'K1', '0101', "
                        "'混排自动加一轮')")
        turns = "SELECT (SELECT COUNT(*) FROM T_WORKERQUEUESTATISTICS WHERE F_CONSUMEWORKERID = 'K1'), " \
                "(SELECT COUNT(*) FROM T_VIRTUALSTATISTICS WHERE F_CONSUMEWORKERID = 'K1')"
        self.assertEqual(self.server.sql(turns), [(1, 1)])
        self.server.sql("DELETE FROM T_UPDATELOG")
        status, body = self.op(operationType=5, operationValue="0101-G03", extendOperationType=1,
                               extendOperationValue="2026-03-01 15:00:00",
                               version=self.server.sql("SELECT F_VERSION FROM T_RECEIVE WHERE F_ID = 'B1'")[0][0])
        self.assertEqual(status, 200, body)
        # The removed technician's turns went with the clock.
        self.assertEqual(self.clocks(), [])
        self.assertEqual(self.server.sql(turns), [(0, 0)])
        goods, amount, price, _, old_sum, receivable, gathering = self.item()[:7]
        self.assertEqual((goods, amount, old_sum == receivable == gathering == price), ("0101-G03", 1.0, True))
        self.assertEqual(self.item()[11], None)  # no commission text left
        self.assertEqual(self.server.sql("SELECT F_ENDDATETIME FROM T_CONSUME WHERE F_ID = 'C1'"),
                         [("2026-03-01 15:00:00",)])
        operation, remark = self.log()[0][:2]
        self.assertEqual(operation, "录单-换项目-下钟")
        self.assertTrue(remark.startswith("原项目[1]足底按摩->新项目["), remark)
        self.assertTrue(remark.endswith("->职务不匹配删除技师:001张丽"), remark)

    def test_refusals_write_nothing(self):
        settled, presettled = "已结账单不能进行此操作", "预结账单不能进行此操作"
        cases = [
            ("return on a settled bill", ["UPDATE T_RECEIVE SET F_CHECKOUTID = 'X1'"], {"operationType": 2}, settled),
            # (Start and end times are set on any bill: test_times_on_settled_and_pre_settled_bills.)
            ("free on a pre-settled bill", ["UPDATE T_RECEIVE SET F_PRIORCHECKOUTID = 'P1'"], {"operationType": 3},
             presettled),
            ("settled before pre-settled", ["UPDATE T_RECEIVE SET F_CHECKOUTID = 'X1', F_PRIORCHECKOUTID = 'P1'"],
             {"operationType": 6, "operationValue": "2"}, settled),
            # The bill is refused before the request's own values are looked at.
            ("goods change without goods on a settled bill", ["UPDATE T_RECEIVE SET F_CHECKOUTID = 'X1'"],
             {"operationType": 5, "operationValue": ""}, settled),
            ("quantity on a pre-settled bill with bad text", ["UPDATE T_RECEIVE SET F_PRIORCHECKOUTID = 'P1'"],
             {"operationType": 6, "operationValue": "x"}, presettled),
            ("return twice", ["UPDATE T_CONSUME SET F_BACKCONSUMEID = 'C1'"], {"operationType": 2},
             "同一项目不允许多次退消费操作"),
            ("free a free item", ["UPDATE T_CONSUME SET F_ISPRESENT = 1"], {"operationType": 3},
             "已赠送项目，不能进行赠送操作"),
            ("cancel free of an ordinary item", [], {"operationType": 4}, "非赠送项目，不能进行取消赠送操作"),
            ("goods change without goods", [], {"operationType": 5, "operationValue": ""}, "替换项目编号不能为空"),
            ("goods change to the same goods", [], {"operationType": 5, "operationValue": "0101-G01"},
             "同一项目不用更换"),
            ("start time not a time", [], {"operationType": 0, "operationValue": "2026-13-01 10:00:00"}, None),
            ("quantity not a number", [], {"operationType": 6, "operationValue": "three"}, None),
        ]
        for name, extra, fields, message in cases:
            with self.subTest(name):
                self.seed(extra)
                row = self.item()
                self.sub.drain_quiet()
                status, body = self.op(**fields)
                self.assertEqual((status, body["msg"]), (500, "fail"), body)
                if message is not None:
                    self.assertEqual(body["data"], message)
                self.assertEqual(self.item(), row)
                self.assertEqual(self.clocks(), [("K1", "0101-W001", "01")])
                self.assertEqual(self.log(), [])
                self.assertEqual(self.statistics(), 0)
                self.assertTrue(self.sub.no_notice())

    def bill(self):
        return self.server.sql("SELECT F_ID, F_ROOMID, F_HANDBRANDID, F_CHECKOUTID, F_PRIORCHECKOUTID, F_MEMORANDUM "
                               "FROM T_RECEIVE ORDER BY F_ID")

    def test_times_on_settled_and_pre_settled_bills(self):
        # A technician on a bill whose money is booked still starts and finishes (起钟, 下钟); the
        # times feed the queue statistics. Nothing else of the bill changes.
        at = "2026-03-01 15:01:00"
        modify = {"consumeId": "C1", "receiveId": "B1", "userId": "admin", "shopId": "0101", "version": 0}
        cases = [
            # (name, seed SQL, path, body, column set, change-log operation of the call)
            ("end time on a settled bill", [SETTLED, STARTED], PATH, dict(modify, operationType=1, operationValue=at),
             "F_ENDDATETIME", "录单-下钟"),
            ("start time on a pre-settled bill", [PRESETTLED], PATH, dict(modify, operationType=0, operationValue=at),
             "F_STARTDATETIME", "录单-起钟"),
            ("opening call: end time on a settled bill whose hand brand is in use again",
             [SETTLED, STARTED, HAND_BRAND_AGAIN], ADD, opening({"endDatetime": at}), "F_ENDDATETIME", "录单-修改单"),
            ("opening call: start time on a pre-settled bill", [PRESETTLED], ADD,
             opening({"startDatetime": at}, memorandum="not taken"), "F_STARTDATETIME", "录单-修改单"),
            ("opening call: the clocks sent without a change", [SETTLED, STARTED], ADD,
             opening({"endDatetime": at, "delayID": ""}), "F_ENDDATETIME", "录单-修改单"),
        ]
        for name, extra, path, body, column, operation in cases:
            with self.subTest(name):
                self.seed(extra)
                bills, clocks = self.bill(), self.clocks()
                self.sub.drain_quiet()
                r = self.server.post(path, body, token=self.token)
                self.assertEqual((r.status, r.json()["msg"]), (200, "ok"), r.text())
                self.assertEqual(self.server.sql("SELECT %s FROM T_CONSUME WHERE F_ID = 'C1'" % column), [(at,)])
                self.assertEqual(self.bill(), bills)
                self.assertEqual(self.clocks(), clocks)
                self.assertGreater(self.statistics(), 0)
                self.assertEqual(self.sub.wait_topics(NOTICE_TOPICS) & NOTICE_TOPICS, NOTICE_TOPICS)
                # The opening call writes its change log after the answer.
                wait_for(lambda: [op for op, *_ in self.log()] == [operation], what="the change log of " + name)

    def test_other_changes_of_settled_and_pre_settled_bills_are_refused(self):
        settled, presettled = "已结账单不能进行此操作", "预结账单不能进行此操作"
        new_item = {"goodsId": "0101-G01", "amount": 1, "consumeWorkers": [{"workerId": "0101-W002", "headShipId": "01"}]}
        at = "2026-03-01 15:01:00"
        cases = [
            # (name, seed SQL, body of the opening call, message)
            ("a new item", [SETTLED], opening({"endDatetime": at}, consumes=[new_item]), settled),
            ("a free item", [PRESETTLED], opening(gratistConsumes=[{"goodsId": "0101-G04", "amount": 1}]), presettled),
            ("another technician", [SETTLED],
             opening({"endDatetime": at, "consumeWorkers": [dict(K1, workerId="0101-W002")]}), settled),
            ("a technician added", [PRESETTLED],
             opening({"consumeWorkers": [K1, {"workerId": "0101-W002", "headShipId": "01"}]}), presettled),
            ("named now", [SETTLED], opening({"consumeWorkers": [dict(K1, isNamed=1)]}), settled),
            ("a delay", [SETTLED], opening({"endDatetime": at, "delayID": "D1"}), settled),
            ("times without leaving the bill as it is", [SETTLED],
             opening({"endDatetime": at}, IsDontModifyReceive=False), settled),
        ]
        for name, extra, body, message in cases:
            with self.subTest(name):
                self.seed(extra)
                bills, row, clocks = self.bill(), self.item(), self.clocks()
                self.sub.drain_quiet()
                r = self.server.post(ADD, body, token=self.token)
                self.assertEqual((r.status, r.json()["msg"], r.json()["data"]), (500, "fail", message))
                self.assertEqual((self.bill(), self.item(), self.clocks()), (bills, row, clocks))
                self.assertEqual(self.server.sql("SELECT F_ENDDATETIME FROM T_CONSUME WHERE F_ID = 'C1'"), [(None,)])
                self.assertEqual(self.server.sql("SELECT COUNT(*) FROM T_CONSUME")[0][0], 1)
                self.assertEqual(self.statistics(), 0)
                self.assertTrue(self.sub.no_notice())

    def test_failed_write_has_no_side_effects(self):
        self.seed()
        self.server.sql("CREATE TRIGGER fail_log BEFORE INSERT ON T_UPDATELOG BEGIN "
                        "SELECT RAISE(ABORT, 'log refused'); END")
        try:
            row = self.item()
            self.sub.drain_quiet()
            before = len(self.voice.lines())
            status, body = self.op(operationType=2)
            self.assertEqual((status, body["msg"]), (500, "fail"), body)
            self.assertEqual(self.item(), row)
            self.assertTrue(self.sub.no_notice())
            time.sleep(1)  # an announcement would have been started at once
            self.assertEqual(self.voice.lines()[before:], [])
        finally:
            self.server.sql("DROP TRIGGER IF EXISTS fail_log")

    def test_invalid_parameters(self):
        cases = [
            ("unknown operation", {"operationType": 7}, "参数不正确"),
            ("negative operation", {"operationType": -1}, "参数不正确"),
            ("no item", {"operationType": 3, "consumeId": ""}, "参数不正确"),
            ("user too long", {"operationType": 3, "userId": "u" * 51}, "参数不正确"),
            ("operation as text", {"operationType": "3"}, "请检查参数"),
        ]
        for name, fields, message in cases:
            with self.subTest(name):
                self.seed()
                row = self.item()
                status, body = self.op(**fields)
                self.assertEqual((status, body["msg"], body["data"]), (500, "fail", message), body)
                self.assertEqual(self.item(), row)
                self.assertEqual(self.log(), [])
        r = self.server.post(PATH, "{", token=self.token)
        self.assertEqual((r.status, r.json()["data"]), (500, "请检查参数"))

    def test_length_limits_count_characters(self):
        # 50 characters of three bytes each are within the limit; 51 are not.
        self.seed()
        status, body = self.op(operationType=3, userId="收" * 51)
        self.assertEqual((status, body["data"]), (500, "参数不正确"), body)
        status, body = self.op(operationType=3, userId="收" * 50)
        self.assertEqual(status, 200, body)

    def test_returned_item_leaves_the_group_totals(self):
        self.seed(["INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_PRICE, F_OLDPRICE, F_AMOUNT, F_OLDSUM, "
                   "F_RECEIVABLESUM, F_GATHERINGSUM) VALUES ('C2', 'B1', '0101-G02', 128.5, 128.5, 1, 128.5, 128.5, "
                   "128.5)", "UPDATE T_CONSUME SET F_OLDSUM = 98, F_OLDPRICE = 98 WHERE F_ID = 'C1'"])

        def money():
            r = self.server.get("/api/v1/group-room/all/0101", token=self.token).json()
            return [x["consumeMoney"] for x in r["data"] if x["id"] == "B1"]

        self.assertEqual(money(), [226.5])
        status, body = self.op(operationType=2)
        self.assertEqual(status, 200, body)
        self.assertEqual(money(), [128.5])
        # The returned item keeps what it cost as its record.
        self.assertEqual(self.server.sql("SELECT F_OLDSUM, F_AMOUNT FROM T_CONSUME WHERE F_ID = 'C1'"), [(98.0, 0.0)])


if __name__ == "__main__":
    unittest.main()
