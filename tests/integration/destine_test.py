"""Reservations on the real binary: append, modify, cancel, the list and the counts, and the
technicians a reservation holds in the queue from its start to its end (its start plus the shop's
DestineDelayMinutes, 15 on the demo shop). The shop clock is frozen by libfaketime and moved by
rewriting its time file; every write is followed by "refresh" on /vop/workerstate."""
import os
import tempfile
import unittest
from urllib.parse import urlencode

from harness import wait_for
from room_test import FAKETIME_LIB, demo_server
from notices import Subscriber


def write_shop_time(path, hms):
    """Sets the frozen clock to hms on 2026-03-01 in the shop (UTC+8)."""
    h, rest = hms.split(":", 1)
    with open(path, "w") as f:
        f.write("2026-03-01 %02d:%s\n" % (int(h) - 8, rest))


@unittest.skipUnless(os.path.exists(FAKETIME_LIB), "libfaketime is not installed")
class Reservations(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        fd, cls.clock_file = tempfile.mkstemp(prefix="spa-clock-")
        os.close(fd)
        cls.addClassCleanup(os.unlink, cls.clock_file)
        write_shop_time(cls.clock_file, "14:30:00")
        env = {"LD_PRELOAD": FAKETIME_LIB, "FAKETIME_TIMESTAMP_FILE": cls.clock_file, "FAKETIME_NO_CACHE": "1",
               "FAKETIME_DONT_FAKE_MONOTONIC": "1", "TZ": "UTC"}
        cls.server = demo_server(env)
        cls.addClassCleanup(cls.server.cleanup)
        cls.server.sql("INSERT INTO T_WORKERQUEUEPARAMETER (F_KEY, F_ID, F_VALUE, F_SHOPID, F_REMARK) VALUES "
                       "('0101-P090', 'IsDestineCombineWorkerQueue', '1', '0101', '预约占用技师')")
        cls.token = cls.server.login()
        cls.sub = Subscriber(cls.server.mqtt_port)
        cls.addClassCleanup(cls.sub.close)

    def post(self, path, body):
        r = self.server.post("/api/v1/" + path, body, token=self.token)
        return r.status, r.json()

    def get(self, path, **query):
        r = self.server.get("/api/v1/%s?%s" % (path, urlencode(query)), token=self.token)
        return r.status, r.json()

    def write(self, path, body):
        """A write that must succeed and be followed by the queue update's notice."""
        self.sub.drain()
        status, answer = self.post(path, body)
        self.assertEqual((status, answer), (200, {"code": 200, "data": None, "msg": "ok"}))
        self.sub.expect_refresh(timeout=60)

    def refused(self, path, body, text):
        self.sub.drain()
        status, answer = self.post(path, body)
        self.assertEqual((status, answer["data"]), (500, text), answer)

    def queue(self):
        """(state, isDestine) of each technician in the queue, by archive id."""
        status, answer = self.get("worker_statistic/0101")
        self.assertEqual(status, 200, answer)
        return {e["workerID"]: (e["workerState"], e["isDestine"]) for e in answer["data"]}

    def assertQueue(self, **want):
        """Waits until the queue shows each technician (001=..., 002=...) as wanted: a notice may
        belong to an update started before the write."""
        want = {"0101-W" + k[1:]: v for k, v in want.items()}
        try:
            wait_for(lambda: all(self.queue()[w] == v for w, v in want.items()), timeout=60, interval=0.2)
        except AssertionError:
            pass
        q = self.queue()
        self.assertEqual({w: q[w] for w in want}, want)

    def reservation(self, when, workers, **extra):
        body = {"name": "李先生", "telephone": "13900000000", "comeDateTime": when, "goodsId": "0101-G01",
                "roomId": "0101-R01", "remark": "靠窗", "workerIds": workers, "userId": "admin", "shopId": "0101"}
        body.update(extra)
        return body

    def ids(self):
        return [r[0] for r in self.server.sql("SELECT F_ID FROM T_DESTINE ORDER BY F_STARTDATETIME")]

    def test_holds_follow_the_window_and_end_on_cancel(self):
        s = self.server
        # 14:30: one reservation started at 14:20 (until 14:35) for 001, one at 15:00 for 002.
        self.write("destine_append", self.reservation("2026-03-01 14:20:00", ["0101-W001"]))
        self.write("destine_append", self.reservation("2026-03-01 15:00:00", ["0101-W002"], amount=2))
        first, second = self.ids()
        self.assertEqual(s.sql("SELECT F_STATE, substr(F_DATETIME, 1, 19), substr(F_STARTDATETIME, 1, 19), "
                               "substr(F_ENDDATETIME, 1, 19), F_AMOUNT, F_SURETEL, F_SOURCE FROM T_DESTINE "
                               "WHERE F_ID = ?", (second,)),
                         [("正常", "2026-03-01 14:30:00", "2026-03-01 15:00:00", "2026-03-01 15:15:00", 2,
                           "13900000000", 0)])
        # 001 is held while its reservation runs; 002 not yet: its reservation starts at 15:00.
        self.assertQueue(w001=(6, True), w002=(1, False))

        # 15:05: the first reservation ended at 14:35, the second one runs.
        write_shop_time(self.clock_file, "15:05:00")
        self.write("destine_append", self.reservation("2026-03-01 18:00:00", []))
        self.assertQueue(w001=(1, False), w002=(6, True))

        # Renaming the technicians moves the hold; a cancel ends it and keeps the persons.
        self.write("destine_modify", self.reservation("2026-03-01 15:00:00", ["0101-W001"], id=second, amount=2))
        self.assertEqual(s.sql("SELECT F_WORKERID FROM T_DESTINEWORKER WHERE F_DESTINEID = ?", (second,)),
                         [("0101-W001",)])
        self.assertQueue(w001=(6, True), w002=(1, False))
        self.write("destine_cancel", {"id": second, "shopId": "0101", "userId": "admin"})
        self.assertEqual(s.sql("SELECT F_STATE, F_AMOUNT FROM T_DESTINE WHERE F_ID = ?", (second,)), [("取消", 2)])
        self.assertQueue(w001=(1, False))

        # 15:20: the first reservation moved to 15:10 holds 001 until 15:25:00, not a second longer.
        write_shop_time(self.clock_file, "15:20:00")
        self.write("destine_modify", self.reservation("2026-03-01 15:10:00", ["0101-W001"], id=first))
        self.assertQueue(w001=(6, True))
        write_shop_time(self.clock_file, "15:25:01")
        self.write("destine_append", self.reservation("2026-03-01 19:00:00", []))
        self.assertQueue(w001=(1, False))

    def held_by(self, worker):
        """The reservation ids /worker-destine/list gives for the technician."""
        status, answer = self.get("worker-destine/list/0101/" + worker)
        self.assertEqual(status, 200, answer)
        return [e["destineId"] for e in answer["data"]]

    def test_without_hold_minutes_the_hold_lasts_until_billed_or_cancelled(self):
        s = self.server
        # Each case: how the shop goes without hold minutes, and how the reservation ends.
        cases = [
            ("parameter unset, cancelled", "DELETE FROM T_WORKERQUEUEPARAMETER WHERE F_KEY = '0101-P004'", "cancel"),
            ("parameter 0, billed", "UPDATE T_WORKERQUEUEPARAMETER SET F_VALUE = '0' WHERE F_KEY = '0101-P004'",
             "bill"),
        ]
        self.addCleanup(s.sql, "INSERT OR REPLACE INTO T_WORKERQUEUEPARAMETER (F_KEY, F_ID, F_VALUE, F_SHOPID, "
                               "F_REMARK) VALUES ('0101-P004', 'DestineDelayMinutes', '15', '0101', '预约保留分钟')")
        for name, setting, ending in cases:
            with self.subTest(name):
                write_shop_time(self.clock_file, "14:30:00")
                s.sql("DELETE FROM T_DESTINE")
                s.sql("DELETE FROM T_DESTINEWORKER")
                s.sql(setting)
                self.write("destine_append", self.reservation("2026-03-01 14:20:00", ["0101-W001"]))
                (rid,) = self.ids()
                self.assertEqual(s.sql("SELECT F_ENDDATETIME = F_STARTDATETIME FROM T_DESTINE"), [(1,)])
                self.assertQueue(w001=(6, True))
                self.assertEqual(self.held_by("0101-W001"), [rid])
                # Hours later the reservation still holds its technician.
                write_shop_time(self.clock_file, "20:00:00")
                self.write("destine_append", self.reservation("2026-03-01 23:00:00", []))
                self.assertQueue(w001=(6, True))
                self.assertEqual(self.held_by("0101-W001"), [rid])
                if ending == "cancel":
                    self.write("destine_cancel", {"id": rid, "shopId": "0101", "userId": "admin"})
                else:
                    self.write("destine_billing", {"id": rid, "goodsId": "0101-G02", "workerIds": ["0101-W003"],
                                                   "roomId": "0101-R03", "userId": "admin", "shopId": "0101"})
                    self.assertEqual(s.sql("SELECT F_STATE FROM T_DESTINE WHERE F_ID = ?", (rid,)), [("完成",)])
                self.assertQueue(w001=(1, False))
                self.assertEqual(self.held_by("0101-W001"), [])

    def test_list_counts_and_refusals(self):
        s = self.server
        for when in ("2026-03-02 10:00:00", "2026-03-02 11:00:00", "2026-03-02 12:00:00"):
            self.write("destine_append", self.reservation(when, ["0101-W001", "0101-W002"]))
        first, second, third = self.ids()
        self.write("destine_cancel", {"id": second, "shopId": "0101", "amount": 0})
        s.sql("UPDATE T_DESTINE SET F_STATE = '完成' WHERE F_ID = ?", (third,))
        s.sql("INSERT INTO T_DESTINE_REMARK (F_ID, F_DESTINEID, F_DATETIME, F_REMARK, F_USERID) VALUES "
              "('0101-000001', ?, '2026-03-01 14:40:00', '已确认', 'admin')", (first,))
        day = {"startDateTime": "2026-03-02 00:00:00", "endDateTime": "2026-03-02 23:59:59", "shopId": "0101"}

        status, answer = self.get("destine_list", state="正常", **day)
        self.assertEqual(status, 200, answer)
        info = answer["data"]
        self.assertEqual((info["completeAmount"], info["totalAmount"]), (1, 2))
        self.assertEqual(info["destineDTOList"], [{
            "id": first, "name": "李先生", "telephone": "13900000000", "comeDateTime": "2026-03-02 10:00:00",
            "goodsId": "0101-G01", "goodsName": "", "amount": 0, "roomId": "0101-R01", "roomShowId": "101",
            "remark": "靠窗", "state": "正常", "information": "", "workerIds": ["0101-W001", "0101-W002"],
            "userId": "admin", "shopId": "0101", "goodsShowId": "", "workerShowIds": ["001", "002"],
            "destineRemarks": [{"id": "0101-000001", "datetime": "2026-03-01 14:40:00", "remark": "已确认",
                                "UserID": "admin"}]}])
        # "取消" lists the cancelled and the done ones; each counts once.
        status, answer = self.get("destine_list", state="取消", **day)
        info = answer["data"]
        self.assertEqual([(e["id"], e["state"]) for e in info["destineDTOList"]], [(second, "取消"), (third, "完成")])
        self.assertEqual((info["completeAmount"], info["totalAmount"]), (1, 2))
        # By creation time: all three were made at 14:30 today.
        status, answer = self.get("destine_list", state="正常", timeType="create-time", shopId="0101",
                                  startDateTime="2026-03-01 14:00:00", endDateTime="2026-03-01 15:00:00")
        self.assertEqual([e["id"] for e in answer["data"]["destineDTOList"]], [first])

        status, answer = self.get("destine_count", startDateTime="2026-03-01 00:00:00",
                                  endDateTime="2026-03-01 23:59:59")
        self.assertEqual((status, answer["data"]),
                         (200, {"normalAmount": 1, "cancelAmount": 1, "totalAmount": 3, "finishAmount": 1}))
        status, answer = self.get("destine_count", startDateTime="", endDateTime="2026-03-01 23:59:59")
        self.assertEqual(status, 500)

        # Refusals write nothing.
        self.refused("destine_append", self.reservation("", ["0101-W001"]), "预约时间不能为空")
        self.refused("destine_modify", self.reservation("2026-03-02 10:00:00", [], id="0101-999999"),
                     "请传递正确的预约记录")
        self.refused("destine_modify", self.reservation("", [], id=first), "预约时间不能为空")
        self.refused("destine_cancel", {"id": "0101-999999", "shopId": "0101"}, "请传递正确的预约记录")
        self.refused("destine_append", "{not json", "请检查参数")
        body = self.reservation("2026-03-02 10:00:00", [])
        del body["name"]
        self.refused("destine_append", body, "name不能为空")
        self.assertEqual(len(self.ids()), 3)
        self.assertEqual(s.sql("SELECT COUNT(*) FROM T_DESTINEWORKER WHERE F_DESTINEID = ?", (first,)), [(2,)])

    def setUp(self):
        write_shop_time(self.clock_file, "14:30:00")
        self.server.sql("DELETE FROM T_DESTINE")
        self.server.sql("DELETE FROM T_DESTINEWORKER")
        self.server.sql("DELETE FROM T_DESTINE_REMARK")
