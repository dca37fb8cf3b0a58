"""The queue's reports against the real binary: clock detail, state-operation log, attendance,
in-room terminal log and the queue snapshots, with their filters, orders and texts; id lists
are bound values, so a list crafted as SQL finds nothing and changes nothing."""
import unittest

from harness import Server

DAY = "2024-05-01 "
WINDOW = {"shopId": "0101", "startTime": DAY + "00:00:00", "endTime": DAY + "23:59:59"}
COUNTED = ["T_WORKERQUEUESTATISTICS", "T_WORKERQUEUESTATISTICS_H", "T_WORKERQUEUELOG", "T_ATTENDANCE",
           "T_SMARTLOG", "T_WORKER"]


def seed(server):
    s = server.sql
    s("INSERT INTO T_HEADSHIP (F_ID, F_NAME, F_TYPE) VALUES ('H1', '足疗师', 0)")
    for archive, show, name in (("W1", "101", "张丽"), ("W2", "102", "王芳"), ("W3", "103", "李娜"),
                                ("M1", "M01", "经理")):
        s("INSERT INTO T_WORKER (F_ARCHIVESID, F_ID, F_NAME, F_SHOPID, F_STATE) VALUES (?, ?, ?, '0101', '正常')",
          (archive, show, name))
    s("INSERT INTO T_ROOM (F_ID, F_SHOWID, F_SHOPID) VALUES ('R1', '8001', '0101')")
    s("INSERT INTO T_HANDBRAND (F_ID, F_SHOWID, F_SHOPID) VALUES ('HB1', 'A18', '0101')")
    s("INSERT INTO T_GOODS (F_ID, F_NAME, F_STARTTIMES, F_FALLTIME, F_SHOPID) VALUES ('G1', '足底按摩', 60, 1, '0101')")
    s("INSERT INTO T_RECEIVE (F_ID, F_DATETIME, F_SHOPID, F_ROOMID, F_HANDBRANDID, F_Ministerid) VALUES "
      "('B1', ?, '0101', 'R1', 'HB1', 'M1')", (DAY + "09:50:00",))
    s("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT, F_STARTDATETIME, F_DELAY) VALUES "
      "('C1', 'B1', 'G1', 2, ?, 5)", (DAY + "10:00:00",))
    for k, w in (("K1", "W1"), ("K2", "W2"), ("K3", "W3")):
        s("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, F_ISNAMED, "
          "F_LOCKTIME) VALUES (?, 'C1', 'B1', 'H1', ?, ?, ?)", (k, w, 1 if k == "K1" else 0,
                                                              DAY + "10:01:00" if k == "K1" else None))
    stat = ("INSERT INTO {} (F_ID, F_WORKERID, F_HEADSHIPID, F_DATETIME, F_TYPE, F_QUEUESTATE, F_TURNTIME, "
            "F_GOODSFULLTIME, F_CONSUMEWORKERID, F_SHOPID, F_USERID, F_REMARK, F_GOODSID, F_STARTTIMEBYPLAN, "
            "F_ENDDATETIME) VALUES (?, ?, 'H1', ?, ?, ?, ?, 1, ?, ?, 'U1', ?, 'G1', ?, ?)")
    rows = [
        ("T_WORKERQUEUESTATISTICS", "S1", "W1", "10:00:00", "正常", 3, 2, "K1", "0101", "", "10:00:00", "11:00:00"),
        ("T_WORKERQUEUESTATISTICS", "S2", "W2", "11:00:00", "正常", 2, 2, "K2", "0101", "", "11:00:00", None),
        ("T_WORKERQUEUESTATISTICS", "S3", "W3", "12:00:00", "奖钟", 0, 1, None, "0101", "奖励", None, None),
        ("T_WORKERQUEUESTATISTICS", "S4", "W1", "12:30:00", "正常", 2, 1, "K1", "0202", "", None, None),
        ("T_WORKERQUEUESTATISTICS_H", "H9", "W1", "09:00:00", "加班", 6, 0, "K1", "0101", "", None, None),
        ("T_WORKERQUEUESTATISTICS_H", "H8", "W1", "08:00:00", "正常", 2, 1, "K1", "0101", "", None, None),
    ]
    for table, rid, w, t, typ, kind, turns, k, shop, remark, plan, end in rows:
        day = "2024-05-02 " if rid == "H8" else DAY  # H8 lies outside the window
        s(stat.format(table), (rid, w, day + t, typ, kind, turns, k, shop, remark,
                               DAY + plan if plan else None, DAY + end if end else None))
    for t, show, op in (("10:00:00", "101", "挂牌"), ("11:00:00", "102", "停牌"), ("12:00:00", "101", "上牌"),
                        ("13:00:00", "103", "挂牌")):
        s("INSERT INTO T_WORKERQUEUELOG (F_DATETIME, F_OPERATION, F_USERNAME, F_SHOPID, F_REMARK, F_WORKERID, "
          "F_CAUSATION) VALUES (?, ?, 'admin', '0101', '手工', ?, '吃饭')", (DAY + t, op, show))
    s("INSERT INTO T_SCHEDULE (F_ID, F_NAME, F_TIME, F_TYPE, F_TIMEOFF, F_SHOPID) VALUES "
      "('SC1', '早班', '1900-01-01 10:00:00', '白班', '1900-01-01 22:00:00', '0101')")
    for aid, w, t in (("A1", "W1", "09:55:00"), ("A2", "W2", "09:58:00"), ("A3", "W1", "21:00:00")):
        s("INSERT INTO T_ATTENDANCE (F_ID, F_WORKERID, F_DATETIME, F_ONTIME, F_REMARK, F_SHOPID, F_ISONDUTY, "
          "F_SCHEDULEID, F_TRANSMITGROUP, F_STATE, F_ISHANDCRAFT) VALUES (?, ?, ?, ?, '', '0101', 1, 'SC1', '', "
          "'正常', 0)", (aid, w, DAY + t, DAY + t))
    for lid, t, show, k in (("L1", "10:00:00", "101", "K1"), ("L2", "10:30:00", "102", None),
                            ("L3", "11:00:00", "101", None), ("L4", "11:30:00", "103", None)):
        s("INSERT INTO T_SMARTLOG (F_ID, F_DATETIME, F_SHOPID, F_WORKERSHOWID, F_ROOMSHOWID, F_HANDBRANDSHOWID, "
          "F_TYPE, F_REMARK, F_RECEIVEID, F_CHECKOUTID, F_CONSUMEID, F_CONSUMEWORKERID) VALUES "
          "(?, ?, '0101', ?, '8001', 'A18', '上钟', '', 'B1', '', 'C1', ?)", (lid, DAY + t, show, k))
    for fid, t in (("F1", DAY + "10:00:00"), ("F2", DAY + "11:00:00"), ("F3", "2024-05-02 10:00:00")):
        s("INSERT INTO T_WORKERQUEUECHANGEFILE (F_ID, F_DATETIME, F_SHOPID, F_REMARK, F_ENDFILE, F_STARTFILE, F_TYPE) "
          "VALUES (?, ?, '0101', '更新', ?, ?, 1)", (fid, t, '[{"id":"' + fid + '-end"}]', '[]'))


class QueueReportCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()
        cls.server.add_user()
        cls.server.start()  # sets up the schema
        seed(cls.server)
        cls.token = cls.server.login()

    @classmethod
    def tearDownClass(cls):
        cls.server.cleanup()

    def post(self, path, body):
        r = self.server.post("/api/v1" + path, body, self.token)
        return r.status, r.json()

    def report(self, path, **filters):
        status, body = self.post(path, dict(WINDOW, **filters))
        self.assertEqual(status, 200, body)
        self.assertEqual((body["code"], body["msg"]), (200, "ok"), body)
        return body["data"]

    def counts(self):
        return [self.server.sql("SELECT COUNT(*) FROM " + t)[0][0] for t in COUNTED]

    def test_clock_detail_of_listed_workers(self):
        rows = self.report("/clock-detail-log", workerID="'W1','W2'")
        # Both tables, in the window and the shop, by row time.
        self.assertEqual([r["id"] for r in rows], ["H9", "S1", "S2"])
        s1 = rows[1]
        self.assertEqual(list(s1.keys()), [
            "id", "workerId", "workShowId", "headShipId", "dateTime", "turnTime", "goodsFullTime", "shopId",
            "userId", "remark", "type", "enddateTime1", "startTimeByPlan", "startTimeByGoods", "queueState",
            "headShipName", "checkOutId", "checkOutDateTime", "receiveDateTime", "receiveId", "goodsId",
            "goodsName", "startTimes", "startDateTime", "endDateTime", "roomId", "outDateTime", "handBrandId",
            "amount", "miniterId", "backDateTime", "delay", "roomShowId", "handBrandShowId", "lockTime",
            "ministerShowId"])
        self.assertTrue(all(isinstance(v, str) for v in s1.values()), s1)
        expected = {
            "workerId": "W1", "workShowId": "101", "headShipId": "H1", "dateTime": DAY + "10:00:00",
            "turnTime": "2", "goodsFullTime": "1", "shopId": "0101", "type": "正常",
            "enddateTime1": DAY + "11:00:00", "startTimeByPlan": DAY + "10:00:00", "startTimeByGoods": "",
            "queueState": "点钟", "headShipName": "足疗师", "checkOutId": "", "receiveDateTime": DAY + "09:50:00",
            "receiveId": "B1", "goodsId": "G1", "goodsName": "足底按摩", "startTimes": "60",
            "startDateTime": DAY + "10:00:00", "endDateTime": "", "roomId": "R1", "handBrandId": "HB1",
            "amount": "2", "miniterId": "M1", "delay": "5", "roomShowId": "8001", "handBrandShowId": "A18",
            "lockTime": DAY + "10:01:00", "ministerShowId": "M01"}
        self.assertEqual({k: s1[k] for k in expected}, expected)
        self.assertEqual([r["queueState"] for r in rows], ["加钟", "点钟", "排钟"])

    def test_clock_detail_without_list_is_the_whole_shop(self):
        rows = self.report("/clock-detail-log", workerID="")
        self.assertEqual([r["id"] for r in rows], ["H9", "S1", "S2", "S3"])
        # A row without clock shows its own type and no clock data.
        self.assertEqual((rows[3]["queueState"], rows[3]["remark"], rows[3]["goodsName"]), ("奖钟", "奖励", ""))

    def test_schedule_log_of_listed_show_ids_newest_first(self):
        rows = self.report("/schedule-log", workerID="'101', '103'")
        self.assertEqual([(r["dateTime"], r["workerId"], r["operation"]) for r in rows], [
            (DAY + "13:00:00", "103", "挂牌"), (DAY + "12:00:00", "101", "上牌"), (DAY + "10:00:00", "101", "挂牌")])
        self.assertEqual(rows[0], {"dateTime": DAY + "13:00:00", "operation": "挂牌", "userName": "admin",
                                   "shopId": "0101", "remark": "手工", "workerId": "103", "causation": "吃饭"})
        narrow = self.report("/schedule-log", workerID="101", startTime=DAY + "11:00:00", endTime=DAY + "12:00:00")
        self.assertEqual([r["dateTime"] for r in narrow], [DAY + "12:00:00"])

    def test_attendance_of_listed_workers(self):
        rows = self.report("/attendance-record", workerID="W1")
        self.assertEqual([r["id"] for r in rows], ["A3", "A1"])
        self.assertEqual(rows[1], {
            "id": "A1", "workerId": "W1", "showWorkerId": "101", "workerName": "张丽", "dateTime": DAY + "09:55:00",
            "onTime": DAY + "09:55:00", "remark": "", "shopId": "0101", "isOnDuty": "1", "scheduleId": "SC1",
            "scheduleName": "早班", "scheduleTime": "1900-01-01 10:00:00", "scheduleType": "白班",
            "transMitGroup": "", "state": "正常", "scheduleTimeOff": "1900-01-01 22:00:00", "isHandCraft": "0"})
        self.assertEqual(self.report("/attendance-record", workerID=""), [])

    def test_terminal_log_of_listed_show_ids(self):
        rows = self.report("/xlq-operate-log", workerShowId="'101','102'")
        self.assertEqual([r["id"] for r in rows], ["L3", "L2", "L1"])
        self.assertEqual(rows[2], {
            "id": "L1", "dateTime": DAY + "10:00:00", "shopId": "0101", "workerShowId": "101", "roomShowId": "8001",
            "handBrandShowId": "A18", "type": "上钟", "remark": "", "receiveId": "B1", "checkOutId": "",
            "consumeId": "C1", "consumeWorkerId": "K1"})
        self.assertIsNone(rows[0]["consumeWorkerId"])

    def test_lists_crafted_as_sql_find_nothing_and_change_nothing(self):
        before = self.counts()
        attempts = ["W1') OR ('1'='1", "' OR 1=1 --", "101'; DELETE FROM T_SMARTLOG; --",
                    "x') ; DROP TABLE T_WORKER; --", "') UNION SELECT F_ID FROM T_WORKER --"]
        for attempt in attempts:
            with self.subTest(attempt=attempt):
                for path in ("/clock-detail-log", "/schedule-log", "/attendance-record"):
                    self.assertEqual(self.report(path, workerID=attempt), [], path)
                self.assertEqual(self.report("/xlq-operate-log", workerShowId=attempt), [])
        self.assertEqual(self.counts(), before)

    def test_bad_requests(self):
        cases = [
            ("not json", b"{shopId:", "请检查参数"),
            ("shopId of the wrong kind", {"shopId": 101}, "请检查参数"),
            ("missing shopId", {"workerID": "W1"}, "参数不正确"),
            ("shopId too long", {"shopId": "0" * 51}, "参数不正确"),
            ("unreadable time", dict(WINDOW, startTime="yesterday"), "参数不正确"),
        ]
        for name, body, text in cases:
            for path in ("/clock-detail-log", "/schedule-log", "/attendance-record", "/xlq-operate-log"):
                with self.subTest(case=name, path=path):
                    status, answer = self.post(path, body)
                    self.assertEqual((status, answer), (500, {"code": 500, "data": text, "msg": "fail"}))
        # 50 characters is still a shop id.
        self.assertEqual(self.report("/clock-detail-log", shopId="0" * 50), [])

    def test_queue_snapshots(self):
        r = self.server.get("/api/v1/change-queue/times?shopId=0101&startTime=2024-05-01%2000:00:00"
                            "&endTime=2024-05-01%2023:59:59", self.token)
        self.assertEqual(r.status, 200, r.body)
        self.assertEqual(r.json()["data"], [{"id": "F2", "datetime": DAY + "11:00:00"},
                                            {"id": "F1", "datetime": DAY + "10:00:00"}])
        r = self.server.get("/api/v1/queue-change/F1", self.token)
        self.assertEqual(r.status, 200, r.body)
        data = r.json()["data"]
        self.assertEqual((data["id"], data["shopId"], data["endFile"], data["startFile"]),
                         ("F1", "0101", '[{"id":"F1-end"}]', "[]"))
        r = self.server.get("/api/v1/queue-change/NOPE", self.token)
        self.assertEqual((r.status, r.json()["code"]), (500, 500))
        r = self.server.get("/api/v1/change-queue/times?shopId=0101&startTime=&endTime=", self.token)
        self.assertEqual((r.status, r.json()["code"]), (500, 500))


if __name__ == "__main__":
    unittest.main()
