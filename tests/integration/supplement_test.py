"""Member card recharges on the real binary with the fake cloud (membership and payment
gateway) over HTTPS and an MQTT subscriber: adding with its checks and the technicians'
deducts, cash and payment-code payments, confirming twice (booked once at the cloud, even
when the local clean-up failed the first time), deleting with one refund failing, cancelling
a payment, and the listings."""
import json
import sqlite3
import unittest
from urllib.parse import quote

from cash_payment_test import business, query_answer
from notices import Subscriber
from catalogue_voice_test import DEMO_SQL
from fake_cloud import FakeCloud, answer, dropped, error_message, html_502
from harness import Server, free_port, wait_for

TOKEN = "terminal-cloud-token-recharge"
TERMINAL_KEY = "terminal-key-recharge-5c2a"
CHECK = "/member/v2/supplement/check"
BOOK = "/member/v2/supplement/add"


def check_answer(card="CT5", integral=10):
    return answer(200, {"cardType": {"id": card, "name": "金卡", "deduct": 5}, "supplementIntegral": integral})


class Supplements(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cloud = FakeCloud()
        deploy = "[App]\nJwtSecret={jwt}\nAppSecret={app}\n[Cloud]\nCaFile=%s\n" % cls.cloud.ca_file
        cls.server = Server(deploy_ini=deploy)
        cls.addClassCleanup(cls.cloud.close)
        cls.addClassCleanup(cls.server.cleanup)
        cls.server.add_user()
        con = sqlite3.connect(cls.server.db_path)
        with open(DEMO_SQL, encoding="utf-8") as f:
            con.executescript(f.read())
        con.execute("INSERT INTO T_CARDTYPE (F_ID, F_NAME, F_DEDUCT, F_SHOPID) VALUES ('CT5', '金卡', 5, '0101')")
        con.execute("INSERT INTO T_TICKETTYPE (F_ID, F_NAME, F_MONEY, F_SHOPID) VALUES ('TT1', '足浴券', 98, '0101')")
        con.commit()
        con.close()
        gateway = cls.server.admin("encrypt", cls.cloud.base).stdout.strip()
        cls.server.start()
        for key, value in [("OnlineMemberServiceURI", cls.cloud.base + "/member/"), ("VopPayBaseURI", gateway),
                           ("OnlineDestineTenantCode", "T001"), ("OnlineDestineTenantID", "TEN-1")]:
            cls.server.sql("INSERT INTO T_WORKERQUEUEPARAMETER (F_KEY, F_ID, F_VALUE, F_SHOPID) VALUES (?, ?, ?, '0101')",
                           ("it-" + key, key, value))
        cls.token = cls.server.login()

    def setUp(self):
        self.cloud.reset()

    # ---- helpers ----

    def recharge(self, **kw):
        body = {"money": 1000, "canCostMoney": 1200, "arrearsMoney": 0, "creditMoney": 0, "supplementType": "充值",
                "shopId": "0101", "clientId": "M1", "remark": "办卡", "cardTypeId": "CT5", "paymentType": "",
                "addTicketTypeDTOList": [{"ticketTypeId": "TT1", "ticketAmount": 2, "effectiveDays": 30}],
                "supplementWorkerList": [{"workerId": "0101-W001", "moneyFactor": 50},
                                         {"workerId": "0101-W003", "moneyFactor": 50}],
                "userId": "admin", "token": TOKEN}
        body.update(kw)
        return body

    def add(self, **kw):
        self.cloud.script("POST", CHECK, check_answer())
        r = self.server.post("/api/v1/supplement/add", self.recharge(**kw), token=self.token)
        self.assertOk(r)
        return r.json()["data"]["supplementId"]

    def pay(self, sid, op, **kw):
        body = {"operationType": op, "supplementId": sid, "userId": "admin", "shopId": "0101",
                "terminalSn": "T-1", "terminalKey": TERMINAL_KEY}
        body.update(kw)
        return self.server.post("/api/v1/supplement/pay", body, token=self.token)

    def confirm(self, sid):
        return self.server.post("/api/v1/supplement/confirm",
                                {"supplementId": sid, "tenantId": "TEN-1", "shopCode": "T001", "userId": "admin",
                                 "token": TOKEN}, token=self.token)

    def delete(self, sid):
        return self.server.post("/api/v1/supplement/delete",
                                {"supplementId": sid, "userId": "admin", "shopId": "0101", "terminalSn": "T-1",
                                 "terminalKey": TERMINAL_KEY}, token=self.token)

    def one(self, sid):
        r = self.server.get("/api/v1/supplement/one?supplementId=%s&token=%s" % (quote(sid), TOKEN), token=self.token)
        self.assertOk(r)
        return r.json()["data"]

    def payments(self, sid):
        return self.server.sql("SELECT F_ID, F_TYPE, F_MONEY, F_AVAILABLE FROM T_TEMP_SUPPLEMENTPAYMENT "
                               "WHERE F_SUPPLEMENTID = ? ORDER BY F_ID", (sid,))

    def rows(self, sid):
        return [self.server.sql("SELECT COUNT(*) FROM %s WHERE %s = ?" % (t, k), (sid,))[0][0]
                for t, k in (("T_TEMP_SUPPLEMENT", "F_ID"), ("T_TEMP_SUPPLEMENTPAYMENT", "F_SUPPLEMENTID"),
                             ("T_TEMP_SUPPLEMENTWORKER", "F_SUPPLEMENTID"),
                             ("T_TEMP_SUPPLEMENTTICKET", "F_SUPPLEMENTID"))]

    def assertOk(self, r):
        self.assertEqual((r.status, r.json()["msg"]), (200, "ok"), r.text())

    def assertRefused(self, r, text):
        self.assertEqual(r.status, 500, r.text())
        self.assertEqual(r.json()["data"], text)

    def paid_online(self, sid, money, code="134567890123456789"):
        """A payment-code payment that the gateway reports paid; returns its id once effective."""
        before = {p[0] for p in self.payments(sid)}
        self.assertOk(self.pay(sid, 10, money=money, dynamicId=code))
        (new,) = [p[0] for p in self.payments(sid) if p[0] not in before]
        wait_for(lambda: self.server.sql("SELECT F_AVAILABLE FROM T_TEMP_SUPPLEMENTPAYMENT WHERE F_ID = ?",
                                         (new,))[0][0] == 1, timeout=60, interval=0.5, what="the paid payment")
        return new

    # ---- adding ----

    def test_add_stores_the_recharge_with_the_technicians_deducts_and_checks_its_references(self):
        self.cloud.script("POST", CHECK, check_answer(integral=12.5))
        r = self.server.post("/api/v1/supplement/add", self.recharge(arrearsMoney=200), token=self.token)
        self.assertOk(r)
        data = r.json()["data"]
        sid = data["supplementId"]
        self.assertRegex(sid, r"^0101-\d+$")
        self.assertEqual((data["money"], data["token"]), (1000, ""))
        sent = json.loads(self.cloud.requests(CHECK)[0]["body"])
        self.assertEqual((sent["clientId"], sent["money"]), ("M1", 1000))
        self.assertEqual(self.cloud.requests(CHECK)[0]["headers"].get("Authorization"), TOKEN)
        self.assertEqual(self.server.sql("SELECT F_CARDTYPEID, F_FACTMONEY, F_NOTCANCOSTMONEY, F_INTEGRAL, F_MONEY "
                                         "FROM T_TEMP_SUPPLEMENT WHERE F_ID = ?", (sid,)),
                         [("CT5", 800, 200, 12.5, 1000)])
        # 5 % of 1000 at half a share each.
        self.assertEqual(self.server.sql("SELECT F_WORKERID, F_DEDUCTFACTOR, F_DEDUCT, F_MONEYFACTOR FROM "
                                         "T_TEMP_SUPPLEMENTWORKER WHERE F_SUPPLEMENTID = ? ORDER BY F_WORKERID", (sid,)),
                         [("0101-W001", 5, 25, 50), ("0101-W003", 5, 25, 50)])
        self.assertEqual(self.server.sql("SELECT F_TICKETTYPEID, F_TICKETAMOUNT, F_EffectiveDays FROM "
                                         "T_TEMP_SUPPLEMENTTICKET WHERE F_SUPPLEMENTID = ?", (sid,)), [("TT1", 2, 30)])

        # Update rewrites the technicians and tickets.
        self.cloud.script("POST", CHECK, check_answer())
        self.assertOk(self.server.post("/api/v1/supplement/update",
                                       self.recharge(supplementId=sid, money=2000,
                                                     supplementWorkerList=[{"workerId": "0101-W002", "moneyFactor": 100}],
                                                     addTicketTypeDTOList=[]), token=self.token))
        self.assertEqual(self.server.sql("SELECT F_WORKERID, F_DEDUCT FROM T_TEMP_SUPPLEMENTWORKER WHERE "
                                         "F_SUPPLEMENTID = ?", (sid,)), [("0101-W002", 100)])
        self.assertEqual(self.rows(sid), [1, 0, 1, 0])

        self.cloud.script("POST", CHECK, check_answer())
        before = self.server.sql("SELECT COUNT(*) FROM T_TEMP_SUPPLEMENT")[0][0]
        cases = [
            ("unknown technician", "/api/v1/supplement/add",
             self.recharge(supplementWorkerList=[{"workerId": "0101-W999", "moneyFactor": 100}]), "含有错误员工工号"),
            ("unknown ticket type", "/api/v1/supplement/add",
             self.recharge(addTicketTypeDTOList=[{"ticketTypeId": "TT-NONE", "ticketAmount": 1}]), "含有错误套票信息"),
            ("update without id", "/api/v1/supplement/update", self.recharge(), "未传入充值主键"),
            ("update of an unknown recharge", "/api/v1/supplement/update", self.recharge(supplementId="0101-NONE"),
             "充值订单不存在"),
        ]
        for name, path, body, text in cases:
            with self.subTest(name):
                self.assertRefused(self.server.post(path, body, token=self.token), text)
        self.assertEqual(self.server.sql("SELECT COUNT(*) FROM T_TEMP_SUPPLEMENT")[0][0], before)
        # The cloud's refusal of the check is the answer.
        self.cloud.script("POST", CHECK, error_message("会员卡已停用"))
        self.assertRefused(self.server.post("/api/v1/supplement/add", self.recharge(), token=self.token), "会员卡已停用")
        r = self.server.request("POST", "/api/v1/supplement/add", "{not json", headers={"Authorization": self.token})
        self.assertEqual((r.status, r.json()["data"]), (500, "请检查参数"))

    # ---- paying and confirming ----

    def test_cash_and_payment_code_then_confirm_twice_books_once(self):
        sid = self.add()
        r = self.pay(sid, 0, paymentType="现金", money=600)
        self.assertOk(r)
        self.assertEqual([(p["type"], p["money"], p["availAble"]) for p in r.json()["data"]], [("现金", 600, 1)])
        self.assertEqual(list(r.json()["data"][0].keys()),
                         ["id", "type", "money", "supplementId", "vopPayOrderId", "availAble"])
        # Not paid up: nothing goes to the cloud.
        self.assertRefused(self.confirm(sid), "充值款项未付清，不能确认充值")
        self.assertEqual(self.cloud.requests(BOOK), [])
        for name, body, text in [("money 0", dict(paymentType="现金", money=0), "付款金额必须大于0"),
                                 ("no kind", dict(money=5), "请选择付款方式")]:
            with self.subTest(name):
                self.assertRefused(self.pay(sid, 0, **body), text)
        self.assertRefused(self.pay(sid, 10, money=5, dynamicId="251234567890123456"), "请使用微信或者支付宝付款码支付")
        self.assertRefused(self.pay("0101-NONE", 0, paymentType="现金", money=5), "充值订单不存在")

        self.cloud.script("POST", "/api/spay/v1/scanpay", business("IN_PROGRESS", {"status": "IN_PROG"}))
        self.cloud.script("POST", "/api/spay/v1/query", query_answer("IN_PROG", ""), query_answer("SUCCESS", "PAID"))
        sub = Subscriber(self.server.mqtt_port, "/vop/supplement-online-pay")
        try:
            r = self.pay(sid, 10, money=400, dynamicId="134567890123456789")
            self.assertOk(r)
            # Pending until the gateway says paid: not among the effective payments yet.
            self.assertEqual([p["type"] for p in r.json()["data"]], ["现金"])
            msg = json.loads(sub.payload(timeout=60))
            self.assertEqual(msg, {"terminalSn": "T-1", "isSuccess": True})
        finally:
            sub.close()
        self.assertEqual([(p[1], p[2], p[3]) for p in self.payments(sid)], [("现金", 600, 1), ("微信支付", 400, 1)])
        charge = json.loads(self.cloud.requests("/api/spay/v1/scanpay")[0]["body"])
        self.assertEqual((charge["total_free"], charge["payway"]), ("40000", "1"))
        order = charge["client_order_sn"]
        self.assertEqual(self.server.sql("SELECT F_TYPE, F_STATE FROM T_VOPPAYPRO WHERE F_ID = ?", (order,)),
                         [(2, "PAID")])

        # The listing before confirming, with the member as the cloud holds it.
        self.cloud.script("GET", "/member/v2/client/v/M1",
                          answer(200, {"id": "M1", "name": "张三", "moveTel": "13800000000", "canCostMoney": 88,
                                       "shopId": "0101"}))
        got = self.one(sid)
        self.assertEqual((got["id"], got["name"], got["moveTel"], got["clientCanCostMoney"], got["cardTypeName"]),
                         (sid, "张三", "13800000000", 88, "金卡"))
        self.assertEqual([(p["type"], p["money"]) for p in got["supplementPaymentDTOs"]],
                         [("现金", 600), ("微信支付", 400)])
        self.assertEqual(sorted((w["workerShowId"], w["deduct"]) for w in got["supplementWorkerDTOS"]),
                         [("001", 25), ("003", 25)])
        self.assertEqual([(t["type"], t["amount"], t["name"]) for t in got["ticketDTOS"]], [("TT1", 2, "足浴券")])
        r = self.server.get("/api/v1/supplement/list?shopId=0101&token=" + TOKEN, token=self.token)
        self.assertOk(r)
        self.assertIn(sid, [s["id"] for s in r.json()["data"]])
        self.assertEqual(len(self.cloud.requests("/member/v2/client/v/M1")), 2)

        # The cloud books it, but the local clean-up fails: the answer says so.
        self.cloud.script("POST", BOOK, answer(200, {}))
        self.server.sql("CREATE TRIGGER it_no_cleanup BEFORE DELETE ON T_TEMP_SUPPLEMENTWORKER "
                        "BEGIN SELECT RAISE(ABORT, 'clean-up refused'); END")
        try:
            self.assertRefused(self.confirm(sid), "充值已入账，本地记录清理失败，请重新确认")
        finally:
            self.server.sql("DROP TRIGGER it_no_cleanup")
        (booked,) = self.cloud.requests(BOOK)
        sent = json.loads(booked["body"])
        self.assertEqual((sent["supplementId"], sent["money"], sent["arrearsMoney"], sent["paymentType"],
                          sent["tenantId"], sent["shopCode"], sent["cardTypeId"]),
                         (sid, 1000, 0, "现金;微信支付;", "TEN-1", "T001", "CT5"))
        self.assertEqual(sorted(w["deduct"] for w in sent["supplementWorkerList"]), [25, 25])
        self.assertEqual(sent["employeeInfo"], "001:50%:25;003:50%:25;")
        self.assertEqual([(t["ticketTypeId"], t["ticketAmount"]) for t in sent["addTicketTypeDTOList"]], [("TT1", 2)])
        # Booked: nothing may change or be refunded any more.
        self.assertRefused(self.pay(sid, 0, paymentType="现金", money=5), "该充值已在云端入账，请重新确认以完成")
        self.assertRefused(self.delete(sid), "该充值已在云端入账，请重新确认以完成")

        # The repeat finishes the clean-up without booking again.
        self.assertOk(self.confirm(sid))
        self.assertEqual(len(self.cloud.requests(BOOK)), 1)
        self.assertEqual(self.rows(sid), [0, 0, 0, 0])
        self.assertRefused(self.confirm(sid), "充值订单不存在")
        self.assertEqual(len(self.cloud.requests(BOOK)), 1)

    def test_a_refused_booking_keeps_everything_for_a_retry(self):
        sid = self.add(money=100, supplementWorkerList=[])
        self.assertOk(self.pay(sid, 0, paymentType="现金", money=100))
        self.cloud.script("POST", BOOK, error_message("云端繁忙"), answer(200, {}))
        self.assertRefused(self.confirm(sid), "云端繁忙")
        self.assertEqual(self.rows(sid), [1, 1, 0, 1])
        self.assertOk(self.confirm(sid))
        self.assertEqual(len(self.cloud.requests(BOOK)), 2)
        self.assertEqual(self.rows(sid), [0, 0, 0, 0])

    def test_a_payment_code_that_never_reached_the_gateway_leaves_no_payment(self):
        sid = self.add(money=100, supplementWorkerList=[])
        live = self.server.sql("SELECT F_VALUE FROM T_WORKERQUEUEPARAMETER WHERE F_ID = 'VopPayBaseURI'")[0][0]
        dead = self.server.admin("encrypt", "https://127.0.0.1:%d" % free_port()).stdout.strip()
        self.server.sql("UPDATE T_WORKERQUEUEPARAMETER SET F_VALUE = ? WHERE F_ID = 'VopPayBaseURI'", (dead,))
        try:
            r = self.pay(sid, 10, money=100, dynamicId="134567890123456789")
        finally:
            self.server.sql("UPDATE T_WORKERQUEUEPARAMETER SET F_VALUE = ? WHERE F_ID = 'VopPayBaseURI'", (live,))
        self.assertEqual(r.status, 500, r.text())
        self.assertEqual(self.payments(sid), [])
        self.cloud.script("POST", "/api/spay/v1/scanpay", html_502())
        self.assertRefused(self.pay(sid, 10, money=100, dynamicId="134567890123456789"), "Bad Gateway")
        self.assertEqual(self.payments(sid), [])
        self.assertEqual(self.server.sql("SELECT COUNT(*) FROM T_VOPPAYPRO WHERE F_TYPE = 2 AND F_STATE = 'CREATED'"),
                         [(0,)])
        # Sent but unanswered: pending and watched until the gateway reports it paid; then it confirms.
        self.cloud.script("POST", "/api/spay/v1/scanpay", dropped())
        self.cloud.script("POST", "/api/spay/v1/query", query_answer("SUCCESS", "PAID"))
        self.assertOk(self.pay(sid, 10, money=100, dynamicId="134567890123456789"))
        wait_for(lambda: [p[3] for p in self.payments(sid)] == [1], timeout=60, interval=0.5, what="the paid payment")
        self.cloud.script("POST", BOOK, answer(200, {}))
        self.assertOk(self.confirm(sid))
        self.assertEqual(self.rows(sid), [0, 0, 0, 0])

    # ---- cancelling and deleting ----

    def test_cancel_pay_refunds_a_paid_code_and_drops_a_cash_payment(self):
        sid = self.add(supplementWorkerList=[])
        self.assertOk(self.pay(sid, 0, paymentType="现金", money=100))
        self.cloud.script("POST", "/api/spay/v1/scanpay", business("SUCCESS", {"status": "SUCCESS"}))
        self.cloud.script("POST", "/api/spay/v1/query", query_answer("SUCCESS", "PAID"))
        online = self.paid_online(sid, 50)
        cash = [p[0] for p in self.payments(sid) if p[1] == "现金"][0]
        self.cloud.script("POST", "/api/spay/v1/refund", business("SUCCESS", {"status": "SUCCESS"}))
        r = self.server.post("/api/v1/supplement/cancel-pay", {"id": online, "userId": "admin", "shopId": "0101",
                                                               "terminalSn": "T-1", "terminalKey": TERMINAL_KEY},
                             token=self.token)
        self.assertOk(r)
        self.assertEqual([p["id"] for p in r.json()["data"]], [cash])
        self.assertEqual(len(self.cloud.requests("/api/spay/v1/refund")), 1)
        r = self.server.post("/api/v1/supplement/cancel-pay", {"id": cash, "userId": "admin", "shopId": "0101"},
                             token=self.token)
        self.assertOk(r)
        self.assertEqual(r.json()["data"], [])
        self.assertRefused(self.server.post("/api/v1/supplement/cancel-pay", {"id": cash}, token=self.token),
                           "该付款记录不存在")

    def test_delete_with_one_refund_failing_keeps_only_what_was_not_refunded(self):
        sid = self.add()
        self.assertOk(self.pay(sid, 0, paymentType="现金", money=100))
        self.cloud.script("POST", "/api/spay/v1/scanpay", business("SUCCESS", {"status": "SUCCESS"}))
        self.cloud.script("POST", "/api/spay/v1/query", query_answer("SUCCESS", "PAID"))
        first = self.paid_online(sid, 30)
        second = self.paid_online(sid, 20, code="284567890123456789")
        self.assertLess(first, second)
        self.cloud.reset()
        self.cloud.script("POST", "/api/spay/v1/query", query_answer("SUCCESS", "PAID"))
        self.cloud.script("POST", "/api/spay/v1/refund", business("SUCCESS", {"status": "SUCCESS"}),
                          answer(200, {"result_code": "200", "body": {"result_code": "FAIL",
                                                                      "error_code_des": "退款失败"}}))
        self.assertRefused(self.delete(sid), "退款失败")
        # The first refund went through and its row is gone; the second and the cash stay.
        self.assertNotIn(first, [p[0] for p in self.payments(sid)])
        self.assertIn(second, [p[0] for p in self.payments(sid)])
        self.assertEqual(sorted(p[1] for p in self.payments(sid)), ["支付宝支付", "现金"])
        self.assertEqual(self.rows(sid), [1, 2, 2, 1])
        refunds = [json.loads(q["body"]) for q in self.cloud.requests("/api/spay/v1/refund")]
        self.assertEqual([q["refund_free"] for q in refunds], ["3000", "2000"])

        # Again: only the one left is refunded.
        self.cloud.reset()
        self.cloud.script("POST", "/api/spay/v1/query", query_answer("SUCCESS", "PAID"))
        self.cloud.script("POST", "/api/spay/v1/refund", business("SUCCESS", {"status": "SUCCESS"}))
        r = self.delete(sid)
        self.assertOk(r)
        self.assertEqual(r.json()["data"], "删除成功")
        refunds = [json.loads(q["body"]) for q in self.cloud.requests("/api/spay/v1/refund")]
        self.assertEqual([q["refund_free"] for q in refunds], ["2000"])
        self.assertEqual(self.rows(sid), [0, 0, 0, 0])
        self.assertRefused(self.delete(sid), "充值订单不存在")


if __name__ == "__main__":
    unittest.main()
