"""Payments on the real binary with the fake cloud (membership, payment gateway, link
shortener) over HTTPS and an MQTT subscriber: cash and its listing, the guards, discounts,
member card payments with their refusals, retry and cancel, credit, free items, online payment
codes, the scan-to-pay link, and many payments at once on a pool of five connections."""
import json
import sqlite3
import threading
import unittest

from catalogue_voice_test import DEMO_SQL
from fake_cloud import FakeCloud, answer, dropped, error_message, html_502
from notices import Subscriber
from harness import Server, wait_for

TOKEN = "terminal-cloud-token-pay"
TERMINAL_KEY = "terminal-key-pay-7d1e"


def member(mid="M1", can_cost=100, fact=80, present=20, state="正常", password="", rate=90):
    return {"id": mid, "name": "张三", "password": password, "state": state, "shopId": "0101",
            "canCostMoney": can_cost, "goodsRebate": rate, "serveRebate": rate, "goodsRebate1": rate,
            "serveRebate1": rate, "serveRebate2": rate, "serveRebate3": rate, "cardTypeId": "CT1",
            "cardTypeName": "金卡", "factMoney": fact, "presentMoney": present}


def business(code, data):
    return answer(200, {"result_code": "200", "error_code": "", "error_code_des": "",
                        "body": {"result_code": code, "error_code": "", "error_code_des": "", "data": data}})


def query_answer(status, order_status):
    return business("SUCCESS", {"status": status, "order_status": order_status, "client_order_sn": "x"})


def demo_shop_server(cloud):
    """A server (not started yet) on the demo shop, with its user, whose cloud is `cloud`."""
    deploy = ("[App]\nJwtSecret={jwt}\nAppSecret={app}\n[Cloud]\nCaFile=%s\nShortUrlService=%s/short-url/create\n"
              "ShortUrlBase=https://s.example.test/\n" % (cloud.ca_file, cloud.base))
    server = Server(deploy_ini=deploy)
    server.add_user()
    con = sqlite3.connect(server.db_path)
    with open(DEMO_SQL, encoding="utf-8") as f:
        con.executescript(f.read())
    con.close()
    return server


def use_cloud(server, cloud, qr_template="[BASEURI]/pay?shop=[ShopID]&order=[OrderID]&m=[money]&crm=[CrmID]"):
    """Points the demo shop's parameters at `cloud`: its membership service, its payment gateway
    (the address encrypted as the shop keeps it) with the tenant's order numbers, and WeChat with
    the payment code address `qr_template`."""
    gateway = server.admin("encrypt", cloud.base).stdout.strip()
    for key, value in [("OnlineMemberServiceURI", cloud.base + "/member/"), ("VopPayBaseURI", gateway),
                       ("OnlineDestineTenantCode", "T001"), ("OnlineDestineTenantID", "TEN-1"),
                       ("WeChatClientPayScanQRCodeURI", qr_template),
                       ("WeChatBaseURI", "https://wx.example.test"), ("WeChatCRMID", "CRM9")]:
        server.sql("INSERT INTO T_WORKERQUEUEPARAMETER (F_KEY, F_ID, F_VALUE, F_SHOPID) VALUES (?, ?, ?, '0101')",
                   ("it-" + key, key, value))


class CashPayments(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cloud = FakeCloud()
        cls.addClassCleanup(cls.cloud.close)
        cls.server = demo_shop_server(cls.cloud)
        cls.addClassCleanup(cls.server.cleanup)
        cls.password_cipher = cls.server.admin("encrypt", "8888").stdout.strip()
        cls.server.start()
        use_cloud(cls.server, cls.cloud)
        cls.token = cls.server.login()
        cls.n = 0

    def setUp(self):
        self.cloud.reset()

    # ---- helpers ----

    def bill(self, items=((98, "0101-G01"),), pay_id=None):
        """A new open bill with its items; returns (bill id, [item ids])."""
        CashPayments.n += 1
        b = "B%03d" % CashPayments.n
        self.server.sql("INSERT INTO T_RECEIVE (F_ID, F_DATETIME, F_SHOPID, F_AMOUNT, F_VERSION, F_PAYID) VALUES "
                        "(?, '2026-03-01 13:00:00', '0101', 1, 0, ?)", (b, pay_id))
        ids = []
        for i, (money, goods) in enumerate(items):
            c = "%s-C%d" % (b, i)
            self.server.sql("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_PRICE, F_AMOUNT, F_RECEIVABLESUM, "
                            "F_GATHERINGSUM, F_REBATE, F_ISPRESENT) VALUES (?, ?, ?, ?, 1, ?, ?, 100, 0)",
                            (c, b, goods, money, money, money))
            ids.append(c)
        return b, ids

    def version(self, b):
        return self.server.sql("SELECT F_VERSION FROM T_RECEIVE WHERE F_ID = ?", (b,))[0][0]

    def pay(self, bills, op, **kw):
        body = {"operationType": op, "userId": "admin", "shopId": "0101", "token": TOKEN,
                "receives": [{"id": b, "version": self.version(b)} for b in bills]}
        body.update(kw)
        return self.server.post("/api/v1/consume-order/append-payment", body, token=self.token)

    def cancel(self, bills, line_id, **kw):
        body = {"id": line_id, "userId": "admin", "shopId": "0101", "token": TOKEN,
                "receives": [{"id": b, "version": self.version(b)} for b in bills]}
        body.update(kw)
        return self.server.post("/api/v1/consume-order/cancel-payment", body, token=self.token)

    def lines(self, bills):
        r = self.server.post("/api/v1/consume-order/payment", bills, token=self.token)
        self.assertEqual(r.status, 200, r.text())
        return r.json()["data"]

    def assertOk(self, r):
        self.assertEqual((r.status, r.json()["msg"]), (200, "ok"), r.text())

    def assertRefused(self, r, text):
        self.assertEqual(r.status, 500, r.text())
        self.assertEqual(r.json()["data"], text)

    def count(self, sql, params=()):
        return self.server.sql(sql, params)[0][0]

    # ---- cash and listing ----

    def test_cash_payment_lists_with_its_pay_id_and_log(self):
        b1, _ = self.bill()
        b2, _ = self.bill()
        self.assertOk(self.pay([b1, b2], 0, paymentType="现金", money=100))
        self.assertEqual((self.version(b1), self.version(b2)), (1, 1))
        self.assertOk(self.pay([b1, b2], 3, paymentType="抹零", money=0.5))
        got = self.lines([b1, b2])
        self.assertEqual([(l["type"], l["name"], l["money"], l["available"], l["isRebate"]) for l in got],
                         [(0, "现金", 100, 1, False), (5, "抹零", 0.5, 1, False)])
        pay_id = got[0]["payId"]
        self.assertRegex(pay_id, r"^\d{8}0101\d{8}$")
        self.assertEqual(got[1]["payId"], pay_id)
        self.assertEqual(list(got[0].keys()), ["id", "payId", "consumeID", "type", "name", "money", "rebate",
                                               "extendInfo", "dateTime", "discountOperationType", "rebateMoney",
                                               "isRebate", "available"])
        self.assertEqual(self.count("SELECT COUNT(*) FROM T_RECEIVE WHERE F_PAYID = ?", (pay_id,)), 2)
        self.assertEqual(self.count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_OPERATION = '支付订单-新增付款' AND "
                                    "F_KEYID = ? AND F_REMARK = '现金付款100元'", (pay_id,)), 1)
        self.assertEqual(self.lines(["NOPE"]), [])
        self.assertOk(self.cancel([b1, b2], got[0]["id"]))
        self.assertEqual([l["name"] for l in self.lines([b1])], ["抹零"])

    def test_guards_refuse_and_change_nothing(self):
        b1, _ = self.bill()
        other, _ = self.bill(pay_id="PAY-OTHER")
        mine, _ = self.bill(pay_id="PAY-MINE")
        self.assertOk(self.pay([other], 0, paymentType="现金", money=1))
        foreign = self.lines([other])[0]["id"]
        stale = {"receives": [{"id": b1, "version": 7}]}
        cases = [
            ("stale version", lambda: self.server.post(
                "/api/v1/consume-order/append-payment",
                dict(operationType=0, userId="admin", shopId="0101", paymentType="现金", money=5, **stale),
                token=self.token), "接待单信息变更过，请重新加载"),
            ("two pay ids", lambda: self.pay([other, mine], 0, paymentType="现金", money=5),
             "接待单存在不同支付订单信息，不能操作"),
            ("no such bill", lambda: self.server.post(
                "/api/v1/consume-order/append-payment",
                {"operationType": 0, "userId": "admin", "shopId": "0101", "paymentType": "现金", "money": 5,
                 "receives": [{"id": "NOPE", "version": 0}]}, token=self.token), "接待单不存在，请重新加载"),
            ("money 0", lambda: self.pay([b1], 0, paymentType="现金", money=0), "请提交正确的参数"),
            ("money below 0 by member card", lambda: self.pay([b1], 1, clientID="M1", money=-5), "请提交正确的参数"),
            ("rate over 100", lambda: self.pay([b1], 7, discountOperationType=1, rebate=120), "请提交正确的参数"),
            ("unknown line on cancel", lambda: self.cancel([b1], "NO-SUCH-LINE"), "该预付记录不存在"),
            ("line of another bill", lambda: self.cancel([b1], foreign), "该预付记录不存在"),
            ("ticket on an item of no named bill", lambda: self.pay([b1], 5, consumeId="x", ticketAmount=1),
             "该项目不属于所选接待单"),
        ]
        before = self.count("SELECT COUNT(*) FROM T_PROPAYMENTLIST")
        for name, call, text in cases:
            with self.subTest(name):
                self.assertRefused(call(), text)
        self.assertEqual(self.count("SELECT COUNT(*) FROM T_PROPAYMENTLIST"), before)
        self.assertEqual((self.version(b1), self.version(mine)), (0, 0))
        for body in ("{not json", json.dumps({"operationType": "zero"}), json.dumps({"receives": 5})):
            with self.subTest(body=body):
                r = self.server.request("POST", "/api/v1/consume-order/append-payment", body,
                                        headers={"Authorization": self.token})
                self.assertEqual((r.status, r.json()["code"], r.json()["data"]), (500, 500, "请检查参数"))
        self.assertEqual(self.cloud.requests(), [])

    # ---- discounts and free items ----

    def test_manual_discount_is_one_line_updated_and_bounded_by_the_users_limit(self):
        b, _ = self.bill()
        self.assertOk(self.pay([b], 7, discountOperationType=1, rebate=80))
        self.assertOk(self.pay([b], 7, discountOperationType=1, rebate=85))
        got = self.lines([b])
        self.assertEqual([(l["type"], l["name"], l["rebate"], l["isRebate"]) for l in got],
                         [(6, "(手)整单打折", 85, True)])
        self.assertEqual(self.count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_OPERATION = '支付订单-修改整单折扣' AND "
                                    "F_REMARK = '(手)整单打折:85'"), 1)
        self.server.sql("UPDATE T_USER SET F_CHECKOUTREBATEMAX = 70 WHERE F_USERNAME = 'admin'")
        try:
            self.assertRefused(self.pay([b], 7, discountOperationType=1, rebate=60), "折扣低于当前用户允许的最低折扣")
            self.assertOk(self.pay([b], 7, discountOperationType=1, rebate=70))
        finally:
            self.server.sql("UPDATE T_USER SET F_CHECKOUTREBATEMAX = 0 WHERE F_USERNAME = 'admin'")
        self.assertOk(self.cancel([b], got[0]["id"]))
        self.assertEqual(self.lines([b]), [])

    def test_card_discount_carries_the_member_and_checks_the_password(self):
        b, _ = self.bill()
        self.cloud.script("GET", "/member/v2/client/v/M7", answer(200, member(mid="M7", password=self.password_cipher)))
        self.assertRefused(self.pay([b], 7, discountOperationType=2, rebate=0, clientID="M7", password="1"),
                           "会员密码错误，不允许支付")
        self.assertEqual(self.lines([b]), [])
        self.assertOk(self.pay([b], 7, discountOperationType=2, rebate=0, clientID="M7", password="8888"))
        (line,) = self.lines([b])
        self.assertEqual((line["name"], line["discountOperationType"]), ("(卡)整单打折", 2))
        self.assertEqual(json.loads(line["extendInfo"])["id"], "M7")
        self.assertRegex(line["payId"], r"^\d{8}0101\d{8}$")

    def test_an_item_given_free_twice_is_refused_and_its_cancel_restores_it(self):
        b, (c,) = self.bill()
        other, (foreign,) = self.bill()
        self.assertRefused(self.pay([b], 6, consumeId=foreign), "该项目不属于所选接待单")
        self.assertOk(self.pay([b], 6, consumeId=c))
        self.assertRefused(self.pay([b], 6, consumeId=c), "该项目已赠送, 请先取消赠送后再进行次操作")
        got = self.lines([b])
        self.assertEqual([(l["type"], l["name"], l["money"], l["consumeID"], l["payId"]) for l in got],
                         [(9, "项目赠送", 98, c, "")])
        # Priced again after the payment: a free item keeps full rates and gathers nothing.
        self.assertEqual(self.server.sql("SELECT F_ISPRESENT, F_GATHERINGSUM, F_REMARK FROM T_CONSUME WHERE F_ID = ?",
                                         (c,)), [(1, 0, "[赠送]")])
        self.assertEqual(self.count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_TABLENAME = 'T_CONSUME' AND F_KEYID = ? "
                                    "AND F_REMARK = '项目赠送 足底按摩*1'", (c,)), 1)
        self.assertOk(self.cancel([b], got[0]["id"]))
        self.assertEqual(self.server.sql("SELECT F_ISPRESENT, F_REBATE FROM T_CONSUME WHERE F_ID = ?", (c,)), [(0, 100)])
        self.assertEqual(self.lines([b]), [])

    # ---- member card ----

    def script_member(self, m, prepay=None):
        self.cloud.script("GET", "/member/v2/client/v/" + m["id"], answer(200, m))
        self.cloud.script("POST", "/member/v2/client/prepay", prepay or answer(200, {}))

    def test_member_card_payment_splits_fact_and_gift_and_adds_the_member_discount(self):
        b, _ = self.bill()
        self.script_member(member(password=self.password_cipher))
        self.assertOk(self.pay([b], 1, clientID="M1", money=50, password="8888"))
        got = self.lines([b])
        self.assertEqual([(l["type"], l["name"], l["available"]) for l in got],
                         [(1, "储值卡", 1), (6, "(卡)整单打折", 1)])
        row = self.server.sql("SELECT F_CLIENTFACTMONEY, F_CLIENTPRESENTMONEY, F_MONEYLOGID, F_PAYID, F_CLIENTID "
                              "FROM T_PROPAYMENTLIST WHERE F_ID = ?", (got[0]["id"],))[0]
        self.assertEqual(row[:2], (40, 10))
        self.assertEqual(json.loads(got[0]["extendInfo"])["canCostMoney"], 50)
        sent = json.loads(self.cloud.requests("/member/v2/client/prepay")[0]["body"])
        self.assertEqual((sent["clientId"], sent["money"], sent["orderId"], sent["moneyLogId"], sent["factMoney"],
                          sent["presentMoney"]), ("M1", 50, row[3], row[2], 40, 10))
        self.assertEqual(self.cloud.requests("/member/v2/client/v/M1")[0]["headers"].get("Authorization"), TOKEN)

        # The same member again on this group is refused before the cloud is asked to debit.
        self.cloud.reset()
        self.script_member(member(password=self.password_cipher))
        self.assertRefused(self.pay([b], 1, clientID="M1", money=10, password="8888"), "同一会员不允许进行多次支付")
        self.assertEqual(self.cloud.requests("/member/v2/client/prepay"), [])

        # Cancel: the debit is booked at the cloud, so it is refunded under a new money-log id.
        self.cloud.reset()
        self.cloud.script("GET", "/member/mercury/money-log/" + row[2], answer(200, {"id": row[2]}))
        self.cloud.script("POST", "/member/v2/client/cancel-prepay", answer(200, {}))
        self.assertOk(self.cancel([b], got[0]["id"]))
        refund = json.loads(self.cloud.requests("/member/v2/client/cancel-prepay")[0]["body"])
        self.assertNotEqual(refund["moneyLogId"], row[2])
        self.assertEqual((refund["money"], refund["factMoney"], refund["presentMoney"]), (50, 40, 10))
        self.assertEqual(self.lines([b]), [])

    def test_member_refusals_and_cloud_errors(self):
        b, _ = self.bill()
        cases = [
            ("disabled card", answer(200, member(state="停用")), {}, "该卡号已经停用"),
            ("balance too low", answer(200, member(can_cost=30)), {}, "支付金额不能大于会员可用余额"),
            ("wrong password", answer(200, member(password=self.password_cipher)), {"password": "1111"},
             "会员密码错误，不允许支付"),
            ("unknown member", answer(200, {"id": ""}), {}, "请选择正确的会员卡号"),
            ("cloud error", error_message("会员服务维护中"), {}, "会员服务维护中"),
        ]
        for name, ans, extra, text in cases:
            with self.subTest(name):
                self.cloud.reset()
                self.cloud.script("GET", "/member/v2/client/v/M1", ans)
                self.assertRefused(self.pay([b], 1, clientID="M1", money=50, **extra), text)
                self.assertEqual(self.cloud.requests("/member/v2/client/prepay"), [])
        self.assertEqual(self.lines([b]), [])
        self.assertEqual(self.version(b), 0)

    def test_a_retry_after_a_lost_debit_answer_does_not_debit_twice(self):
        b, _ = self.bill()
        self.script_member(member(rate=100), prepay=html_502())
        r = self.pay([b], 1, clientID="M1", money=20)
        self.assertEqual(r.status, 500, r.text())
        (line,) = self.lines([b])
        self.assertEqual((line["name"], line["available"]), ("储值卡-未扣款", 0))
        log_id = self.server.sql("SELECT F_MONEYLOGID FROM T_PROPAYMENTLIST WHERE F_ID = ?", (line["id"],))[0][0]
        # The debit had reached the cloud: its money log knows the id.
        self.cloud.reset()
        self.cloud.script("GET", "/member/mercury/money-log/" + log_id, answer(200, {"id": log_id}))
        self.assertOk(self.pay([b], 2, id=line["id"]))
        self.assertEqual(self.cloud.requests("/member/v2/client/prepay"), [])
        # Rates of 100 give no member discount line.
        self.assertEqual([(l["name"], l["available"]) for l in self.lines([b])], [("储值卡", 1)])
        self.assertRefused(self.pay([b], 2, id=line["id"]), "已扣款订单不需要重试支付")

    def test_a_retry_of_a_debit_the_cloud_never_booked_debits_with_the_same_ids(self):
        b, _ = self.bill()
        self.script_member(member(rate=100), prepay=error_message("网络繁忙"))
        self.assertRefused(self.pay([b], 1, clientID="M1", money=20), "网络繁忙")
        (line,) = self.lines([b])
        first = json.loads(self.cloud.requests("/member/v2/client/prepay")[0]["body"])
        self.cloud.reset()
        self.cloud.script("GET", "/member/mercury/money-log/" + first["moneyLogId"], answer(200, {"id": ""}))
        self.script_member(member(rate=100))
        self.assertOk(self.pay([b], 2, id=line["id"]))
        again = json.loads(self.cloud.requests("/member/v2/client/prepay")[0]["body"])
        self.assertEqual(again, first)

    def test_cancelling_a_member_line_whose_debit_never_reached_the_cloud_refunds_nothing(self):
        b, _ = self.bill()
        self.script_member(member(rate=100), prepay=html_502())
        self.assertEqual(self.pay([b], 1, clientID="M1", money=20).status, 500)
        (line,) = self.lines([b])
        debit = self.server.sql("SELECT F_MONEYLOGID FROM T_PROPAYMENTLIST WHERE F_ID = ?", (line["id"],))[0][0]
        self.cloud.reset()
        self.cloud.script("GET", "/member/mercury/money-log/" + debit, answer(200, {"id": ""}))
        self.assertOk(self.cancel([b], line["id"]))
        self.assertEqual(self.cloud.requests("/member/v2/client/cancel-prepay"), [])
        self.assertEqual(self.lines([b]), [])

    def test_a_cancel_stopped_half_way_refunds_by_the_clouds_money_log(self):
        b, _ = self.bill()
        self.script_member(member(rate=100))
        self.assertOk(self.pay([b], 1, clientID="M1", money=20))
        (line,) = self.lines([b])
        debit = self.server.sql("SELECT F_MONEYLOGID FROM T_PROPAYMENTLIST WHERE F_ID = ?", (line["id"],))[0][0]
        self.cloud.reset()
        self.cloud.script("GET", "/member/mercury/money-log/" + debit, answer(200, {"id": debit}))
        self.cloud.script("POST", "/member/v2/client/cancel-prepay", html_502())
        self.assertEqual(self.cancel([b], line["id"]).status, 500)
        refund, name, available = self.server.sql("SELECT F_CANCELMONEYLOGID, F_NAME, F_AVAILABLE FROM T_PROPAYMENTLIST "
                                                  "WHERE F_ID = ?", (line["id"],))[0]
        # The line now reads as not debited, but the card was: the cloud's log decides.
        self.assertEqual((name, available), ("储值卡-未扣款", 0))
        self.assertRefused(self.pay([b], 2, id=line["id"]), "该支付订单已退款，请删除")
        self.cloud.reset()
        self.cloud.script("GET", "/member/mercury/money-log/" + debit, answer(200, {"id": debit}))
        self.cloud.script("GET", "/member/mercury/money-log/" + refund, answer(200, {"id": ""}))
        self.cloud.script("POST", "/member/v2/client/cancel-prepay", answer(200, {}))
        self.assertOk(self.cancel([b], line["id"]))
        sent = [json.loads(q["body"]) for q in self.cloud.requests("/member/v2/client/cancel-prepay")]
        self.assertEqual([(q["moneyLogId"], q["money"]) for q in sent], [(refund, 20)])
        self.assertEqual(self.lines([b]), [])

    # ---- credit ----

    def test_credit_is_recorded_and_withdrawn(self):
        b, _ = self.bill()
        self.cloud.script("POST", "/member/hang-up",
                          answer(200, {"id": "CR-1", "money": 30, "state": "挂账", "userInfoID": "U-9", "shopId": "0101"}))
        self.cloud.script("POST", "/member/hang-up/cancel", answer(200, {}))
        self.assertOk(self.pay([b], 9, creditUserId="U-9", money=30))
        (line,) = self.lines([b])
        self.assertEqual((line["type"], line["name"], line["money"]), (2, "挂账", 30))
        sent = json.loads(self.cloud.requests("/member/hang-up")[0]["body"])
        self.assertEqual((sent["userInfoId"], sent["money"], sent["payId"]), ("U-9", 30, line["payId"]))
        self.assertEqual(self.server.sql("SELECT F_PAYID, F_MONEY FROM T_CREDITINFO WHERE F_ID = 'CR-1'"),
                         [(line["payId"], 30)])
        self.assertOk(self.cancel([b], line["id"]))
        self.assertEqual(json.loads(self.cloud.requests("/member/hang-up/cancel")[0]["body"])["id"], "CR-1")
        self.assertEqual(self.count("SELECT COUNT(*) FROM T_CREDITINFO WHERE F_ID = 'CR-1'"), 0)
        self.assertEqual(self.lines([b]), [])

    # ---- online payment codes ----

    def test_a_payment_code_paid_after_in_progress_turns_the_line_effective(self):
        b, _ = self.bill()
        self.cloud.script("POST", "/api/spay/v1/scanpay", business("IN_PROGRESS", {"status": "IN_PROG"}))
        self.cloud.script("POST", "/api/spay/v1/query", query_answer("IN_PROG", ""), query_answer("SUCCESS", "PAID"))
        sub = Subscriber(self.server.mqtt_port, "/vop/consume-online-pay")
        try:
            self.assertOk(self.pay([b], 10, money=58.5, dynamicId="134567890123456789", terminalSn="T-1",
                                   terminalKey=TERMINAL_KEY))
            (line,) = self.lines([b])
            self.assertEqual((line["type"], line["name"], line["available"]), (7, "微信支付", 0))
            # Still in progress: its cancel is refused.
            self.assertRefused(self.cancel([b], line["id"], terminalSn="T-1", terminalKey=TERMINAL_KEY),
                               "在线支付正在处理中，请稍后再取消")
            msg = json.loads(sub.payload(timeout=60))
            self.assertEqual(msg, {"terminalSn": "T-1", "isSuccess": True})
        finally:
            sub.close()
        self.assertEqual([l["available"] for l in self.lines([b])], [1])
        charge = json.loads(self.cloud.requests("/api/spay/v1/scanpay")[0]["body"])
        self.assertEqual((charge["total_free"], charge["payway"]), ("5850", "1"))
        self.assertTrue(charge["client_order_sn"].startswith("T001-"))
        # Paid: the cancel refunds it first.
        self.cloud.reset()
        self.cloud.script("POST", "/api/spay/v1/query", query_answer("SUCCESS", "PAID"))
        self.cloud.script("POST", "/api/spay/v1/refund", business("SUCCESS", {"status": "SUCCESS"}))
        self.assertOk(self.cancel([b], line["id"], terminalSn="T-1", terminalKey=TERMINAL_KEY))
        self.assertEqual(len(self.cloud.requests("/api/spay/v1/refund")), 1)
        self.assertEqual(self.lines([b]), [])

    def test_a_charge_whose_answer_is_lost_stays_pending_and_is_watched(self):
        b, _ = self.bill()
        # Sent, but the connection closes without an answer: the charge may have happened.
        self.cloud.script("POST", "/api/spay/v1/scanpay", dropped())
        self.cloud.script("POST", "/api/spay/v1/query", query_answer("SUCCESS", "PAID"))
        self.assertOk(self.pay([b], 10, money=5, dynamicId="284567890123456789", terminalSn="T-2",
                               terminalKey=TERMINAL_KEY))
        (line,) = self.lines([b])
        self.assertEqual((line["name"], line["available"]), ("支付宝支付", 0))
        wait_for(lambda: self.lines([b])[0]["available"] == 1, timeout=60, interval=0.5, what="the paid line")

    def test_refused_payment_codes_leave_no_line(self):
        b, _ = self.bill()
        for code in ("13456789012345678", "201234567890123456"):
            with self.subTest(code=code):
                self.assertRefused(self.pay([b], 10, money=5, dynamicId=code, terminalSn="T-1",
                                            terminalKey=TERMINAL_KEY), "请使用微信或者支付宝付款码支付")
        self.cloud.script("POST", "/api/spay/v1/scanpay",
                          answer(200, {"result_code": "200", "body": {"result_code": "FAIL", "error_code_des": "余额不足"}}))
        self.assertRefused(self.pay([b], 10, money=5, dynamicId="284567890123456789", terminalSn="T-1",
                                    terminalKey=TERMINAL_KEY), "余额不足")
        self.assertEqual(self.lines([b]), [])
        # An HTTP error status is a refusal too: nothing was charged, the bill stays payable.
        self.cloud.script("POST", "/api/spay/v1/scanpay", html_502())
        self.assertRefused(self.pay([b], 10, money=5, dynamicId="284567890123456789", terminalSn="T-1",
                                    terminalKey=TERMINAL_KEY), "Bad Gateway")
        self.assertEqual(self.lines([b]), [])
        self.assertOk(self.pay([b], 0, paymentType="现金", money=98))

    # ---- scan-to-pay link ----

    def test_scan_to_pay_links_are_shortened_with_distinct_order_ids(self):
        self.cloud.script("POST", "/short-url/create", answer(200, text="abc123"), answer(200, text="def456"))
        got = []
        for _ in range(2):
            r = self.server.post("/api/v1/consume/wx-pay-url", {"userId": "admin", "shopId": "0101", "money": 12.5},
                                 token=self.token)
            self.assertOk(r)
            got.append(r.json()["data"])
        self.assertEqual([g["url"] for g in got], ["https://s.example.test/abc123", "https://s.example.test/def456"])
        self.assertNotEqual(got[0]["orderId"], got[1]["orderId"])
        self.assertEqual(got[0]["queryURL"],
                         self.cloud.base + "/member/client/payorder/" + got[0]["orderId"] + "/checkTime/120")
        sent = json.loads(self.cloud.requests("/short-url/create")[0]["body"])
        self.assertEqual(sent, {"tenantId": "TEN-1", "shopCode": "T001",
                                "longUrl": "https://wx.example.test/pay?shop=0101&order=%s&m=12.5&crm=CRM9"
                                           % got[0]["orderId"],
                                "directProj": "录单台", "keep": False, "expiredMinus": 5})
        r = self.server.post("/api/v1/consume/wx-pay-url", {"userId": "admin", "shopId": "0101", "money": 0},
                             token=self.token)
        self.assertEqual(r.status, 500)

    # ---- many at once ----

    def test_sixteen_payments_on_sixteen_bills_all_complete(self):
        bills = [self.bill()[0] for _ in range(16)]
        results = [None] * 16

        def one(i):
            results[i] = self.pay([bills[i]], 0, paymentType="现金", money=10 + i)

        threads = [threading.Thread(target=one, args=(i,)) for i in range(16)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(120)
        self.assertTrue(all(not t.is_alive() for t in threads))
        self.assertEqual([r.status for r in results], [200] * 16, [r.text() for r in results if r.status != 200])
        for i, b in enumerate(bills):
            self.assertEqual([l["money"] for l in self.lines([b])], [10 + i])
        pay_ids = {self.lines([b])[0]["payId"] for b in bills}
        self.assertEqual(len(pay_ids), 16)


if __name__ == "__main__":
    unittest.main()
