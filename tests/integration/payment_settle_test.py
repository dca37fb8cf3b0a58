"""Money paths that must end in a settled bill, on the real binary with the fake cloud over HTTPS:
a return with a negative total paid back in cash and oddments; a debited member card refunded on
cancel whatever its money-log id holds; a card retry and cancels sent with the bill version the
terminal saw before a failed debit raised it; scan-to-pay order ids of letters and digits."""
import datetime
import json
import re
import unittest

from cash_payment_test import demo_shop_server, use_cloud
from fake_cloud import FakeCloud, answer, html_502
from harness import Server

SHOP_TZ = datetime.timezone(datetime.timedelta(hours=8))
TOKEN = "terminal-cloud-token-settle"


def member(mid="M1", can_cost=100, fact=80, present=20, rate=100):
    return {"id": mid, "name": "张三", "password": "", "state": "正常", "shopId": "0101", "canCostMoney": can_cost,
            "goodsRebate": rate, "serveRebate": rate, "goodsRebate1": rate, "serveRebate1": rate,
            "serveRebate2": rate, "serveRebate3": rate, "cardTypeId": "CT1", "cardTypeName": "金卡",
            "factMoney": fact, "presentMoney": present}


class PaymentSettle(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cloud = FakeCloud()
        cls.addClassCleanup(cls.cloud.close)
        cls.server = demo_shop_server(cls.cloud)
        cls.addClassCleanup(cls.server.cleanup)
        cls.server.start()
        use_cloud(cls.server, cls.cloud, qr_template="[BASEURI]/pay?order=[OrderID]&m=[money]")
        cls.token = cls.server.login()
        cls.n = 0

    def setUp(self):
        self.cloud.reset()

    # ---- helpers ----

    def bill(self, amount=1):
        """A new open bill with one finished item of 足底按摩 (98 a unit); returns its id."""
        PaymentSettle.n += 1
        b = "S%03d" % PaymentSettle.n
        self.server.sql("INSERT INTO T_RECEIVE (F_ID, F_DATETIME, F_SHOPID, F_AMOUNT, F_VERSION) VALUES "
                        "(?, '2026-03-01 13:00:00', '0101', 1, 0)", (b,))
        self.server.sql("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_PRICE, F_OLDPRICE, F_AMOUNT, "
                        "F_RECEIVABLESUM, F_GATHERINGSUM, F_REBATE, F_ISPRESENT, F_STARTDATETIME, F_ENDDATETIME, "
                        "F_ENTERDATETIME) VALUES (?, ?, '0101-G01', 98, 98, ?, ?, ?, 100, 0, '2026-03-01 13:05:00', "
                        "'2026-03-01 14:05:00', '2026-03-01 13:01:00')",
                        (b + "-C0", b, amount, 98 * amount, 98 * amount))
        return b

    def version(self, b):
        return self.server.sql("SELECT F_VERSION FROM T_RECEIVE WHERE F_ID = ?", (b,))[0][0]

    def pay(self, b, op, version=None, **kw):
        body = {"operationType": op, "userId": "admin", "shopId": "0101", "token": TOKEN,
                "receives": [{"id": b, "version": self.version(b) if version is None else version}]}
        body.update(kw)
        return self.server.post("/api/v1/consume-order/append-payment", body, token=self.token)

    def cancel(self, b, line_id, version=None):
        body = {"id": line_id, "userId": "admin", "shopId": "0101", "token": TOKEN,
                "receives": [{"id": b, "version": self.version(b) if version is None else version}]}
        return self.server.post("/api/v1/consume-order/cancel-payment", body, token=self.token)

    def lines(self, b):
        r = self.server.post("/api/v1/consume-order/payment", [b], token=self.token)
        self.assertEqual(r.status, 200, r.text())
        return r.json()["data"]

    def settle(self, b):
        r = self.server.post("/api/v1/bill/checkout", {"receives": [{"id": b, "version": self.version(b)}],
                                                       "userId": "admin", "shopId": "0101"}, token=self.token)
        self.assertOk(r)
        self.assertEqual(self.server.sql("SELECT F_CHECKOUTID FROM T_RECEIVE WHERE F_ID = ?", (b,)),
                         [(r.json()["data"]["checkoutID"],)])
        return r.json()["data"]

    def assertOk(self, r):
        self.assertEqual((r.status, r.json()["msg"]), (200, "ok"), r.text())

    def assertRefused(self, r, text):
        self.assertEqual((r.status, r.json()["data"]), (500, text), r.text())

    def card_line(self, b, money=20):
        """A debited member card line of the member M1 (all rates 100) on the bill."""
        self.cloud.script("GET", "/member/v2/client/v/M1", answer(200, member(rate=100)))
        self.cloud.script("POST", "/member/v2/client/prepay", answer(200, {}))
        self.assertOk(self.pay(b, 1, clientID="M1", money=money))
        (line,) = self.lines(b)
        self.assertEqual((line["name"], line["available"]), ("储值卡", 1))
        self.cloud.reset()
        return line["id"]

    # ---- returns ----

    def test_a_return_with_a_negative_total_is_paid_back_and_settled(self):
        b = self.bill(amount=-1)
        refused = [
            ("cash of 0", dict(op=0, paymentType="现金", money=0)),
            ("member card below 0", dict(op=1, clientID="M1", money=-5)),
            ("credit below 0", dict(op=9, creditUserId="U-9", money=-5)),
            ("payment code below 0", dict(op=10, money=-5, dynamicId="134567890123456789", terminalSn="T-1")),
        ]
        for name, body in refused:
            with self.subTest(name):
                op = body.pop("op")
                self.assertRefused(self.pay(b, op, **body), "请提交正确的参数")
        self.assertEqual(self.lines(b), [])
        self.assertOk(self.pay(b, 0, paymentType="现金", money=-90))
        self.assertOk(self.pay(b, 3, paymentType="抹零", money=-8))
        self.assertEqual([(l["type"], l["money"], l["available"]) for l in self.lines(b)], [(0, -90, 1), (5, -8, 1)])
        # Priced again after each payment: one unit handed back.
        self.assertEqual(self.server.sql("SELECT F_GATHERINGSUM FROM T_CONSUME WHERE F_RECEIVEID = ?", (b,)), [(-98,)])
        receipt = self.settle(b)
        self.assertEqual((receipt["consumeMoney"], receipt["gatheringMoney"]), (-98, -90))
        self.assertEqual(self.server.sql("SELECT F_ODDMENT, F_GATHERINGSUM FROM T_CHECKOUT WHERE F_ID = ?",
                                         (receipt["checkoutID"],)), [(-8, -90)])
        self.assertEqual(self.cloud.requests(), [])

    # ---- member card refunds ----

    def test_an_effective_card_line_is_refunded_whatever_its_money_log_id_holds(self):
        cases = [
            ("no money-log id (a line written back from the cloud)", None),
            ("a money-log id the cloud does not know", "unknown"),
        ]
        for name, log_id in cases:
            with self.subTest(name):
                b = self.bill()
                line = self.card_line(b)
                if log_id is None:
                    self.server.sql("UPDATE T_PROPAYMENTLIST SET F_MONEYLOGID = NULL WHERE F_ID = ?", (line,))
                else:
                    debit = self.server.sql("SELECT F_MONEYLOGID FROM T_PROPAYMENTLIST WHERE F_ID = ?", (line,))[0][0]
                    self.cloud.script("GET", "/member/mercury/money-log/" + debit, answer(200, {"id": ""}))
                self.cloud.script("POST", "/member/v2/client/cancel-prepay", answer(200, {}))
                self.assertOk(self.cancel(b, line))
                refunds = [json.loads(q["body"]) for q in self.cloud.requests("/member/v2/client/cancel-prepay")]
                self.assertEqual([(q["clientId"], q["money"]) for q in refunds], [("M1", 20)])
                self.assertEqual(self.lines(b), [])
                self.assertOk(self.pay(b, 0, paymentType="现金", money=98))
                self.settle(b)

    # ---- bill versions ----

    def test_a_card_retry_and_cancels_need_not_the_version_a_failed_debit_raised(self):
        b = self.bill()
        seen = self.version(b)
        self.cloud.script("GET", "/member/v2/client/v/M1", answer(200, member(rate=100)))
        self.cloud.script("POST", "/member/v2/client/prepay", html_502())
        self.assertEqual(self.pay(b, 1, version=seen, clientID="M1", money=20).status, 500)
        (line,) = self.lines(b)
        self.assertEqual((line["name"], line["available"]), ("储值卡-未扣款", 0))
        self.assertGreater(self.version(b), seen)
        # A payment still needs the version the bill has.
        self.assertRefused(self.pay(b, 0, version=seen, paymentType="现金", money=1), "接待单信息变更过，请重新加载")

        # The retry with the version the terminal saw: the debit never reached the cloud.
        debit = self.server.sql("SELECT F_MONEYLOGID FROM T_PROPAYMENTLIST WHERE F_ID = ?", (line["id"],))[0][0]
        self.cloud.reset()
        self.cloud.script("GET", "/member/mercury/money-log/" + debit, answer(200, {"id": ""}))
        self.cloud.script("GET", "/member/v2/client/v/M1", answer(200, member(rate=100)))
        self.cloud.script("POST", "/member/v2/client/prepay", answer(200, {}))
        self.assertOk(self.pay(b, 2, version=seen, id=line["id"]))
        self.assertEqual([(l["name"], l["available"]) for l in self.lines(b)], [("储值卡", 1)])

        # A cash line and the card line cancelled with that same old version; the card is refunded.
        self.assertOk(self.pay(b, 0, paymentType="现金", money=5))
        cash = [l["id"] for l in self.lines(b) if l["type"] == 0][0]
        self.assertOk(self.cancel(b, cash, version=seen))
        self.cloud.reset()
        self.cloud.script("POST", "/member/v2/client/cancel-prepay", answer(200, {}))
        self.assertOk(self.cancel(b, line["id"], version=seen))
        self.assertEqual(len(self.cloud.requests("/member/v2/client/cancel-prepay")), 1)
        self.assertEqual(self.lines(b), [])
        self.assertOk(self.pay(b, 0, paymentType="现金", money=98))
        self.settle(b)

    # ---- scan-to-pay order ids ----

    def test_pay_link_order_ids_are_the_tenant_code_and_the_shop_time(self):
        self.cloud.script("POST", "/short-url/create", *[answer(200, text="c%d" % i) for i in range(4)])
        ids = []
        for _ in range(4):
            before = datetime.datetime.now(SHOP_TZ).replace(tzinfo=None, microsecond=0)
            r = self.server.post("/api/v1/consume/wx-pay-url", {"userId": "admin", "shopId": "0101", "money": 9.9},
                                 token=self.token)
            after = datetime.datetime.now(SHOP_TZ).replace(tzinfo=None, microsecond=0)
            self.assertOk(r)
            got = r.json()["data"]["orderId"]
            m = re.fullmatch(r"T001(\d{14})(\d*)", got)
            self.assertIsNotNone(m, got)
            self.assertTrue(before <= datetime.datetime.strptime(m.group(1), "%Y%m%d%H%M%S") <= after, got)
            # Digits are added only to an id whose second was given out already.
            self.assertEqual(m.group(2) != "", any(i[:18] == got[:18] for i in ids), (got, ids))
            ids.append(got)
        self.assertEqual(len(set(ids)), 4, ids)
        sent = [json.loads(q["body"])["longUrl"] for q in self.cloud.requests("/short-url/create")]
        self.assertEqual(sent, ["https://wx.example.test/pay?order=%s&m=9.9" % i for i in ids])


if __name__ == "__main__":
    unittest.main()
