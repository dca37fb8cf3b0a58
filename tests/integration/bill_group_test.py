"""Groups, room and hand brand changes and combination of bills through POST
/api/v1/consume-order/group, /consume-order/cancel-group, /bill/transfer-room and /bill/combine,
on the real binary with a seeded demo shop and the shop clock frozen at 14:30 by libfaketime:
the bills, change-log rows and room states each call leaves, the notices that follow, and the
refusals that leave every row as it was."""
import json
import os
import queue
import unittest

from room_test import FAKETIME_LIB, SHOP_NOW, demo_server, frozen_clock_env
from notices import Subscriber

GROUP = "/api/v1/consume-order/group"
CANCEL_GROUP = "/api/v1/consume-order/cancel-group"
TRANSFER = "/api/v1/bill/transfer-room"
COMBINE = "/api/v1/bill/combine"

TABLES = ["T_RECEIVE", "T_UPDATELOG", "T_ROOM", "T_AUTOID"]
LOG_COLUMNS = ("F_TABLENAME, F_KEYID, F_RECEIVEID, F_OPERATION, F_USERNAME, F_SHOPID, F_ROOMID, F_HANDBRANDID, "
               "F_REMARK, F_PLATFORMTYPE, F_IsUpload, F_DATETIME")


def ok(data=None):
    return 200, {"code": 200, "data": data, "msg": "ok"}


def refused(text):
    return 500, {"code": 500, "data": text, "msg": "fail"}


@unittest.skipUnless(os.path.exists(FAKETIME_LIB), "libfaketime is not installed")
class BillGroup(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = demo_server(frozen_clock_env(cls))
        cls.addClassCleanup(cls.server.cleanup)
        cls.token = cls.server.login()
        cls.server.sql("INSERT INTO T_HANDBRAND (F_ID, F_STATE, F_SHOPID, F_CARDID, F_SHOWID, F_TYPE, F_ISHIDE) VALUES "
                       "('0101-H04', '空闲', '0101', 'HB004', '004', '普通', 0), "
                       "('0101-H05', '空闲', '0101', 'HB005', '005', '普通', 0)")

    def setUp(self):
        s = self.server.sql
        for t in ("T_RECEIVE", "T_UPDATELOG"):
            s("DELETE FROM " + t)
        s("DELETE FROM T_AUTOID WHERE F_ID IN ('T_JOINID', 'T_RECEIVE')")
        s("UPDATE T_ROOM SET F_STATE = '空闲', F_CHECKINAMOUNT = 0, F_ISDIRTY = 0")
        # B1 in room 101 on hand brand 001, B2 in room 102 on hand brand 002, both at version 1.
        self.seed("0101-B1", "0101-R01", "0101-H01")
        self.seed("0101-B2", "0101-R02", "0101-H02")

    def seed(self, bill, room, hand, version=1, pay=None, group=None, checkout=None):
        self.server.sql("INSERT INTO T_RECEIVE (F_ID, F_DATETIME, F_SHOPID, F_ROOMID, F_HANDBRANDID, F_AMOUNT, F_VERSION, "
                        "F_PAYID, F_JOINID, F_CHECKOUTID) VALUES (?, '2026-03-01 14:00:00', '0101', ?, ?, 1, ?, ?, ?, ?)",
                        (bill, room, hand, version, pay, group, checkout))
        if room:
            self.server.sql("UPDATE T_ROOM SET F_STATE = '使用中', F_CHECKINAMOUNT = F_CHECKINAMOUNT + 1 WHERE F_ID = ?",
                            (room,))

    def call(self, path, body):
        r = self.server.post(path, body, token=self.token)
        return r.status, r.json()

    def bills(self):
        return self.server.sql("SELECT F_ID, F_ROOMID, F_HANDBRANDID, F_JOINID, F_PAYID, F_VERSION FROM T_RECEIVE "
                               "ORDER BY F_ID")

    def logs(self):
        return self.server.sql("SELECT " + LOG_COLUMNS + " FROM T_UPDATELOG ORDER BY rowid")

    def rooms(self):
        return dict(self.server.sql("SELECT F_ID, F_STATE FROM T_ROOM WHERE F_ID LIKE '0101-R0%'"))

    def snapshot(self):
        return {t: self.server.sql("SELECT * FROM %s ORDER BY 1, 2" % t) for t in TABLES}

    def subscribe(self, topic="/vop/roomstate"):
        sub = Subscriber(self.server.mqtt_port, topic)
        self.addCleanup(sub.close)
        return sub

    def expect_board_notice(self, sub):
        topic, payload = sub.msgs.get(timeout=30)
        self.assertEqual((topic, json.loads(payload)), ("/vop/roomstate", {"refreshAll": True, "Cmd": 0}))

    def test_group_and_ungroup_with_the_payment_order(self):
        self.server.sql("UPDATE T_RECEIVE SET F_PAYID = 'P1' WHERE F_ID = '0101-B2'")
        rooms = self.subscribe()
        body = {"receives": [{"id": "0101-B1", "version": 1}, {"id": "0101-B2", "version": 1}], "userId": "前台小李",
                "shopId": "0101"}
        self.assertEqual(self.call(GROUP, body), ok("-000001"))
        self.assertEqual(self.bills(), [("0101-B1", "0101-R01", "0101-H01", "-000001", "P1", 2),
                                        ("0101-B2", "0101-R02", "0101-H02", "-000001", "P1", 2)])
        self.assertEqual(self.logs(), [
            ("T_RECEIVE", "0101-B1", "0101-B1", "组团", "前台小李", "0101", None, None, "接待单[0101-B1]加入团体:-000001",
             "录单台", 0, SHOP_NOW),
            ("T_PROPAYMENTLIST", "P1", "0101-B1", "支付订单-加入订单", "前台小李", "0101", None, None,
             "接待单[0101-B1]加入支付订单:P1", "录单台", 0, SHOP_NOW),
            ("T_RECEIVE", "0101-B2", "0101-B2", "组团", "前台小李", "0101", None, None, "接待单[0101-B2]加入团体:-000001",
             "录单台", 0, SHOP_NOW)])
        self.expect_board_notice(rooms)

        # Grouping again with a bill of the group keeps the group.
        self.seed("0101-B3", "0101-R03", None)
        body = {"receives": [{"id": "0101-B3", "version": 1}, {"id": "0101-B1", "version": 2}], "userId": "u",
                "shopId": "0101"}
        self.assertEqual(self.call(GROUP, body), ok("-000001"))

        self.server.sql("DELETE FROM T_UPDATELOG")
        body = {"receives": [{"id": "0101-B1", "version": 3}, {"id": "0101-B2", "version": 2},
                             {"id": "0101-B3", "version": 2}], "userId": "u", "shopId": "0101"}
        self.assertEqual(self.call(CANCEL_GROUP, body), ok())
        self.assertEqual([b[3:5] for b in self.bills()], [(None, None)] * 3)
        ops = self.server.sql("SELECT F_KEYID, F_OPERATION, F_REMARK FROM T_UPDATELOG ORDER BY rowid")
        self.assertEqual(ops, [(k, op, "接待单[%s]%s" % (b, tail))
                               for b in ("0101-B1", "0101-B2", "0101-B3")
                               for k, op, tail in ((b, "取消组团", "离开团体:-000001"),
                                                   ("P1", "支付订单-离开订单", "离开支付订单:P1"))])
        # Not a group any more.
        body["receives"] = [{"id": "0101-B1", "version": 4}]
        self.assertEqual(self.call(CANCEL_GROUP, body), refused("非团体单，不能进行取消组团操作"))

    def test_group_with_new_hand_brands(self):
        body = {"handBrandIds": ["0101-H04", "0101-H05"], "receives": [{"id": "0101-B1", "version": 1}],
                "userId": "u", "shopId": "0101"}
        self.assertEqual(self.call(GROUP, body), ok("-000001"))
        self.assertEqual(self.bills(), [
            ("0101-00000001", None, "0101-H04", "-000001", None, 0),
            ("0101-00000002", None, "0101-H05", "-000001", None, 0),
            ("0101-B1", "0101-R01", "0101-H01", "-000001", None, 2),
            ("0101-B2", "0101-R02", "0101-H02", None, None, 1)])
        self.assertEqual(self.server.sql("SELECT F_DATETIME, F_USERID, F_SHOPID, F_AMOUNT, F_MALEAMOUNT FROM T_RECEIVE "
                                         "WHERE F_ID = '0101-00000001'"), [(SHOP_NOW, "u", "0101", 1, 1)])
        self.assertEqual(self.server.sql("SELECT F_KEYID, F_OPERATION FROM T_UPDATELOG ORDER BY rowid"),
                         [("0101-B1", "组团"), ("0101-00000001", "组团开单"), ("0101-00000002", "组团开单")])
        # The hand brand is in use now; an unknown or hidden-from-the-shop one is not a hand brand.
        for hands, text in ((["0101-H04"], "不能绑定到已使用的手牌"), (["0101-H09"], "请选择正确的手牌号"),
                            ([""], "请选择正确的手牌号")):
            with self.subTest(hands):
                before = self.snapshot()
                self.assertEqual(self.call(GROUP, {"handBrandIds": hands, "userId": "u", "shopId": "0101"}),
                                 refused(text))
                after = self.snapshot()
                before.pop("T_AUTOID"), after.pop("T_AUTOID")  # a group key drawn stays spent
                self.assertEqual(after, before)
        # Nothing named: no group and nothing written.
        self.assertEqual(self.call(GROUP, {"userId": "u", "shopId": "0101"}), ok(""))

    def test_move_bills_from_two_rooms_into_one(self):
        rooms = self.subscribe()
        body = {"receives": [{"id": "0101-B1", "version": 1}, {"id": "0101-B2", "version": 1}], "operationType": 0,
                "operationValue": "0101-R03", "userId": "u", "shopId": "0101"}
        self.assertEqual(self.call(TRANSFER, body), ok())
        self.assertEqual([b[:2] + b[5:] for b in self.bills()], [("0101-B1", "0101-R03", 2), ("0101-B2", "0101-R03", 2)])
        self.assertEqual(self.rooms(), {"0101-R01": "空闲", "0101-R02": "空闲", "0101-R03": "使用中"})
        self.assertEqual(self.server.sql("SELECT F_CHECKINAMOUNT FROM T_ROOM WHERE F_ID = '0101-R03'"), [(2,)])
        self.assertEqual(self.logs()[:2], [
            ("T_RECEIVE", "0101-B1", "0101-B1", "换房间", "u", "0101", "201", "001", "房间[101->201]", "录单台", 0,
             SHOP_NOW),
            ("T_RECEIVE", "0101-B2", "0101-B2", "换房间", "u", "0101", "201", "002", "房间[102->201]", "录单台", 0,
             SHOP_NOW)])
        # Then the rooms' own rows: the new one in use, each old one free.
        self.assertEqual(self.server.sql("SELECT F_KEYID, F_REMARK FROM T_UPDATELOG WHERE F_TABLENAME = 'T_ROOM' "
                                         "ORDER BY rowid"),
                         [("0101-R03", "设置房间状态 状态 [使用中]"), ("0101-R01", "设置房间状态 状态 [空闲]"),
                          ("0101-R02", "设置房间状态 状态 [空闲]")])
        self.expect_board_notice(rooms)
        body["receives"] = [{"id": "0101-B1", "version": 2}]
        self.assertEqual(self.call(TRANSFER, body), refused("同一房间无需转房"))

    def test_an_old_room_with_another_bill_stays_in_use(self):
        self.seed("0101-B3", "0101-R01", "0101-H04")
        body = {"receives": [{"id": "0101-B1", "version": 1}], "operationType": 0, "operationValue": "0101-R02",
                "userId": "u", "shopId": "0101"}
        self.assertEqual(self.call(TRANSFER, body), ok())
        self.assertEqual(self.rooms(), {"0101-R01": "使用中", "0101-R02": "使用中", "0101-R03": "空闲"})

    def test_hand_brand_change_and_its_refusals(self):
        def change(bills, hand, op=1):
            return self.call(TRANSFER, {"receives": bills, "operationType": op, "operationValue": hand, "userId": "u",
                                        "shopId": "0101"})

        b1 = [{"id": "0101-B1", "version": 1}]
        cases = [
            ("its own hand brand", b1, "0101-H01", "同一手牌无需重复绑定"),
            ("another bill's hand brand", b1, "0101-H02", "不能绑定到已使用的手牌"),
            ("two bills", b1 + [{"id": "0101-B2", "version": 1}], "0101-H04", "多个接待单不允许绑定同一手牌"),
            ("an unknown hand brand", b1, "0101-H09", "请选择正确的手牌号"),
            ("no hand brand", b1, "", "请选择正确的手牌号"),
            ("a stale version", [{"id": "0101-B1", "version": 0}], "0101-H04", "接待单信息变更过，请重新加载"),
        ]
        for name, bills, hand, text in cases:
            with self.subTest(name):
                before = self.snapshot()
                self.assertEqual(change(bills, hand), refused(text))
                self.assertEqual(self.snapshot(), before)
        self.assertEqual(change(b1, "0101-H04"), ok())
        self.assertEqual(self.bills()[0], ("0101-B1", "0101-R01", "0101-H04", None, None, 2))
        self.assertEqual(self.logs(), [("T_RECEIVE", "0101-B1", "0101-B1", "换手牌", "u", "0101", "101", "004",
                                        "手牌[001->004]", "录单台", 0, SHOP_NOW)])
        self.assertEqual(self.rooms()["0101-R01"], "使用中")

    def test_combine_keeping_the_hand_brands(self):
        rooms = self.subscribe()
        self.seed("0101-B3", "0101-R03", None)
        body = {"oldReceives": [{"id": "0101-B1", "version": 1}, {"id": "0101-B3", "version": 1}],
                "newReceive": {"id": "0101-B2", "version": 1}, "isContinueHandbrand": True, "userId": "u",
                "shopId": "0101"}
        self.assertEqual(self.call(COMBINE, body), ok())
        self.assertEqual(self.bills(), [
            ("0101-00000001", "0101-R01", "0101-H01", None, None, 0),
            ("0101-B1", None, None, "-000001", None, 2),
            ("0101-B2", "0101-R02", "0101-H02", "-000001", None, 2),
            ("0101-B3", None, None, "-000001", None, 2)])
        self.assertEqual(self.server.sql("SELECT F_KEYID, F_OPERATION, F_REMARK FROM T_UPDATELOG "
                                         "WHERE F_TABLENAME = 'T_RECEIVE' ORDER BY rowid"),
                         [("0101-B1", "转单组团", "接待单[0101-B1]加入团体:-000001"),
                          ("0101-B3", "转单组团", "接待单[0101-B3]加入团体:-000001"),
                          ("0101-B2", "转单组团", "接待单[0101-B2]加入团体:-000001"),
                          ("0101-00000001", "转单开单", "转单保留手牌开新接待单[0101-00000001]")])
        # Room 101 keeps the new bill on hand brand 001; room 201 is left empty.
        self.assertEqual(self.rooms(), {"0101-R01": "使用中", "0101-R02": "使用中", "0101-R03": "空闲"})
        self.expect_board_notice(rooms)

    def test_combine_into_a_group_without_keeping_hand_brands(self):
        self.server.sql("UPDATE T_RECEIVE SET F_JOINID = 'G9', F_PAYID = 'P9' WHERE F_ID = '0101-B2'")
        body = {"oldReceives": [{"id": "0101-B1", "version": 1}], "newReceive": {"id": "0101-B2", "version": 1},
                "userId": "u", "shopId": "0101"}
        self.assertEqual(self.call(COMBINE, body), ok())
        self.assertEqual(self.bills(), [("0101-B1", None, None, "G9", "P9", 2),
                                        ("0101-B2", "0101-R02", "0101-H02", "G9", "P9", 1)])
        self.assertEqual(self.rooms()["0101-R01"], "空闲")

    def test_a_bill_changed_after_the_check_aborts_the_write(self):
        # Every change-log row written inside the call's transaction raises B2's version, after
        # the check before the transaction passed: the guarded rewrite of B2 refuses the call.
        s = self.server.sql
        s("CREATE TRIGGER TR_TEST_BUMP AFTER INSERT ON T_UPDATELOG BEGIN "
          "UPDATE T_RECEIVE SET F_VERSION = F_VERSION + 1 WHERE F_ID = '0101-B2'; END")
        self.addCleanup(s, "DROP TRIGGER IF EXISTS TR_TEST_BUMP")
        v1 = [{"id": "0101-B1", "version": 1}, {"id": "0101-B2", "version": 1}]
        for path, body in ((GROUP, {"receives": v1, "userId": "u", "shopId": "0101"}),
                           (TRANSFER, {"receives": v1, "operationType": 0, "operationValue": "0101-R03",
                                       "userId": "u", "shopId": "0101"})):
            with self.subTest(path):
                before = self.snapshot()
                before.pop("T_AUTOID")
                self.assertEqual(self.call(path, body), refused("接待单信息变更过，请重新加载"))
                after = self.snapshot()
                after.pop("T_AUTOID")
                self.assertEqual(after, before)

    def test_refusals_change_nothing(self):
        v1 = [{"id": "0101-B1", "version": 1}, {"id": "0101-B2", "version": 1}]
        move = {"operationType": 0, "operationValue": "0101-R03", "userId": "u", "shopId": "0101"}
        cases = [
            ("group: a stale version", None, GROUP,
             {"receives": [{"id": "0101-B1", "version": 0}], "userId": "u", "shopId": "0101"},
             refused("接待单信息变更过，请重新加载")),
            ("group: two groups", "UPDATE T_RECEIVE SET F_JOINID = F_ID", GROUP,
             {"receives": v1, "userId": "u", "shopId": "0101"}, refused("不同团体订单信息，不能操作")),
            ("group: a settled bill", "UPDATE T_RECEIVE SET F_CHECKOUTID = 'CK1' WHERE F_ID = '0101-B2'", GROUP,
             {"receives": v1, "userId": "u", "shopId": "0101"}, refused("已结账单不能进行此操作")),
            ("group: an unknown bill", None, GROUP,
             {"receives": [{"id": "0101-B9", "version": 0}], "userId": "u", "shopId": "0101"}, refused("接待单不存在")),
            ("group: no userId", None, GROUP, {"receives": v1, "shopId": "0101"}, refused("参数不正确")),
            ("group: an unreadable body", None, GROUP, "{", refused("请检查参数")),
            ("group: receives not a list", None, GROUP, {"receives": 1, "userId": "u", "shopId": "0101"},
             refused("请检查参数")),
            ("ungroup: an empty list", None, CANCEL_GROUP, {"receives": [], "userId": "u", "shopId": "0101"},
             refused("接待单不存在")),
            ("move: two payment orders", "UPDATE T_RECEIVE SET F_PAYID = F_ID", TRANSFER, dict(move, receives=v1),
             refused("接待单存在不同支付订单信息，不能操作")),
            ("move: a settled bill", "UPDATE T_RECEIVE SET F_CHECKOUTID = 'CK1' WHERE F_ID = '0101-B1'", TRANSFER,
             dict(move, receives=v1), refused("已结账单不能进行此操作")),
            ("move: a stale version", None, TRANSFER,
             dict(move, receives=[{"id": "0101-B1", "version": 1}, {"id": "0101-B2", "version": 2}]),
             refused("接待单信息变更过，请重新加载")),
            ("move: an empty list", None, TRANSFER, dict(move, receives=[]), refused("接待单不存在")),
            ("move: no list", None, TRANSFER, move, refused("接待单不存在")),
            ("move: an unknown room", None, TRANSFER, dict(move, receives=v1, operationValue="0101-R09"),
             refused("请选择正确的房间号")),
            ("move: an unknown operation", None, TRANSFER, dict(move, receives=v1, operationType=3),
             refused("参数不正确")),
            ("combine: an empty list", None, COMBINE,
             {"oldReceives": [], "newReceive": {"id": "0101-B2", "version": 1}, "userId": "u", "shopId": "0101"},
             refused("接待单不存在")),
            ("combine: a stale new bill", None, COMBINE,
             {"oldReceives": v1[:1], "newReceive": {"id": "0101-B2", "version": 0}, "userId": "u", "shopId": "0101"},
             refused("新接待单信息变更过，请重新加载")),
            ("combine: a settled new bill", "UPDATE T_RECEIVE SET F_CHECKOUTID = 'CK1' WHERE F_ID = '0101-B2'", COMBINE,
             {"oldReceives": v1[:1], "newReceive": {"id": "0101-B2", "version": 1}, "userId": "u", "shopId": "0101"},
             refused("已结账单不能进行此操作")),
            ("combine: no new bill", None, COMBINE, {"oldReceives": v1[:1], "userId": "u", "shopId": "0101"},
             refused("新接待单不存在")),
            ("combine: a settled old bill", "UPDATE T_RECEIVE SET F_CHECKOUTID = 'CK1' WHERE F_ID = '0101-B1'", COMBINE,
             {"oldReceives": v1[:1], "newReceive": {"id": "0101-B2", "version": 1}, "userId": "u", "shopId": "0101"},
             refused("已结账单不能进行此操作")),
        ]
        rooms = self.subscribe()
        # A board regeneration an earlier test started may still be on its way.
        try:
            while True:
                rooms.msgs.get(timeout=1)
        except queue.Empty:
            pass
        for name, setup, path, body, want in cases:
            with self.subTest(name):
                self.setUp()
                if setup:
                    self.server.sql(setup)
                before = self.snapshot()
                self.assertEqual(self.call(path, body), want)
                self.assertEqual(self.snapshot(), before)
        with self.assertRaises(queue.Empty):
            rooms.msgs.get(timeout=2)
        r = self.server.post(GROUP, {"receives": v1, "userId": "u", "shopId": "0101"})
        self.assertEqual(r.status, 401, "no token, no change")


if __name__ == "__main__":
    unittest.main()
