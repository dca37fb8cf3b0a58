"""Open bills seeded on the demo shop, read back through the bill detail, the search, the
open-bill list and the hand brand list, and changed through the tea operations (deliver one
line, delete one, deliver a room) with their tea bills, change-log rows, refusals and the
board notice; the shop clock is frozen at 14:30 by libfaketime."""
import json
import os
import unittest

from notices import Subscriber
from room_test import FAKETIME_LIB, SHOP_NOW, demo_server, frozen_clock_env

MASSAGE_START = "2026-03-01 13:00:00"


def seed(sql):
    for t in ("T_RECEIVE", "T_CONSUME", "T_CONSUMEWORKER", "T_GRATISTCONSUME", "T_TEABILL", "T_PROPAYMENTLIST",
              "T_UPDATELOG"):
        sql("DELETE FROM " + t)
    sql("DELETE FROM T_HANDBRAND WHERE F_ID = '0101-H04'")
    sql("INSERT INTO T_HANDBRAND (F_ID, F_STATE, F_SHOPID, F_CARDID, F_SHOWID, F_TYPE, F_ISHIDE) VALUES "
        "('0101-H04', '空闲', '0101', 'HB5%', '050', '普通', 0)")
    sql("DELETE FROM T_WORKERQUEUEPARAMETER WHERE F_ID = 'IsUseTeaBill'")
    sql("INSERT INTO T_WORKERQUEUEPARAMETER (F_KEY, F_ID, F_VALUE, F_SHOPID, F_REMARK) VALUES "
        "('0101-P099', 'IsUseTeaBill', '1', '0101', '茶水单')")
    bills = [
        # id, opened, room, hand brand, group, staff, version, checkout, pre-checkout, memo, second tag
        ("B1", "2026-03-01 13:00:00", "0101-R01", "0101-H01", "J1", "0101-W003", 3, None, None, "靠窗", "S9"),
        ("B2", "2026-03-01 13:10:00", "0101-R01", None, "J1", None, 0, None, None, None, None),
        ("B3", "2026-03-01 13:20:00", "0101-R02", "0101-H02", None, None, 1, None, None, None, None),
        ("B4", "2026-03-01 12:00:00", "0101-R03", None, None, None, 5, "K1", None, None, None),
        ("B5", "2026-03-01 12:30:00", "0101-R03", None, None, None, 2, None, "PC1", None, None),
    ]
    for b in bills:
        sql("INSERT INTO T_RECEIVE (F_ID, F_DATETIME, F_ROOMID, F_HANDBRANDID, F_JOINID, F_Ministerid, F_VERSION, "
            "F_CHECKOUTID, F_PRIORCHECKOUTID, F_MEMORANDUM, F_SINGELHANDID, F_SHOPID, F_AMOUNT) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0101', 1)", b)
    items = [
        # id, bill, goods, price, amount, start, end, enter, old sum
        ("C1", "B1", "0101-G01", 98, 1, MASSAGE_START, None, "2026-03-01 13:00:05", 98),
        ("C2", "B1", "0101-G04", 18, 1, None, None, "2026-03-01 13:01:00", 18),
        ("C3", "B1", "0101-G02", 128.5, 1, "2026-03-01 13:02:00", None, "2026-03-01 13:02:00", 128.5),
        ("C4", "B2", "0101-G03", 38, 1, None, None, "2026-03-01 13:10:00", 38),
        ("C5", "B3", "0101-G04", 18, 2, None, "2026-03-01 13:25:00", "2026-03-01 13:21:00", 36),
        ("C6", "B4", "0101-G04", 18, 1, None, None, "2026-03-01 12:01:00", 18),
        ("C7", "B5", "0101-G04", 18, 1, None, None, "2026-03-01 12:31:00", 18),
    ]
    for i in items:
        sql("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_PRICE, F_AMOUNT, F_STARTDATETIME, F_ENDDATETIME, "
            "F_ENTERDATETIME, F_OLDSUM, F_OLDPRICE, F_GATHERINGSUM, F_RECEIVABLESUM, F_ISPRESENT, F_REBATE, "
            "F_USERID, F_ISTIME, F_STATE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 100, 'admin', 0, '正常')", i)
    sql("UPDATE T_CONSUME SET F_OLDPRICE = F_PRICE, F_GATHERINGSUM = F_OLDSUM, F_RECEIVABLESUM = F_OLDSUM, "
        "F_REMARK = '加热' WHERE F_ID = 'C1'")
    for c in [("K1", "C1", "B1", "01", "0101-W001", 1, 0, 0, "2026-03-01 13:00:06"),
              ("K2", "C1", "B1", "01", "随意", 0, 0, 0, "2026-03-01 13:00:07"),
              ("K3", "C4", "B2", "03", "0101-W002", 0, 0, 1, "2026-03-01 13:10:01")]:
        sql("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, F_ISNAMED, "
            "F_ISADDCLOCK, F_SelClock, F_ENTERDATETIME) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", c)
    for g in [("F1", "B1", "0101-G04", 2, "2026-03-01 13:05:00", None, "TB1"),
              ("F2", "B2", "0101-G04", 1, "2026-03-01 13:11:00", None, "TB2"),
              ("F3", "B3", "0101-G04", 1, "2026-03-01 13:21:00", "2026-03-01 13:30:00", None)]:
        sql("INSERT INTO T_GRATISTCONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_PRICE, F_AMOUNT, F_STARTDATETIME, "
            "F_ENDDATETIME, F_TEABILLID, F_STATE) VALUES (?, ?, ?, 0, ?, ?, ?, ?, '正常')", g)
    sql("INSERT INTO T_TEABILL (F_ID, F_RECEIVEID, F_STARTDATETIME) VALUES "
        "('TB1', 'B1', '2026-03-01 13:05:00'), ('TB2', 'B2', '2026-03-01 13:11:00')")
    # A package ticket pays C3; C4 is given free.
    sql("INSERT INTO T_PROPAYMENTLIST (F_ID, F_TYPE, F_RECEIVEID, F_CONSUMEID, F_TicketOperationType, F_DATETIME) "
        "VALUES ('P1', 4, 'B1', 'C3', 2, '2026-03-01 13:03:00'), ('P2', 9, 'B2', 'C4', 0, '2026-03-01 13:11:00')")


def worker(id_, consume, bill, named, sel, show, name, headship, headship_name, enter):
    return {"id": id_, "consumeId": consume, "receiveId": bill, "isNamed": named, "isAddClock": 0, "isSelClock": sel,
            "headshipType": 1 if headship == "03" else 0, "headShipId": headship, "headShipName": headship_name,
            "workerId": name, "workerShowId": show, "outDatetime": "", "backDatetime": "", "enterDatetime": enter}


def item(id_, goods, name, category, price, amount, start, end, enter, type_, tea=False, pay=(0, ""), workers=(),
         old_sum=None, remark="", old_price=0, gathering=0):
    return {"id": id_, "goodsId": goods, "goodsName": name, "goodsType1Name": category, "price": price,
            "oldPrice": old_price, "amount": amount, "sum": gathering, "remark": remark, "isPresent": 0,
            "canRebate": 0 if goods in ("0101-G03", "0101-G04") else 1, "rebate": 100, "startDatetime": start,
            "endDatetime": end, "enterDatetime": enter, "gatheringSum": gathering,
            "oldSum": old_sum if old_sum is not None else price * amount, "userId": "admin", "backConsumeId": "",
            "receiveMoney": gathering, "consumeMoney": gathering, "isTime": 0, "timeMemberID": "", "isTeaGoods": tea,
            "type": type_, "payType": pay[0], "payId": pay[1], "consumeWorkers": list(workers), "receiveId": "",
            "ministerID": "", "delayID": ""}


def tea(id_, type_, amount, start, end, enter, price, user):
    return {"id": id_, "type": type_, "goodsId": "0101-G04", "goodsName": "菊花茶", "goodsType1Name": "茶水",
            "price": price, "amount": amount, "remark": "", "startDatetime": start, "endDatetime": end,
            "enterDatetime": enter, "userId": user}


def summary(id_, opened, room, room_show, brand="", brand_show="", group="", version=0, staff=("", "", ""), memo="",
            tag=""):
    return {"id": id_, "datetime": opened, "roomShowId": room_show, "handbrandShowId": brand_show, "groupId": group,
            "ministerId": staff[0], "ministerShowId": staff[1], "ministerName": staff[2], "memorandum": memo,
            "singelHandId": tag, "roomId": room, "handbrandId": brand, "version": version, "userId": "", "shopId": "",
            "consumes": [], "gratistConsumes": [], "teas": [], "consumeMoney": 0, "platformType": "",
            "modifyConsumes": [], "DestineID": "", "IsDontModifyReceive": False, "ExtendWorkerID": ""}


def b1_detail():
    d = summary("B1", "2026-03-01 13:00:00", "0101-R01", "101", "0101-H01", "001", "J1", 3,
                ("0101-W003", "003", "李强"), "靠窗", "S9")
    d["consumes"] = [
        item("C1", "0101-G01", "足底按摩", "足疗", 98, 1, MASSAGE_START, "", "2026-03-01 13:00:05", 0, remark="加热",
             old_price=98, gathering=98,
             workers=[worker("K1", "C1", "B1", 1, 0, "001", "0101-W001", "01", "足疗技师", "2026-03-01 13:00:06"),
                      worker("K2", "C1", "B1", 0, 0, "", "随意", "01", "足疗技师", "2026-03-01 13:00:07")]),
        item("C2", "0101-G04", "菊花茶", "茶水", 18, 1, "", "", "2026-03-01 13:01:00", 2, tea=True),
        item("C3", "0101-G02", "中式推拿", "按摩", 128.5, 1, "2026-03-01 13:02:00", "", "2026-03-01 13:02:00", 1,
             pay=(3, "P1")),
    ]
    d["gratistConsumes"] = [{"id": "F1", "goodsId": "0101-G04", "goodsName": "菊花茶", "goodsType1Name": "茶水",
                             "price": 0, "amount": 2, "remark": "", "startDatetime": "2026-03-01 13:05:00",
                             "endDatetime": "", "enterDatetime": "2026-03-01 13:05:00"}]
    d["teas"] = [tea("C2", 1, 1, "", "", "2026-03-01 13:01:00", 18, "admin"),
                 tea("F1", 0, 2, "2026-03-01 13:05:00", "", "2026-03-01 13:05:00", 0, "")]
    return d


@unittest.skipUnless(os.path.exists(FAKETIME_LIB), "libfaketime is not installed")
class BillQueries(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = demo_server(frozen_clock_env(cls))
        cls.addClassCleanup(cls.server.cleanup)
        cls.token = cls.server.login()
        seed(cls.server.sql)

    def data(self, path):
        r = self.server.get("/api/v1" + path, token=self.token)
        self.assertEqual(r.status, 200, r.text())
        body = r.json()
        self.assertEqual((body["code"], body["msg"]), (200, "ok"))
        return body["data"]

    def ids(self, path):
        data = self.data(path)
        return None if data is None else [b["id"] for b in data]

    def test_detail_of_one_bill_nests_items_clocks_free_items_and_tea_lines(self):
        got = self.data("/consume-list/0101/ReceiveId/B1")
        self.assertEqual(len(got), 1)
        want = b1_detail()
        self.assertEqual(list(got[0].keys()), list(want.keys()))
        for key in want:
            with self.subTest(key=key):
                self.assertEqual(got[0][key], want[key])
        self.assertEqual(list(got[0]["consumes"][0].keys()), list(want["consumes"][0].keys()))
        self.assertEqual(list(got[0]["consumes"][0]["consumeWorkers"][0].keys()),
                         list(want["consumes"][0]["consumeWorkers"][0].keys()))

    def test_each_key_type_chooses_its_open_bills(self):
        cases = [
            ("ReceiveId", "B3", ["B3"]),
            ("RoomShowId", "101", ["B1", "B2"]),
            ("RoomId", "0101-R01", ["B1", "B2"]),
            ("RoomId", "0101-R03", ["B5"]),  # B4 is settled
            ("HandBrandId", "0101-H02", ["B3"]),
            ("GroupId", "J1", ["B1", "B2"]),
            ("All", "B1", ["B2", "B3", "B5"]),
            ("Anything", "x", ["B1", "B2", "B3", "B5"]),
            ("RoomId", "0101-S01", None),  # no open bill: null
            ("ReceiveId", "B4", None),
        ]
        for key_type, value, want in cases:
            with self.subTest(key_type=key_type, value=value):
                self.assertEqual(self.ids("/consume-list/0101/%s/%s" % (key_type, value)), want)
        self.assertIsNone(self.data("/consume-list/0202/All/x"))  # another shop

    def test_detail_of_a_group_marks_free_items_and_commission_kinds(self):
        b2 = self.data("/consume-list/0101/GroupId/J1")[1]
        self.assertEqual(b2["id"], "B2")
        self.assertEqual(b2["consumes"], [
            item("C4", "0101-G03", "修脚", "足疗", 38, 1, "", "", "2026-03-01 13:10:00", 1, pay=(1, "P2"),
                 workers=[worker("K3", "C4", "B2", 0, 1, "002", "0101-W002", "03", "修脚师", "2026-03-01 13:10:01")])])
        self.assertEqual([(t["id"], t["type"]) for t in b2["teas"]], [("F2", 0)])
        b3 = self.data("/consume-list/0101/HandBrandId/0101-H02")[0]
        self.assertEqual([(t["id"], t["type"], t["endDatetime"]) for t in b3["teas"]],
                         [("C5", 1, "2026-03-01 13:25:00"), ("F3", 0, "2026-03-01 13:30:00")])

    def test_search_matches_equal_values_only(self):
        # Hand brand 18 and room 108, each with an open bill, beside hand brand 001 and room 101.
        s = self.server
        s.sql("INSERT INTO T_HANDBRAND (F_ID, F_STATE, F_SHOPID, F_CARDID, F_SHOWID, F_TYPE, F_ISHIDE) VALUES "
              "('0101-H18', '空闲', '0101', 'HB018', '18', '普通', 0)")
        s.sql("INSERT INTO T_ROOM (F_ID, F_ROOMTYPEID, F_STATE, F_AMOUNT, F_CHECKINAMOUNT, F_SHOPID, F_FLOORAUTOID, "
              "F_SHOWID, F_ISSEAT) VALUES ('0101-R08', '0101-RT1', '空闲', 2, 0, '0101', 1, '108', 0)")
        s.sql("INSERT INTO T_RECEIVE (F_ID, F_DATETIME, F_ROOMID, F_HANDBRANDID, F_VERSION, F_SHOPID, F_AMOUNT) VALUES "
              "('B6', '2026-03-01 13:40:00', NULL, '0101-H18', 0, '0101', 1), "
              "('B7', '2026-03-01 13:41:00', '0101-R08', NULL, 0, '0101', 1)")

        def undo():
            s.sql("DELETE FROM T_RECEIVE WHERE F_ID IN ('B6', 'B7')")
            s.sql("DELETE FROM T_HANDBRAND WHERE F_ID = '0101-H18'")
            s.sql("DELETE FROM T_ROOM WHERE F_ID = '0101-R08'")
        self.addCleanup(undo)
        cases = [
            ("8", None),                 # neither hand brand 18 nor room 108
            ("18", ["B6"]),              # hand brand number
            ("108", ["B7"]),             # room number
            ("101", ["B1", "B2"]),       # room number, not 108
            ("002", ["B3"]),             # hand brand number
            ("HB001", ["B1"]),           # hand brand chip
            ("J1", ["B1", "B2"]),        # group
            ("201", ["B5"]),             # room 201 (B4 there is settled)
            ("10", None),                # a part of room numbers
            ("01", None),                # a part of room and hand brand numbers
            ("HB00", None),              # a part of the hand brand chips
            ("%", None),                 # taken as itself, not as "anything"
            ("_", None),
            ("x' OR '1'='1", None),
        ]
        for value, want in cases:
            with self.subTest(value=value):
                path = "/consume-order/search/0101/" + value.replace("%", "%25").replace("'", "%27").replace(" ", "%20")
                self.assertEqual(self.ids(path), want)
        b1 = self.data("/consume-order/search/0101/001")[0]
        self.assertEqual(b1, summary("B1", "2026-03-01 13:00:00", "0101-R01", "101", "0101-H01", "001", "J1", 3,
                                     ("0101-W003", "003", "李强"), "靠窗", "S9"))

    def test_open_bills_with_their_consumption(self):
        got = self.data("/group-room/all/0101")
        self.assertEqual([(b["id"], b["consumeMoney"]) for b in got],
                         [("B1", 244.5), ("B2", 38), ("B3", 36), ("B5", 18)])
        self.assertEqual([b["consumes"] for b in got], [[]] * 4)
        self.assertIsNone(self.data("/group-room/all/0202"))

    def test_hand_brands_with_the_bill_holding_each(self):
        self.assertEqual(self.data("/hand_brand/all/0101"), [
            {"id": "0101-H01", "state": "空闲", "cardId": "HB001", "showId": "001", "groupId": "J1",
             "shopId": "0101", "receiveId": "B1", "version": 3},
            {"id": "0101-H02", "state": "空闲", "cardId": "HB002", "showId": "002", "groupId": "",
             "shopId": "0101", "receiveId": "B3", "version": 1},
            {"id": "0101-H04", "state": "空闲", "cardId": "HB5%", "showId": "050", "groupId": "",
             "shopId": "0101", "receiveId": "", "version": 0},
        ])  # 0101-H03 is hidden
        self.assertIsNone(self.data("/hand_brand/all/0202"))


@unittest.skipUnless(os.path.exists(FAKETIME_LIB), "libfaketime is not installed")
class TeaOperations(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = demo_server(frozen_clock_env(cls))
        cls.addClassCleanup(cls.server.cleanup)
        cls.token = cls.server.login()

    def setUp(self):
        seed(self.server.sql)

    def tea(self, op, line, bill, tea_type, version=0, room="", user="admin", platform=""):
        body = {"id": line, "receiveId": bill, "version": version, "operationType": op, "operationValue": room,
                "teaType": tea_type, "userId": user, "shopId": "0101", "platformType": platform}
        r = self.server.post("/api/v1/bill/modify-tea", body, token=self.token)
        return r.status, r.json()

    def assertOk(self, answer):
        self.assertEqual(answer, (200, {"code": 200, "data": None, "msg": "ok"}))

    def assertRefused(self, answer, text):
        self.assertEqual(answer, (500, {"code": 500, "data": text, "msg": "fail"}))

    def ended(self, table, key):
        return self.server.sql("SELECT F_ENDDATETIME FROM %s WHERE F_ID = ?" % table, (key,))[0][0]

    def tea_bills(self):
        return self.server.sql("SELECT F_ID, F_ENDDATETIME FROM T_TEABILL ORDER BY F_ID")

    def logs(self):
        return self.server.sql("SELECT F_TABLENAME, F_KEYID, F_CONSUMEID, F_RECEIVEID, F_OPERATION, F_USERNAME, "
                               "F_SHOPID, F_REMARK, F_ROOMID, F_HANDBRANDID, F_PLATFORMTYPE, F_IsUpload, F_DATETIME "
                               "FROM T_UPDATELOG ORDER BY rowid")

    def snapshot(self):
        s = self.server.sql
        return (s("SELECT * FROM T_CONSUME ORDER BY F_ID"), s("SELECT * FROM T_GRATISTCONSUME ORDER BY F_ID"),
                s("SELECT F_ID, F_VERSION FROM T_RECEIVE ORDER BY F_ID"), self.tea_bills(), self.logs())

    def version(self, bill):
        return self.server.sql("SELECT F_VERSION FROM T_RECEIVE WHERE F_ID = ?", (bill,))[0][0]

    def test_delivering_closes_the_tea_bill_with_the_last_waiting_line(self):
        sub = Subscriber(self.server.mqtt_port, "/vop/roomstate")
        self.addCleanup(sub.close)
        self.assertOk(self.tea(0, "F1", "B1", 0, platform="手机"))
        self.assertEqual(self.ended("T_GRATISTCONSUME", "F1"), SHOP_NOW)
        self.assertEqual(self.tea_bills(), [("TB1", None), ("TB2", None)])  # C2 still waits
        self.assertEqual(json.loads(sub.payload(timeout=30)), {"refreshAll": True, "Cmd": 0})
        self.assertOk(self.tea(0, "C2", "B1", 1))
        self.assertEqual(self.ended("T_CONSUME", "C2"), SHOP_NOW)
        self.assertEqual(self.tea_bills(), [("TB1", SHOP_NOW), ("TB2", None)])
        self.assertEqual(self.logs(), [
            ("T_GRATISTCONSUME", "F1", "F1", "B1", "送茶水(单)", "admin", "0101", "送茶水：菊花茶", "0101-R01",
             "0101-H01", "手机", 0, SHOP_NOW),
            ("T_CONSUME", "C2", "C2", "B1", "送茶水(单)", "admin", "0101", "送茶水：菊花茶", "0101-R01", "0101-H01",
             "录单台", 0, SHOP_NOW),
        ])
        self.assertEqual(self.version("B1"), 3)  # deliveries leave the bill as it is
        before = self.snapshot()
        self.assertRefused(self.tea(0, "C2", "B1", 1), "茶水已送达,不用重复送达")
        self.assertEqual(self.snapshot(), before)

    def test_deleting_a_line_checks_the_version(self):
        before = self.snapshot()
        self.assertRefused(self.tea(1, "F1", "B1", 0, version=2), "接待单信息变更过，请重新加载")
        self.assertEqual(self.snapshot(), before)
        self.assertOk(self.tea(1, "F1", "B1", 0, version=3))
        self.assertEqual(self.server.sql("SELECT COUNT(*) FROM T_GRATISTCONSUME WHERE F_ID = 'F1'"), [(0,)])
        self.assertEqual(self.version("B1"), 4)
        self.assertOk(self.tea(1, "C2", "B1", 1, version=4))
        self.assertEqual(self.server.sql("SELECT COUNT(*) FROM T_CONSUME WHERE F_ID = 'C2'"), [(0,)])
        self.assertEqual(self.version("B1"), 5)
        self.assertEqual([(l[0], l[1], l[4], l[7]) for l in self.logs()],
                         [("T_GRATISTCONSUME", "F1", "录单-删茶水", "送茶水：菊花茶"),
                          ("T_CONSUME", "C2", "录单-删茶水", "送茶水：菊花茶")])

    def test_deletions_that_are_refused_change_nothing(self):
        cases = [
            ("another bill's drink", ("C5", "B1", 1, 3), "茶水不属于该接待单"),
            ("another bill's free item", ("F2", "B1", 0, 3), "茶水不属于该接待单"),
            ("a massage item", ("C1", "B1", 1, 3), "不是茶水,不能删除"),
            ("a settled bill", ("C6", "B4", 1, 5), "接待单已结账,不能删除茶水"),
            ("a pre-settled bill", ("C7", "B5", 1, 2), "接待单已预结,不能删除茶水"),
        ]
        before = self.snapshot()
        for name, (line, bill, tea_type, version), text in cases:
            with self.subTest(name):
                self.assertRefused(self.tea(1, line, bill, tea_type, version=version), text)
                self.assertEqual(self.snapshot(), before)

    def test_delivering_a_room_delivers_every_waiting_line_of_its_bills(self):
        self.assertOk(self.tea(2, "x", "B1", 0, room="0101-R01"))
        for table, key in [("T_CONSUME", "C2"), ("T_GRATISTCONSUME", "F1"), ("T_GRATISTCONSUME", "F2")]:
            self.assertEqual(self.ended(table, key), SHOP_NOW, key)
        self.assertEqual(self.ended("T_CONSUME", "C1"), None)  # a service, not tea
        self.assertEqual(self.ended("T_CONSUME", "C5"), "2026-03-01 13:25:00")  # another room
        self.assertEqual(self.tea_bills(), [("TB1", SHOP_NOW), ("TB2", SHOP_NOW)])
        self.assertEqual([(l[1], l[3], l[4], l[8], l[9]) for l in self.logs()], [
            ("C2", "B1", "送茶水(批)", "0101-R01", "0101-H01"),
            ("F1", "B1", "送茶水(批)", "0101-R01", "0101-H01"),
            ("F2", "B2", "送茶水(批)", "0101-R01", None),  # a bill without hand brand
        ])
        # Nothing waits any more: a second round writes nothing.
        before = self.snapshot()
        self.assertOk(self.tea(2, "x", "B1", 0, room="0101-R01"))
        self.assertEqual(self.snapshot(), before)

    def test_bad_requests(self):
        before = self.snapshot()
        r = self.server.post("/api/v1/bill/modify-tea", {"id": "F1", "receiveId": "B1", "shopId": "0101"},
                             token=self.token)
        self.assertRefused((r.status, r.json()), "参数不正确")
        r = self.server.post("/api/v1/bill/modify-tea", {"id": "F1", "receiveId": "B1", "userId": "u",
                                                         "shopId": "0101", "version": "3"}, token=self.token)
        self.assertRefused((r.status, r.json()), "请检查参数")
        self.assertRefused(self.tea(7, "F1", "B1", 0), "茶水操作类型不正确")
        self.assertEqual(self.snapshot(), before)


if __name__ == "__main__":
    unittest.main()
