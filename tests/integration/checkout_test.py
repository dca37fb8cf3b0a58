"""Settlement through POST /api/v1/bill/checkout and reopening through POST /api/v1/update_checkout,
on the real binary with a seeded demo shop, the shop clock frozen at 14:30 by libfaketime and the
fake cloud over HTTPS: the whole checkout with its receipt, rows, rooms and notices; the partial
checkout that splits chosen items into a new bill; the refusals that change nothing; two checkouts
of one group at once; a checkout reopened from the cloud record and settled again."""
import json
import os
import sqlite3
import threading
import unittest

from fake_cloud import FakeCloud, answer, error_message
from harness import Server
from room_test import DEMO_SQL, FAKETIME_LIB, SHOP_NOW, demo_server, frozen_clock_env
from notices import Subscriber

CHECKOUT = "/api/v1/bill/checkout"
REOPEN = "/api/v1/update_checkout"
CLOUD_TOKEN = "terminal-cloud-token-77aa"

# Tables a checkout may write, each read whole in a fixed order.
TABLES = ["T_RECEIVE", "T_CONSUME", "T_CONSUMEWORKER", "T_PROPAYMENTLIST", "T_CHECKOUT", "T_CHECKOUTPAYMENT",
          "T_UPDATELOG", "T_TICKET", "T_CREDITINFO", "T_ROOM"]

MEMBER_INFO = json.dumps({"id": "M1", "name": "张三", "canCostMoney": 81.83, "cardTypeId": "CT1"})


class Seeding:
    """Bills, items, clocks and payment lines written straight into the shop database."""

    def reset(self):
        s = self.server.sql
        for trigger in ("TR_TEST_CHANGE_B2", "TR_TEST_PENDING_INSERT", "TR_TEST_PENDING_UPDATE", "TR_TEST_REFUSE_B2"):
            s("DROP TRIGGER IF EXISTS " + trigger)
        for t in TABLES[:-1] + ["T_CLIENT", "T_WORKERQUEUESTATISTICS", "T_WORKERQUEUESTATISTICS_H"]:
            s("DELETE FROM " + t)
        s("UPDATE T_ROOM SET F_STATE = '使用中', F_CHECKINAMOUNT = 0, F_ISDIRTY = 0")
        s("INSERT INTO T_CLIENT (F_ID, F_NAME) VALUES ('M1', '张三')")

    def bill(self, bill, room=None, version=1, pay_id="P1", checkout=None):
        self.server.sql("INSERT INTO T_RECEIVE (F_ID, F_DATETIME, F_SHOPID, F_ROOMID, F_AMOUNT, F_VERSION, F_PAYID, "
                        "F_CHECKOUTID) VALUES (?, '2026-03-01 14:00:00', '0101', ?, 1, ?, ?, ?)",
                        (bill, room, version, pay_id, checkout))

    def item(self, item, bill, gathering, receivable=None, end="2026-03-01 14:25:00", goods="0101-G01"):
        receivable = gathering if receivable is None else receivable
        self.server.sql("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_PRICE, F_OLDPRICE, F_AMOUNT, F_REBATE, "
                        "F_CLIENTREBATE, F_RECEIVABLESUM, F_GATHERINGSUM, F_OLDSUM, F_STARTDATETIME, F_ENDDATETIME, "
                        "F_ENTERDATETIME) VALUES (?, ?, ?, ?, ?, 1, 100, 100, ?, ?, ?, '2026-03-01 14:05:00', ?, "
                        "'2026-03-01 14:01:00')",
                        (item, bill, goods, gathering, receivable, receivable, gathering, receivable, end))

    def clock(self, clock, item, bill, headship="01", worker="0101-W001", money=0, deduct=0):
        self.server.sql("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, "
                        "F_MONEY, F_DEDUCT, F_MONEYFACTOR, F_DEDUCTFACTOR) VALUES (?, ?, ?, ?, ?, ?, ?, 50, 10)",
                        (clock, item, bill, headship, worker, money, deduct))

    def line(self, line, kind, money, name, pay_id="P1", consume=None, available=1, client=None, extend=None,
             at="2026-03-01 14:10:00", fact=0, present=0):
        self.server.sql("INSERT INTO T_PROPAYMENTLIST (F_ID, F_PAYID, F_TYPE, F_MONEY, F_NAME, F_CONSUMEID, F_AVAILABLE, "
                        "F_CLIENTID, F_EXTENDINFO, F_DATETIME, F_SHOPID, F_CLIENTFACTMONEY, F_CLIENTPRESENTMONEY) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0101', ?, ?)",
                        (line, pay_id, kind, money, name, consume, available, client, extend, at, fact, present))

    def checkout(self, receives, consume_ids=None, token=None):
        body = {"receives": [{"id": b, "version": v} for b, v in receives], "userId": "收银小王", "shopId": "0101"}
        if consume_ids is not None:
            body["consumeIDs"] = consume_ids
        return self.server.post(CHECKOUT, body, token=token or self.token)

    def snapshot(self):
        return {t: self.server.sql("SELECT * FROM %s ORDER BY 1" % t) for t in TABLES}

    def subscribe(self, topic):
        sub = Subscriber(self.server.mqtt_port, topic)
        self.addCleanup(sub.close)
        return sub

    def group(self, prefix="", room1="0101-R01", room2="0101-R02"):
        """Two bills paid together: 88.2 and 29.97 (90% of 33.3), by cash 100 and member card 18.17."""
        b1, b2 = prefix + "B1", prefix + "B2"
        self.bill(b1, room1, pay_id=prefix + "P1")
        self.bill(b2, room2, pay_id=prefix + "P1")
        self.item(prefix + "C1", b1, 88.2, 98)
        self.item(prefix + "C2", b2, 29.97, 33.3, goods="0101-G02")
        self.clock(prefix + "K1", prefix + "C1", b1)                  # 足疗技师 on 足底按摩: template 1
        self.clock(prefix + "K2", prefix + "C1", b1, headship="02", worker="0101-W003", money=5, deduct=7)  # none
        self.line(prefix + "L1", 0, 100, "现金", pay_id=prefix + "P1")
        self.line(prefix + "L2", 1, 18.17, "储值卡", pay_id=prefix + "P1", client="M1", extend=MEMBER_INFO,
                  at="2026-03-01 14:11:00", fact=10, present=8.17)
        return [(b1, 1), (b2, 1)]


@unittest.skipUnless(os.path.exists(FAKETIME_LIB), "libfaketime is not installed")
class Checkout(Seeding, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = demo_server(frozen_clock_env(cls))
        cls.addClassCleanup(cls.server.cleanup)
        cls.token = cls.server.login()

    def setUp(self):
        self.reset()

    def test_whole_checkout_stamps_the_group_frees_the_rooms_and_answers_the_receipt(self):
        s = self.server.sql
        receives = self.group()
        rooms = self.subscribe("/vop/roomstate")
        workers = self.subscribe("/vop/workerstate")
        r = self.checkout(receives)
        self.assertEqual((r.status, r.json()["msg"]), (200, "ok"), r.text())
        data = r.json()["data"]
        [(checkout_id, when, consume, rebate_money, oddment, kind, user, ticket, effect, bills, gathering_sum,
          pay_id)] = s("SELECT F_ID, F_DATETIME, F_CONSUME, F_REBATEMONEY, F_ODDMENT, F_TYPE, F_USERID, F_TICKET, "
                       "F_EFFECT, F_RECEIVEID, F_GATHERINGSUM, F_PAYID FROM T_CHECKOUT")
        self.assertEqual((when, consume, rebate_money, oddment, kind, user, ticket, effect, bills, gathering_sum, pay_id),
                         (SHOP_NOW, 131.3, 13.13, 0, "现金|储值卡", "收银小王", 0, "满意", "B1 B2", 100, "P1"))
        self.assertEqual(data["checkoutID"], checkout_id)
        self.assertEqual((data["datetime"], data["consumeMoney"], data["money"], data["rebateMoney"],
                          data["gatheringMoney"], data["userId"], data["shopId"]),
                         (SHOP_NOW, 131.3, 100, 13.13, 100, "收银小王", "0101"))
        # Cash counts as business income (T_CHECKOUTTYPE), the member card does not; the member's
        # row carries its name, its balance after paying and the split of fact and gift money.
        got = [(p["type"], p["gathering"], p["clientId"], p["clientName"], p["clientCanCostMoney"], p["clientFactMoney"],
                p["clientPresentMoney"], p["checkoutId"]) for p in data["checkoutPaymentDTOList"]]
        self.assertEqual(got, [("现金", 100, "", "", 0, 0, 0, checkout_id),
                               ("储值卡", 18.17, "M1", "张三", 81.83, 10, 8.17, checkout_id)])
        self.assertEqual(s("SELECT F_TYPE, F_GATHERING, F_CLIENTID FROM T_CHECKOUTPAYMENT WHERE F_CHECKOUTID = ? "
                           "ORDER BY F_ID", (checkout_id,)), [("现金", 100, None), ("储值卡", 18.17, "M1")])
        # Both bills settled (their versions raised), lines under the pay id.
        self.assertEqual(s("SELECT F_ID, F_CHECKOUTID, F_PAYID, F_VERSION FROM T_RECEIVE ORDER BY F_ID"),
                         [("B1", checkout_id, "P1", 2), ("B2", checkout_id, "P1", 2)])
        self.assertEqual(s("SELECT DISTINCT F_PAYID FROM T_PROPAYMENTLIST"), [("P1",)])
        # The clock with a template takes it; the one without earns nothing.
        self.assertEqual(s("SELECT F_ID, F_GOODSDEDUCTAUTOID FROM T_CONSUMEWORKER WHERE F_ID = 'K1'"), [("K1", 1)])
        self.assertEqual(s("SELECT F_HEADSHIPID, F_MONEY, F_DEDUCT, F_MONEYFACTOR, F_DEDUCTFACTOR FROM T_CONSUMEWORKER "
                           "WHERE F_ID = 'K2'"), [("02", 0, 0, 0, 0)])
        self.assertEqual(s("SELECT F_TABLENAME, F_KEYID, F_RECEIVEID, F_OPERATION, F_REMARK, F_USERNAME, F_PLATFORMTYPE, "
                           "F_DATETIME FROM T_UPDATELOG WHERE F_TABLENAME = 'T_CHECKOUT' ORDER BY F_RECEIVEID"),
                         [("T_CHECKOUT", checkout_id, b, "结账", "接待单：B1 B2", "收银小王", "录单台", SHOP_NOW)
                          for b in ("B1", "B2")])
        # After the commit: both rooms checked out through the room operation, with its log rows.
        self.assertEqual(s("SELECT F_ID, F_STATE FROM T_ROOM WHERE F_ID IN ('0101-R01', '0101-R02') ORDER BY F_ID"),
                         [("0101-R01", "已结账"), ("0101-R02", "已结账")])
        self.assertEqual(s("SELECT F_KEYID, F_REMARK FROM T_UPDATELOG WHERE F_TABLENAME = 'T_ROOM' ORDER BY F_KEYID"),
                         [("0101-R01", "设置房间状态 状态 [已结账]"), ("0101-R02", "设置房间状态 状态 [已结账]")])
        topic, payload = rooms.msgs.get(timeout=30)
        self.assertEqual((topic, json.loads(payload)), ("/vop/roomstate", {"refreshAll": True, "Cmd": 0}))
        workers.expect_refresh()

    def test_a_failed_read_for_the_receipt_still_answers_the_committed_checkout(self):
        s = self.server.sql
        receives = self.group()
        # The payment kinds and the member names cannot be read once the checkout is committed.
        s("ALTER TABLE T_CHECKOUTTYPE RENAME TO T_CHECKOUTTYPE_AWAY")
        self.addCleanup(s, "ALTER TABLE T_CHECKOUTTYPE_AWAY RENAME TO T_CHECKOUTTYPE")
        s("ALTER TABLE T_CLIENT RENAME TO T_CLIENT_AWAY")
        self.addCleanup(s, "ALTER TABLE T_CLIENT_AWAY RENAME TO T_CLIENT")
        r = self.checkout(receives)
        self.assertEqual((r.status, r.json()["msg"]), (200, "ok"), r.text())
        data = r.json()["data"]
        self.assertEqual((data["money"], data["gatheringMoney"]), (0, 100))
        self.assertEqual([(p["type"], p["clientName"]) for p in data["checkoutPaymentDTOList"]],
                         [("现金", ""), ("储值卡", "")])
        self.assertEqual(s("SELECT F_ID FROM T_CHECKOUT"), [(data["checkoutID"],)])
        self.assertEqual(s("SELECT DISTINCT F_CHECKOUTID FROM T_RECEIVE"), [(data["checkoutID"],)])
        self.assertIn("读取营业收入类型出错", self.server.out())

    def test_tickets_and_credit_records_are_stamped_with_the_checkout(self):
        s = self.server.sql
        self.bill("B1", "0101-R01")
        self.item("C1", "B1", 50)
        # A Koubei coupon on the item (no pay id until the checkout) and a credit of the rest.
        s("INSERT INTO T_PROPAYMENTLIST (F_ID, F_TYPE, F_MONEY, F_NAME, F_CONSUMEID, F_AVAILABLE, F_TICKETID, "
          "F_TicketOperationType, F_DATETIME, F_SHOPID) VALUES ('L1', 4, 20, '口碑代金券', 'C1', 1, 'T1,T2', 3, "
          "'2026-03-01 14:09:00', '0101')")
        self.line("L2", 2, 30, "挂账", extend=json.dumps({"id": "CR1", "money": 30, "userInfoID": "U7"}))
        s("INSERT INTO T_TICKET (F_ID, F_MONEY, F_CONSUMEID) VALUES ('T1', 10, 'C1'), ('T2', 10, 'C1'), ('T3', 10, 'C9')")
        s("INSERT INTO T_CREDITINFO (F_ID, F_MONEY, F_PAYID) VALUES ('CR1', 30, 'P1'), ('CR2', 5, 'P9')")
        r = self.checkout([("B1", 1)])
        self.assertEqual((r.status, r.json()["msg"]), (200, "ok"), r.text())
        checkout_id = r.json()["data"]["checkoutID"]
        self.assertEqual(s("SELECT F_TICKET, F_GATHERINGSUM, F_TYPE FROM T_CHECKOUT"), [(20, 0, None)])
        self.assertEqual(s("SELECT F_TYPE, F_GATHERING FROM T_CHECKOUTPAYMENT ORDER BY F_ID"), [("口碑券", 20), ("挂账", 30)])
        self.assertEqual(s("SELECT F_ID, F_CHECKOUTID, F_CHECKOUTUSER, F_CHECKOUTSHOPID, F_CHECKOUTTIME FROM T_TICKET "
                           "ORDER BY F_ID"),
                         [("T1", checkout_id, "收银小王", "0101", SHOP_NOW), ("T2", checkout_id, "收银小王", "0101", SHOP_NOW),
                          ("T3", None, None, None, None)])
        self.assertEqual(s("SELECT F_ID, F_CHECKOUTID FROM T_CREDITINFO ORDER BY F_ID"), [("CR1", checkout_id), ("CR2", None)])
        self.assertEqual(s("SELECT F_ID, F_PAYID FROM T_PROPAYMENTLIST ORDER BY F_ID"), [("L1", "P1"), ("L2", "P1")])

    def test_partial_checkout_splits_the_chosen_items_into_a_settled_bill(self):
        s = self.server.sql
        self.bill("B3", "0101-R03", pay_id="P3")
        for n in range(1, 6):
            self.item("C3%d" % n, "B3", 10)
        self.clock("K31", "C31", "B3")
        self.clock("K34", "C34", "B3")
        self.line("L3", 0, 30, "现金", pay_id="P3")
        r = self.checkout([("B3", 1)], ["C31", "C32", "C33"])
        self.assertEqual((r.status, r.json()["msg"]), (200, "ok"), r.text())
        data = r.json()["data"]
        [(new_bill, checkout_id, pay_id, amount, male, version)] = s(
            "SELECT F_ID, F_CHECKOUTID, F_PAYID, F_AMOUNT, F_MALEAMOUNT, F_VERSION FROM T_RECEIVE WHERE F_ID <> 'B3'")
        self.assertEqual((checkout_id, pay_id, amount, male, version), (data["checkoutID"], "P3", 1, 1, 0))
        self.assertEqual(s("SELECT F_CONSUME, F_RECEIVEID, F_GATHERINGSUM FROM T_CHECKOUT"), [(30, new_bill, 30)])
        self.assertEqual(s("SELECT F_ID FROM T_CONSUME WHERE F_RECEIVEID = ? ORDER BY F_ID", (new_bill,)),
                         [("C31",), ("C32",), ("C33",)])
        # The original stays open with the two other items and leaves the group.
        self.assertEqual(s("SELECT F_CHECKOUTID, F_PAYID, F_VERSION FROM T_RECEIVE WHERE F_ID = 'B3'"), [(None, None, 2)])
        self.assertEqual(s("SELECT F_ID FROM T_CONSUME WHERE F_RECEIVEID = 'B3' ORDER BY F_ID"), [("C34",), ("C35",)])
        # Each clock stays with its item.
        self.assertEqual(s("SELECT F_ID, F_RECEIVEID FROM T_CONSUMEWORKER ORDER BY F_ID"), [("K31", new_bill), ("K34", "B3")])
        # The room still holds the open bill.
        self.assertEqual(s("SELECT F_STATE FROM T_ROOM WHERE F_ID = '0101-R03'"), [("使用中",)])

    def test_refusals_change_nothing(self):
        sql = self.server.sql
        both = lambda: self.checkout([("B1", 1), ("B2", 1)])

        def settled():
            self.bill("B1", "0101-R01", version=2, checkout="0101-00000099")
            self.item("C1", "B1", 10)
            self.line("L1", 0, 10, "现金")

        def open_item():
            self.bill("B1", "0101-R01")
            self.item("C1", "B1", 10, end=None)
            self.line("L1", 0, 10, "现金")

        def pending_line():
            self.group()
            sql("UPDATE T_PROPAYMENTLIST SET F_MONEY = 81.83 WHERE F_ID = 'L1'")
            self.line("L9", 7, 36.34, "微信支付", available=0)

        def changed_while_saving():
            # Another writer raises B2's version once B1 is stamped: the guarded rewrite of B2
            # changes no row and the whole checkout rolls back, B1's stamp with it.
            self.group()
            sql("CREATE TRIGGER TR_TEST_CHANGE_B2 AFTER UPDATE ON T_RECEIVE WHEN NEW.F_ID = 'B1' "
                "AND NEW.F_CHECKOUTID IS NOT NULL BEGIN UPDATE T_RECEIVE SET F_VERSION = F_VERSION + 1 "
                "WHERE F_ID = 'B2'; END")

        def turned_pending_while_saving():
            # A member card cancel marks its line pending (its refund under way) after the
            # checkout read the lines: the checkout's key is drawn in its transaction, and the
            # trigger on that draw plays the cancel.
            self.group()
            for when in ("INSERT", "UPDATE"):
                sql("CREATE TRIGGER TR_TEST_PENDING_%s AFTER %s ON T_AUTOID WHEN NEW.F_ID = 'T_CHECKOUT' BEGIN "
                    "UPDATE T_PROPAYMENTLIST SET F_AVAILABLE = 0, F_NAME = '储值卡-未扣款' WHERE F_ID = 'L2'; END"
                    % (when, when))

        # (name, seeding, request, message of the application code, answer)
        cases = [
            ("a line turned pending while the checkout is saved", turned_pending_while_saving, both, "fail",
             "接待单信息变更过，请重新加载"),
            ("stale version", self.group, lambda: self.checkout([("B1", 0), ("B2", 1)]), "fail",
             "接待单信息变更过，请重新加载"),
            ("a bill changed while the checkout is saved", changed_while_saving, both, "fail",
             "接待单信息变更过，请重新加载"),
            ("amount off by a cent",
             lambda: (self.group(), sql("UPDATE T_PROPAYMENTLIST SET F_MONEY = 99.99 WHERE F_ID = 'L1'")), both, "fail",
             "结账失败:支付金额不等于消费金额"),
            ("settled twice", settled, lambda: self.checkout([("B1", 2)]), "fail", "该接待单已结账，不能重复结账操作"),
            ("open item", open_item, lambda: self.checkout([("B1", 1)]), "fail", "结账失败:当前有未完成的项目"),
            ("two pay ids", lambda: (self.group(), sql("UPDATE T_RECEIVE SET F_PAYID = 'P2' WHERE F_ID = 'B2'")), both,
             "fail", "接待单存在不同支付订单信息，不能操作"),
            ("pending line", pending_line, both, "fail",
             "结账失败:有未完成的付款(储值卡未扣款或在线支付未确认)，请等其完成或撤销后再结账"),
            ("item of another bill", self.group, lambda: self.checkout([("B1", 1), ("B2", 1)], ["C1", "X9"]), "fail",
             "结账失败:所选项目不属于所选接待单"),
            ("unreadable body", self.group, lambda: self.server.post(CHECKOUT, "{receives", token=self.token), "fail",
             "请检查参数"),
            ("no shop", self.group,
             lambda: self.server.post(CHECKOUT, {"receives": [{"id": "B1", "version": 1}], "userId": "U"},
                                      token=self.token), "请求参数错误", "请提交正确的参数"),
        ]
        for name, seed, send, msg, text in cases:
            with self.subTest(name):
                self.reset()
                seed()
                before = self.snapshot()
                r = send()
                self.assertEqual((r.status, r.json()["msg"], r.json()["data"]), (500, msg, text))
                self.assertEqual(self.snapshot(), before)

    def test_two_checkouts_of_one_group_at_once_exactly_one_succeeds(self):
        s = self.server.sql
        for round_ in range(3):
            prefix = "R%d" % round_
            receives = self.group(prefix)
            barrier = threading.Barrier(2)
            results = [None, None]

            def run(i):
                barrier.wait(10)
                results[i] = self.checkout(receives)

            threads = [threading.Thread(target=run, args=(i,)) for i in range(2)]
            for t in threads:
                t.start()
            for t in threads:
                t.join(60)
            statuses = sorted(r.status for r in results)
            self.assertEqual(statuses, [200, 500], [r.text() for r in results])
            loser = next(r for r in results if r.status == 500)
            self.assertIn(loser.json()["data"], ("接待单信息变更过，请重新加载", "该接待单已结账，不能重复结账操作"))
            winner = next(r for r in results if r.status == 200).json()["data"]["checkoutID"]
            self.assertEqual(s("SELECT F_ID FROM T_CHECKOUT WHERE F_PAYID = ?", (prefix + "P1",)), [(winner,)])
            self.assertEqual(s("SELECT COUNT(*) FROM T_CHECKOUTPAYMENT WHERE F_CHECKOUTID = ?", (winner,)), [(2,)])
            self.assertEqual(s("SELECT DISTINCT F_CHECKOUTID FROM T_RECEIVE WHERE F_PAYID = ?", (prefix + "P1",)),
                             [(winner,)])


class Reopen(Seeding, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cloud = FakeCloud()
        cls.addClassCleanup(cls.cloud.close)
        deploy = "[App]\nJwtSecret={jwt}\nAppSecret={app}\n[Cloud]\nCaFile=%s\n" % cls.cloud.ca_file
        cls.server = Server(deploy_ini=deploy)
        cls.addClassCleanup(cls.server.cleanup)
        cls.server.add_user()
        con = sqlite3.connect(cls.server.db_path)
        with open(DEMO_SQL, encoding="utf-8") as f:
            con.executescript(f.read())
        con.close()
        # The real clock: the fake cloud's certificate is made now.
        cls.server.start()
        cls.server.sql("INSERT INTO T_WORKERQUEUEPARAMETER (F_KEY, F_ID, F_VALUE, F_SHOPID) VALUES "
                       "('it-member-uri', 'OnlineMemberServiceURI', ?, '0101')", (cls.cloud.base + "/member/",))
        cls.server.sql("INSERT INTO T_ROOM (F_ID, F_ROOMTYPEID, F_STATE, F_AMOUNT, F_CHECKINAMOUNT, F_SHOPID, "
                       "F_FLOORAUTOID, F_SHOWID, F_ISSEAT) VALUES ('0101-R10', '0101-RT1', '空闲', 2, 0, '0101', 1, "
                       "'110', 0)")
        cls.token = cls.server.login()

    def setUp(self):
        self.reset()
        self.cloud.reset()

    def reopen(self, checkout_id):
        return self.server.post(REOPEN, {"checkOutId": checkout_id, "userId": "收银小王", "tenantId": "1001",
                                         "shopCode": "KW01", "shopId": "0101", "token": CLOUD_TOKEN}, token=self.token)

    def test_reopened_group_is_open_again_without_its_old_checkout_and_settles_once_more(self):
        s = self.server.sql
        receives = self.group(room1="0101-R01", room2="0101-R10")
        self.bill("B3", "0101-R01")
        self.item("C3", "B3", 0)
        r = self.checkout(receives + [("B3", 1)])
        self.assertEqual(r.status, 200, r.text())
        old = r.json()["data"]["checkoutID"]
        self.assertEqual(s("SELECT F_STATE FROM T_ROOM WHERE F_ID IN ('0101-R01', '0101-R10') ORDER BY F_ID"),
                         [("已结账",), ("已结账",)])
        s("DELETE FROM T_UPDATELOG")

        def bill(id_, room):
            return {"id": id_, "roomId": room, "shopId": "0101", "payId": "P1", "checkOutId": old, "amount": 1,
                    "version": 2}

        record = {
            "receives": [bill("B1", "0101-R01"), bill("B2", "0101-R10"), bill("B3", "0101-R01")],
            "consumeList": [
                {"id": "C1", "receiveId": "B1", "goodsId": "0101-G01", "amount": 1, "price": 88.2, "receivableSum": 98,
                 "gatheringSum": 88.2, "endDateTime": "2026-03-01T14:25:00"},
                {"id": "C2", "receiveId": "B2", "goodsId": "0101-G02", "amount": 1, "price": 29.97,
                 "receivableSum": 33.3, "gatheringSum": 29.97, "endDateTime": "2026-03-01T14:25:00"},
                {"id": "", "receiveId": "B2"},
            ],
            "consumeWorkerList": [{"id": "K1", "consumeId": "C1", "receiveId": "B1", "headShipId": "01",
                                   "workerId": "0101-W002"}],
            "proPayMentLists": [{"id": "L1", "payId": "P1", "type": 0, "money": 100, "name": "现金", "availAble": 1,
                                 "shopId": "0101", "dateTime": "2026-03-01T14:10:00"}],
            "workerQueueStatisticsList": [{"id": "S1", "workerId": "0101-W002", "headShipId": "01",
                                           "consumeWorkerId": "K1", "shopId": "0101", "type": "正常"}],
        }
        s("INSERT INTO T_WORKERQUEUESTATISTICS_H (F_ID, F_WORKERID, F_HEADSHIPID, F_TYPE, F_CONSUMEWORKERID, F_SHOPID) "
          "VALUES ('S1', '0101-W001', '01', '正常', 'K1', '0101')")
        self.cloud.script("POST", "/member/check-out/update", answer(200, record))
        r = self.reopen(old)
        self.assertEqual((r.status, r.json()["msg"]), (200, "ok"), r.text())

        [req] = self.cloud.requests()
        self.assertEqual(req["path"], "/member/check-out/update")
        self.assertEqual(json.loads(req["body"])["checkOutId"], old)
        self.assertEqual(req["headers"].get("Authorization"), CLOUD_TOKEN)
        # Open again, the old checkout and its summary gone, the records written back.
        self.assertEqual(s("SELECT F_ID, F_CHECKOUTID, F_PAYID FROM T_RECEIVE ORDER BY F_ID"),
                         [("B1", None, "P1"), ("B2", None, "P1"), ("B3", None, "P1")])
        self.assertEqual(s("SELECT COUNT(*) FROM T_CHECKOUT"), [(0,)])
        self.assertEqual(s("SELECT COUNT(*) FROM T_CHECKOUTPAYMENT"), [(0,)])
        self.assertEqual(s("SELECT F_WORKERID FROM T_CONSUMEWORKER WHERE F_ID = 'K1'"), [("0101-W002",)])
        self.assertEqual(s("SELECT F_WORKERID FROM T_WORKERQUEUESTATISTICS_H WHERE F_ID = 'S1'"), [("0101-W002",)])
        self.assertEqual(s("SELECT COUNT(*) FROM T_WORKERQUEUESTATISTICS"), [(0,)])
        # Rooms 1 and 10 in use again, each set once.
        self.assertEqual(s("SELECT F_ID, F_STATE FROM T_ROOM WHERE F_ID IN ('0101-R01', '0101-R10') ORDER BY F_ID"),
                         [("0101-R01", "使用中"), ("0101-R10", "使用中")])
        self.assertEqual(s("SELECT F_KEYID, F_REMARK FROM T_UPDATELOG WHERE F_TABLENAME = 'T_ROOM' ORDER BY F_KEYID"),
                         [("0101-R01", "设置房间状态 状态 [使用中]"), ("0101-R10", "设置房间状态 状态 [使用中]")])

        # Settled again: one checkout in the shop's books, not two.
        versions = dict(s("SELECT F_ID, F_VERSION FROM T_RECEIVE"))
        r = self.checkout([(b, versions[b]) for b in ("B1", "B2", "B3")])
        self.assertEqual(r.status, 200, r.text())
        self.assertEqual(s("SELECT COUNT(*), SUM(F_CONSUME) FROM T_CHECKOUT"), [(1, 131.3)])

    def test_answers_that_do_not_bring_every_bill_back_open_change_nothing(self):
        receives = self.group()
        r = self.checkout(receives)
        self.assertEqual(r.status, 200, r.text())
        old = r.json()["data"]["checkoutID"]

        def bill(id_):
            return {"id": id_, "shopId": "0101", "payId": "P1", "checkOutId": old, "amount": 1, "version": 3}

        def refuse_b2():
            self.server.sql("CREATE TRIGGER TR_TEST_REFUSE_B2 BEFORE UPDATE ON T_RECEIVE WHEN NEW.F_ID = 'B2' "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END")

        cases = [
            ("an empty answer", {}, None, "改结帐单失败, 解析失败"),
            ("no bill with an id", {"receives": [{"id": ""}]}, None, "改结帐单失败, 解析失败"),
            ("one of the two bills", {"receives": [bill("B1")]}, None, "改结帐单失败, 解析失败"),
            ("a bill that cannot be written", {"receives": [bill("B1"), bill("B2")]}, refuse_b2, "保存线下接待单失败"),
        ]
        for name, record, seed, text in cases:
            with self.subTest(name):
                self.server.sql("DROP TRIGGER IF EXISTS TR_TEST_REFUSE_B2")
                if seed:
                    seed()
                self.cloud.reset()
                self.cloud.script("POST", "/member/check-out/update", answer(200, record))
                before = self.snapshot()
                r = self.reopen(old)
                self.assertEqual((r.status, r.json()["msg"], r.json()["data"]), (500, "fail", text))
                self.assertEqual(self.snapshot(), before)
        # Still settled, its checkout in place.
        self.assertEqual(self.server.sql("SELECT F_ID, F_CHECKOUTID FROM T_RECEIVE ORDER BY F_ID"),
                         [("B1", old), ("B2", old)])
        self.assertEqual(self.server.sql("SELECT COUNT(*) FROM T_CHECKOUT WHERE F_ID = ?", (old,)), [(1,)])

    def test_a_cloud_refusal_changes_nothing(self):
        receives = self.group()
        r = self.checkout(receives)
        self.assertEqual(r.status, 200, r.text())
        old = r.json()["data"]["checkoutID"]
        self.cloud.script("POST", "/member/check-out/update", error_message("结帐单不存在"))
        before = self.snapshot()
        r = self.reopen(old)
        self.assertEqual((r.status, r.json()["msg"], r.json()["data"]), (500, "fail", "改结帐单失败, 解析失败"))
        self.assertEqual(self.snapshot(), before)


if __name__ == "__main__":
    unittest.main()
