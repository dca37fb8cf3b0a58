"""Queue parameters and the daily arrangement set-ups, against the real binary."""
import unittest

from harness import Server


class QueueParameters(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()
        cls.server.add_user()
        cls.server.start()
        cls.token = cls.server.login()
        rows = [
            # (F_KEY, F_ID, F_VALUE, F_SHOPID)
            ("k01", "isusehEADSHIPmixed", "1", "0101"),     # names match ignoring case
            ("k02", "WorkerQueueType", "2", "0101"),
            ("k03", "DynamicQueueType", "abc", "0101"),     # not a number: stays 0
            ("k04", "IsFiltedRecordForDynamic", "true", "0101"),  # yes only for "1"
            ("k05", "IsAddClockPrior", "01", "0101"),
            ("k06", "WorkerQueueStartTime", "09:30:00", "0101"),
            ("k07", "VOPShortURL", "https://s.example/x", "0101"),
            ("k08", "HTTPPort", "8080", "0101"),
            ("k09", "WORKERQUEUETYPE", "7", "0101"),        # a later row of the same name is ignored
            ("k10", "WorkerQueueType", "5", "0202"),        # another shop
            ("k11", "IsUseHeadShipMixed", "1", "0202"),
        ]
        for key, name, value, shop in rows:
            cls.server.sql("INSERT INTO T_WORKERQUEUEPARAMETER (F_KEY, F_ID, F_VALUE, F_SHOPID, F_ADDDATE) "
                           "VALUES (?, ?, ?, ?, '2019-05-01 13:45:00')", (key, name, value, shop))

    @classmethod
    def tearDownClass(cls):
        cls.server.cleanup()

    def get(self, path):
        r = self.server.get(path, token=self.token)
        return r.status, r.json()

    def test_raw_rows_of_a_shop(self):
        status, body = self.get("/api/v1/worker_queue_para/0101")
        self.assertEqual(status, 200)
        rows = body["data"]
        self.assertEqual([r["key"] for r in rows], ["k%02d" % i for i in range(1, 10)])
        self.assertEqual(list(rows[0]), ["id", "value", "shopId", "remark", "isHide", "type", "key", "version", "addDate"])
        self.assertEqual(rows[0]["id"], "isusehEADSHIPmixed")
        self.assertEqual(self.get("/api/v1/worker_queue_para/9999")[1]["data"], [])

    def test_bound_record(self):
        status, body = self.get("/api/v1/shop-worker-queue/0101")
        self.assertEqual(status, 200)
        p = body["data"]
        self.assertEqual(len(p), 513)
        self.assertEqual(list(p)[0], "customSchedeTimeForEarlyWork")
        cases = {
            "isUseHeadShipMixed": True,
            "workerQueueType": 2,
            "dynamicQueueType": 0,
            "isFiltedRecordForDynamic": False,
            "isAddClockPrior": False,
            "workerQueueStartTime": "09:30:00",
            "vopShortURL": "https://s.example/x",
            "httpPort": "8080",
            "isUserWorkerQueueTime": False,
        }
        for key, want in cases.items():
            with self.subTest(key=key):
                self.assertEqual(p[key], want)
        for odd in ("vOPShortURL", "hTTPPort", "sMSMonthFee"):
            self.assertNotIn(odd, p)

    def test_shops_do_not_leak_into_each_other(self):
        other = self.get("/api/v1/shop-worker-queue/0202")[1]["data"]
        self.assertEqual(other["workerQueueType"], 5)
        self.assertEqual(other["workerQueueStartTime"], "")
        again = self.get("/api/v1/shop-worker-queue/0101")[1]["data"]
        self.assertEqual(again["workerQueueType"], 2)
        # A row deleted since is gone at the next load.
        self.server.sql("DELETE FROM T_WORKERQUEUEPARAMETER WHERE F_KEY = 'k11'")
        self.assertFalse(self.get("/api/v1/shop-worker-queue/0202")[1]["data"]["isUseHeadShipMixed"])


class ArrangementSetups(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()
        cls.server.add_user()
        cls.server.start()
        cls.token = cls.server.login()

    @classmethod
    def tearDownClass(cls):
        cls.server.cleanup()

    def save(self, body):
        r = self.server.post("/api/v1/worker_queue_setup_save", body, token=self.token)
        return r.status, r.json()

    def listing(self, shop="0101"):
        r = self.server.get("/api/v1/worker_queue_setup_list?shopId=" + shop, token=self.token)
        self.assertEqual(r.status, 200)
        return r.json()["data"]

    def test_save_list_update_delete(self):
        body = {"name": "早班整理", "time": "2019-05-01 08:30:00", "shopId": "0101", "isClearAllRecord": 0,
                "isBySchedule": 1, "isCheckSchedule": 1, "zeroClearingHeadshipIds": "01,02", "workerQueueType": "1",
                "filterOverTime": 1, "isScheduleToDispose": 0, "isTomorrow": 1}
        self.assertEqual(self.save(body), (200, {"code": 200, "data": None, "msg": "ok"}))
        rows = self.listing()
        self.assertEqual(len(rows), 1)
        row = rows[0]
        self.assertEqual(row["id"], "0101-000001")
        self.assertEqual(row["time"], "08:30:00")
        self.assertEqual(list(row), ["id", "name", "time", "shopId", "isClearAllRecord", "isBySchedule",
                                     "isCheckSchedule", "zeroClearingHeadshipIds", "workerQueueType", "filterOverTime",
                                     "isScheduleToDispose", "isTomorrow"])
        for key in ("name", "shopId", "isClearAllRecord", "isBySchedule", "zeroClearingHeadshipIds", "isTomorrow"):
            self.assertEqual(row[key], body[key])
        self.assertEqual(self.server.sql("SELECT F_LASTDATETIME FROM T_AutoWorkerQueueTime"), [(None,)])

        body.update(id=row["id"], time="2019-05-01 21:00:00", isClearAllRecord=1)
        self.assertEqual(self.save(body)[0], 200)
        rows = self.listing()
        self.assertEqual([(r["id"], r["time"], r["isClearAllRecord"]) for r in rows], [("0101-000001", "21:00:00", 1)])
        self.assertEqual(self.listing("0202"), [])

        r = self.server.get("/api/v1/worker_queue_setup_delete?id=0101-000001", token=self.token)
        self.assertEqual((r.status, r.json()), (200, {"code": 200, "data": "删除成功", "msg": "ok"}))
        self.assertEqual(self.listing(), [])

    def test_refusals(self):
        good = {"name": "x", "time": "2019-05-01 08:30:00", "shopId": "0101", "isClearAllRecord": 1}
        cases = [
            ({k: v for k, v in good.items() if k != "shopId"}, 500, "请求参数错误"),
            ({k: v for k, v in good.items() if k != "time"}, 500, "请求参数错误"),
            (dict(good, time=""), 500, "请求参数错误"),
            ({k: v for k, v in good.items() if k != "isClearAllRecord"}, 500, "请求参数错误"),
            (dict(good, isClearAllRecord=2), 500, "请求参数错误"),
            (dict(good, time="08:30"), 500, "fail"),
            (dict(good, time="not a time at all"), 500, "fail"),
            (dict(good, isBySchedule="1"), 500, "fail"),
            ("{not json", 500, "fail"),
        ]
        for body, status, msg in cases:
            with self.subTest(body=body):
                got_status, got = self.save(body)
                self.assertEqual((got_status, got["code"], got["msg"]), (status, 500, msg))
        for bad_time in ("08:30", "", None):
            _, got = self.save(dict(good, time=bad_time))
            self.assertEqual(got["data"], "自动整理时间不能为空", bad_time)
        self.assertEqual(self.listing(), [])


if __name__ == "__main__":
    unittest.main()
