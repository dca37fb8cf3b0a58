"""Tickets and coupons on the real binary with the fake cloud (membership and payment
gateway) over HTTPS: tickets entered by hand, by serial number and as package tickets, online
coupons, whole-bill tickets, each used and cancelled; the ticket look-up and the ticket types."""
import json
import sqlite3
import unittest

from catalogue_voice_test import DEMO_SQL
from fake_cloud import FakeCloud, answer, html_502
from harness import Server

TOKEN = "terminal-cloud-token-ticket"
ECOUPON_KEY = "0123456789abcdef0123456789abcdef"

TYPES = [
    # id, name, money, cost type, factor type, consume type, giving count, shop
    ("TT-M50", "五十元券", 50, 2, 0, 1, 1, "0101"),
    ("TT-R80", "八折券", 80, 2, 2, 1, 0, "0101"),
    ("TT-B85", "整单八五折", 85, 3, 1, 2, 0, "0101"),
    ("TT-B30", "全场三十", 30, 3, 3, 2, 0, "0101"),
    ("TT-KB", "口碑核销", 0, 4, 0, 3, 0, "0101"),
    ("TT-MT", "美团核销", 0, 4, 0, 3, 0, "0101"),
    ("TT-X", "别店券", 10, 1, 0, 1, 0, "0102"),
]


def business(code, data, des=""):
    return answer(200, {"result_code": "200", "error_code": "", "error_code_des": "",
                        "body": {"result_code": code, "error_code": "", "error_code_des": des, "data": data}})


def coupon(code, price="60.00", paid="45.5", item="足疗套餐", trans="TR-1"):
    return business("SUCCESS", {"originalPrice": price, "receiptAmount": paid, "itemName": item,
                                "ticketTransId": trans, "ticketCode": code, "currentPrice": price})


def cloud_ticket(tid, sn, ttype="TT-M50", money=50, package=""):
    return {"id": tid, "snid": sn, "type": ttype, "money": money, "oldMoney": money, "state": 1,
            "packageTicketIssuingId": package, "startDate": "2026-01-01 00:00:00", "endDate": "2026-12-31 00:00:00"}


class CashTickets(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cloud = FakeCloud()
        deploy = ("[App]\nJwtSecret={jwt}\nAppSecret={app}\n[Cloud]\nCaFile=%s\n[Gateway]\nECouponSignKey=%s\n"
                  % (cls.cloud.ca_file, ECOUPON_KEY))
        cls.server = Server(deploy_ini=deploy)
        cls.addClassCleanup(cls.cloud.close)
        cls.addClassCleanup(cls.server.cleanup)
        cls.server.add_user()
        con = sqlite3.connect(cls.server.db_path)
        with open(DEMO_SQL, encoding="utf-8") as f:
            con.executescript(f.read())
        con.close()
        gateway = cls.server.admin("encrypt", cls.cloud.base).stdout.strip()
        cls.server.start()
        for key, value in [("OnlineMemberServiceURI", cls.cloud.base + "/member/"), ("VopPayBaseURI", gateway),
                           ("OnlineDestineTenantCode", "T001"), ("VopPayExtendedAliStoreID", "ALI-77"),
                           ("KouBeiTicketTypeID", "TT-KB"), ("MeiTuanTicketTypeID", "TT-MT")]:
            cls.server.sql("INSERT INTO T_WORKERQUEUEPARAMETER (F_KEY, F_ID, F_VALUE, F_SHOPID) VALUES (?, ?, ?, '0101')",
                           ("it-" + key, key, value))
        for t in TYPES:
            cls.server.sql("INSERT INTO T_TICKETTYPE (F_ID, F_NAME, F_ISCHECKSHOPID, F_MONEY, F_COSTTYPE, F_FACTORTYPE, "
                           "F_CONSUMETYPE, F_ISMONEYCANREBATE, F_MONEYREBATETYPE, F_ISGIFTVOUCHER, F_GivingCount, "
                           "F_ShopID, F_IsStop, F_Remark) VALUES (?, ?, 0, ?, ?, ?, ?, 0, 0, 0, ?, ?, 0, '')",
                           (t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]))
        cls.token = cls.server.login()
        cls.n = 0

    def setUp(self):
        self.cloud.reset()

    # ---- helpers ----

    def bill(self, items=((98, "0101-G01"),)):
        CashTickets.n += 1
        b = "TB%03d" % CashTickets.n
        self.server.sql("INSERT INTO T_RECEIVE (F_ID, F_DATETIME, F_SHOPID, F_AMOUNT, F_VERSION) VALUES "
                        "(?, '2026-03-01 13:00:00', '0101', 1, 0)", (b,))
        ids = []
        for i, (money, goods) in enumerate(items):
            c = "%s-C%d" % (b, i)
            self.server.sql("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_PRICE, F_AMOUNT, F_RECEIVABLESUM, "
                            "F_GATHERINGSUM, F_REBATE, F_ISPRESENT, F_TICKETREBATE, F_TICKETMONEY) "
                            "VALUES (?, ?, ?, ?, 1, ?, ?, 100, 0, 100, 0)", (c, b, goods, money, money, money))
            ids.append(c)
        return b, ids

    def version(self, b):
        return self.server.sql("SELECT F_VERSION FROM T_RECEIVE WHERE F_ID = ?", (b,))[0][0]

    def pay(self, bills, op, **kw):
        body = {"operationType": op, "userId": "admin", "shopId": "0101", "token": TOKEN,
                "receives": [{"id": b, "version": self.version(b)} for b in bills]}
        body.update(kw)
        return self.server.post("/api/v1/consume-order/append-payment", body, token=self.token)

    def item_ticket(self, b, c, op, **kw):
        return self.pay([b], 5, consumeId=c, ticketOperationType=op, **kw)

    def cancel(self, bills, line_id):
        body = {"id": line_id, "userId": "admin", "shopId": "0101", "token": TOKEN,
                "receives": [{"id": b, "version": self.version(b)} for b in bills]}
        return self.server.post("/api/v1/consume-order/cancel-payment", body, token=self.token)

    def lines(self, b):
        return self.server.sql("SELECT F_ID, F_TYPE, F_NAME, F_MONEY, F_REBATE, F_PAYID, F_TICKETID, F_TICKETSNID, "
                               "F_TicketOperationType, F_REMARK, F_DiscountOperationType FROM T_PROPAYMENTLIST "
                               "WHERE F_CONSUMEID IN (SELECT F_ID FROM T_CONSUME WHERE F_RECEIVEID = ?) OR F_PAYID = "
                               "(SELECT F_PAYID FROM T_RECEIVE WHERE F_ID = ?) ORDER BY F_DATETIME, F_ID", (b, b))

    def item(self, c):
        """The item as the refresh after each payment prices it: the ticket money stands beside the
        full gathering sum, which the ticket line pays; a discount ticket lowers the gathering sum."""
        return self.server.sql("SELECT F_TICKETMONEY, F_GATHERINGSUM, F_RECEIVABLESUM, F_TICKETREBATE FROM T_CONSUME "
                               "WHERE F_ID = ?", (c,))[0]

    def tickets_of(self, c):
        return self.server.sql("SELECT F_ID, F_MONEY, F_OLDMONEY, F_REMARK, F_RECEIVEID FROM T_TICKET "
                               "WHERE F_CONSUMEID = ? ORDER BY F_ID", (c,))

    def count(self, sql, params=()):
        return self.server.sql(sql, params)[0][0]

    def sent(self, path, i=0):
        return json.loads(self.cloud.requests(path)[i]["body"])

    def assertOk(self, r):
        self.assertEqual((r.status, r.json()["msg"]), (200, "ok"), r.text())

    def assertRefused(self, r, text):
        self.assertEqual((r.status, r.json()["data"]), (500, text), r.text())

    # ---- item tickets ----

    def test_hand_money_tickets_cover_the_item_the_last_one_in_part_and_cancel_removes_them(self):
        b, (c,) = self.bill()
        self.assertOk(self.item_ticket(b, c, 0, ticketTypeID="TT-M50", ticketAmount=2))
        (line,) = self.lines(b)
        self.assertEqual(line[1:4], (4, "单品抵金券", 98))
        self.assertIn(line[5], (None, ""))  # an item ticket has no pay id
        self.assertEqual((line[8], line[9]), (0, "录入单品抵金券[五十元券]*[2]*[50] -> [足底按摩]"))
        tickets = self.tickets_of(c)
        self.assertEqual([(t[1], t[2], t[3], t[4]) for t in tickets],
                         [(50, 50, "开单录入单品抵金劵", b), (48, 50, "开单录入单品抵金劵", b)])
        self.assertEqual(line[6], ",".join(t[0] for t in tickets))
        self.assertEqual(self.item(c), (98, 98, 98, 100))
        self.assertRefused(self.item_ticket(b, c, 0, ticketTypeID="TT-M50", ticketAmount=1),
                           "该项目已用券, 请先取消用券后再进行次操作")
        self.assertOk(self.cancel([b], line[0]))
        self.assertEqual(self.lines(b), [])
        self.assertEqual(self.tickets_of(c), [])
        self.assertEqual(self.item(c)[0], 0)
        self.assertEqual(self.count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_OPERATION = '支付订单-删除付款' AND "
                                    "F_CONSUMEID = ?", (c,)), 1)

    def test_item_ticket_refusals_change_nothing(self):
        b, (c,) = self.bill()
        other, (theirs,) = self.bill()
        cases = [
            ("whole-bill discount type on an item", dict(consumeId=c, ticketOperationType=0, ticketTypeID="TT-B85",
                                                         ticketAmount=1), "整单折扣劵不能抵用单品"),
            ("item of another bill, by serial", dict(consumeId=theirs, ticketOperationType=1, ticketSNID="SN-9"),
             "该项目不属于所选接待单"),
            ("item of another bill, by hand", dict(consumeId=theirs, ticketOperationType=0, ticketTypeID="TT-M50",
                                                   ticketAmount=1), "该项目不属于所选接待单"),
            ("no tickets entered", dict(consumeId=c, ticketOperationType=0, ticketTypeID="TT-M50", ticketAmount=0),
             "请提交正确的参数"),
            ("coupon type not set", dict(consumeId=c, ticketOperationType=5, ticketSNID="V-1"),
             "请先设置核销券类型，在进行沃普券核销"),
        ]
        for name, kw, text in cases:
            with self.subTest(name):
                self.assertRefused(self.pay([b], 5, **kw), text)
        self.assertEqual(self.count("SELECT COUNT(*) FROM T_PROPAYMENTLIST WHERE F_CONSUMEID IN (?, ?)", (c, theirs)), 0)
        self.assertEqual(self.count("SELECT COUNT(*) FROM T_TICKET WHERE F_CONSUMEID IN (?, ?)", (c, theirs)), 0)
        self.assertEqual((self.version(b), self.version(other)), (0, 0))
        self.assertEqual(self.cloud.requests(), [])

    def test_a_discount_ticket_keeps_the_item_due_and_names_the_line(self):
        b, (c,) = self.bill()
        self.assertOk(self.item_ticket(b, c, 0, ticketTypeID="TT-R80", ticketAmount=1))
        (line,) = self.lines(b)
        self.assertEqual((line[2], line[3]), ("单品折扣券", 0))
        self.assertEqual(self.item(c)[:3], (0, 78.4, 98))
        self.assertEqual(self.tickets_of(c)[0][3], "开单录入单品折扣劵")

    def test_serial_ticket_is_taken_at_the_cloud_and_given_back_on_cancel(self):
        b, (c,) = self.bill()
        self.cloud.script("POST", "/member/ticket/prepay", answer(200, cloud_ticket("CT-1", "SN-1")))
        self.assertOk(self.item_ticket(b, c, 1, ticketSNID="SN-1"))
        self.assertEqual(self.sent("/member/ticket/prepay"),
                         {"snId": "SN-1", "packageTicketIssuingId": "", "shopId": "0101", "userId": "admin"})
        self.assertEqual(self.cloud.requests("/member/ticket/prepay")[0]["headers"].get("Authorization"), TOKEN)
        (line,) = self.lines(b)
        self.assertEqual(line[2:4] + line[6:10],
                         ("单品抵金券", 50, "CT-1", "SN-1", 1, "使用单品抵金券[五十元券]*[1]*[50] -> [足底按摩]"))
        self.assertEqual(self.item(c)[:3], (50, 98, 98))

        # The cloud refuses the give-back: the line stays.
        self.cloud.script("POST", "/member/ticket/cancel-prepay", html_502())
        r = self.cancel([b], line[0])
        self.assertEqual(r.status, 500, r.text())
        self.assertEqual(len(self.lines(b)), 1)
        self.cloud.script("POST", "/member/ticket/cancel-prepay", answer(200, cloud_ticket("CT-1", "SN-1")))
        self.assertOk(self.cancel([b], line[0]))
        self.assertEqual(self.sent("/member/ticket/cancel-prepay", -1)["snId"], "SN-1")
        self.assertEqual(self.lines(b), [])
        self.assertEqual(self.item(c)[0], 0)
        # The ticket is kept as the cloud answered it, no longer on the item.
        self.assertEqual(self.server.sql("SELECT F_CONSUMEID FROM T_TICKET WHERE F_ID = 'CT-1'"), [(None,)])

    def test_package_ticket_is_taken_and_given_back_with_its_issue(self):
        b, (c,) = self.bill()
        self.cloud.script("POST", "/member/ticket/package/prepay",
                          answer(200, cloud_ticket("CT-2", "SN-2", package="PK-9")))
        self.assertOk(self.item_ticket(b, c, 2, ticketSNID="SN-2", packageTicketIssuingId="PK-9"))
        (line,) = self.lines(b)
        self.assertEqual((line[2], line[9]), ("套票", "使用套券[五十元券] [PK-9] -> [足底按摩]"))
        self.cloud.script("POST", "/member/ticket/cancel-prepay", answer(200, cloud_ticket("CT-2", "SN-2", package="PK-9")))
        self.assertOk(self.cancel([b], line[0]))
        self.assertEqual(self.sent("/member/ticket/cancel-prepay")["packageTicketIssuingId"], "PK-9")
        self.assertEqual(self.lines(b), [])

    def test_a_cloud_ticket_that_cannot_be_recorded_is_given_back(self):
        b, (c,) = self.bill()
        self.cloud.script("POST", "/member/ticket/prepay", answer(200, cloud_ticket("CT-3", "SN-3", ttype="TT-NOPE")))
        self.cloud.script("POST", "/member/ticket/cancel-prepay", answer(200, cloud_ticket("CT-3", "SN-3")))
        r = self.item_ticket(b, c, 1, ticketSNID="SN-3")
        self.assertEqual(r.status, 500, r.text())
        self.assertEqual(self.sent("/member/ticket/cancel-prepay")["snId"], "SN-3")
        self.assertEqual(self.lines(b), [])

    # ---- online coupons ----

    def test_koubei_coupon_is_used_at_the_gateway_cancelled_and_used_again_from_its_record(self):
        b, (c,) = self.bill()
        self.cloud.script("POST", "/api/ticket/dzopen/code/use", coupon("KB-1"))
        self.assertOk(self.item_ticket(b, c, 3, ticketSNID="KB-1"))
        asked = self.sent("/api/ticket/dzopen/code/use")
        self.assertEqual((asked["aliMerchantShopId"], asked["clientShopCode"], asked["operator"], asked["ticketCode"]),
                         ("ALI-77", "", "admin", "KB-1"))
        self.assertRegex(asked["sign"], r"^[0-9A-F]{32}$")
        (line,) = self.lines(b)
        self.assertEqual(line[2:4], ("使用口碑券", 60))
        ticket = self.server.sql("SELECT F_MONEY, F_BUYERPAYMONEY, F_IsECoupon, F_SNID, F_ECOUPONNAME, "
                                 "F_ECOUPONITEMNAME, F_REMARK, F_BUSINESSNAME, F_TYPE FROM T_TICKET WHERE F_CONSUMEID = ?",
                                 (c,))
        self.assertEqual(ticket, [(60, 45.5, 1, "KB-1", "口碑", "口碑足疗套餐", "口碑核销流水号:TR-1", "口碑券", "TT-KB")])
        done = "SELECT isDone FROM T_ONLINEECoupon WHERE ticketCode = 'KB-1'"
        self.assertEqual(self.server.sql(done), [(1,)])

        self.assertOk(self.cancel([b], line[0]))
        self.assertEqual(self.server.sql(done), [(0,)])
        self.assertEqual((self.lines(b), self.tickets_of(c)), ([], []))

        # The gateway refuses it now (used there already), but its record here is not used.
        self.cloud.script("POST", "/api/ticket/dzopen/code/use", business("FAIL", None, des="券码已核销"))
        self.assertOk(self.item_ticket(b, c, 3, ticketSNID="KB-1"))
        self.assertEqual(self.lines(b)[0][3], 60)
        self.assertEqual(self.server.sql(done), [(1,)])
        # Once used, a refusal is the answer.
        b2, (c2,) = self.bill()
        self.assertRefused(self.item_ticket(b2, c2, 3, ticketSNID="KB-1"), "券码已核销")
        self.assertRefused(self.item_ticket(b2, c2, 3, ticketSNID="KB-NEW"), "券码已核销")

    def test_meituan_coupon_asks_by_the_tenant_code(self):
        b, (c,) = self.bill()
        self.cloud.script("POST", "/api/ticket/dzopen/code/use", coupon("MT-1", price="120", trans="TR-9"))
        self.assertOk(self.item_ticket(b, c, 4, ticketSNID="MT-1"))
        asked = self.sent("/api/ticket/dzopen/code/use")
        self.assertEqual((asked["aliMerchantShopId"], asked["clientShopCode"]), ("", "T001"))
        (line,) = self.lines(b)
        # A coupon worth more than the item covers the item.
        self.assertEqual(line[2:4], ("使用美团券", 98))
        self.assertEqual(self.item(c)[:2], (98, 98))
        self.assertEqual(self.tickets_of(c)[0][1:3], (98, 120))

    # ---- whole-bill tickets ----

    def test_whole_bill_tickets_each_line_cancels_only_its_own_tickets(self):
        b, _ = self.bill(items=((98, "0101-G01"), (128.5, "0101-G02")))
        self.assertOk(self.pay([b], 8, tickets=[{"ticketOperationType": 6, "ticketTypeID": "TT-B30", "ticketAmount": 1}]))
        self.assertOk(self.pay([b], 8, tickets=[{"ticketOperationType": 6, "ticketTypeID": "TT-B30", "ticketAmount": 1}]))
        first, second = self.lines(b)
        pay_id = self.server.sql("SELECT F_PAYID FROM T_RECEIVE WHERE F_ID = ?", (b,))[0][0]
        self.assertRegex(pay_id, r"^\d{8}0101\d{8}$")
        for line in (first, second):
            self.assertEqual(line[1:4] + (line[5], line[8], line[9]),
                             (10, "(全场券)全场三十", 30, pay_id, 6, "整单消费券 [全场三十]*[30]"))
        kept = "SELECT F_ID, F_MONEY, F_REMARK, F_BUSINESSNAME FROM T_TICKET WHERE F_ID = ?"
        self.assertEqual(self.server.sql(kept, (first[6],)), [(first[6], 30, "开单录入整单抵金劵", "系统券")])
        self.assertOk(self.cancel([b], first[0]))
        self.assertEqual(self.server.sql(kept, (first[6],)), [])
        self.assertEqual(self.server.sql(kept, (second[6],)), [(second[6], 30, "开单录入整单抵金劵", "系统券")])
        self.assertEqual([l[0] for l in self.lines(b)], [second[0]])

    def test_whole_bill_discount_ticket_adds_the_ticket_discount_and_cancel_removes_both(self):
        b, _ = self.bill()
        self.assertOk(self.pay([b], 8, tickets=[{"ticketOperationType": 6, "ticketTypeID": "TT-B85", "ticketAmount": 1}]))
        ticket_line, discount = self.lines(b)
        self.assertEqual((ticket_line[1], ticket_line[3], ticket_line[4]), (10, 0, 85))
        self.assertEqual((discount[1], discount[2], discount[4], discount[6], discount[10]),
                         (6, "(券)整单打折", 85, ticket_line[6], 3))
        self.assertEqual(self.server.sql("SELECT F_REMARK FROM T_TICKET WHERE F_ID = ?", (ticket_line[6],)),
                         [("开单录入整单折扣劵",)])
        self.assertOk(self.cancel([b], ticket_line[0]))
        self.assertEqual(self.lines(b), [])

    def test_whole_bill_serial_tickets_are_taken_together_and_each_given_back(self):
        b, _ = self.bill()
        self.cloud.script("POST", "/member/ticket/batch/prepay",
                          answer(200, [cloud_ticket("CB-1", "SB-1", ttype="TT-B30", money=30),
                                       cloud_ticket("CB-2", "SB-2", ttype="TT-B30", money=30)]))
        self.assertOk(self.pay([b], 8, tickets=[{"ticketOperationType": 7, "ticketSNID": "SB-1"},
                                                 {"ticketOperationType": 7, "ticketSNID": "SB-2"}]))
        self.assertEqual([t["snId"] for t in self.sent("/member/ticket/batch/prepay")], ["SB-1", "SB-2"])
        one, two = self.lines(b)
        self.assertEqual([(l[6], l[7], l[8]) for l in (one, two)], [("CB-1", "SB-1", 7), ("CB-2", "SB-2", 7)])
        self.cloud.script("POST", "/member/ticket/cancel-prepay", answer(200, {"id": ""}))
        self.assertOk(self.cancel([b], one[0]))
        self.assertEqual(self.sent("/member/ticket/cancel-prepay")["snId"], "SB-1")
        self.assertEqual([l[0] for l in self.lines(b)], [two[0]])
        self.assertEqual(self.count("SELECT COUNT(*) FROM T_TICKET WHERE F_ID IN ('CB-1', 'CB-2')"), 1)

    def test_item_ticket_types_are_refused_on_the_whole_bill(self):
        b, _ = self.bill()
        self.assertRefused(self.pay([b], 8, tickets=[{"ticketOperationType": 6, "ticketTypeID": "TT-M50",
                                                      "ticketAmount": 1}]), "单品劵不能整单抵用")
        self.assertEqual(self.cloud.requests(), [])
        # Taken at the cloud, then found to be item tickets: given back.
        self.cloud.script("POST", "/member/ticket/batch/prepay", answer(200, [cloud_ticket("CB-9", "SB-9")]))
        self.cloud.script("POST", "/member/ticket/cancel-prepay", answer(200, {"id": ""}))
        self.assertRefused(self.pay([b], 8, tickets=[{"ticketOperationType": 7, "ticketSNID": "SB-9"}]),
                           "单品劵不能整单抵用")
        self.assertEqual(self.sent("/member/ticket/cancel-prepay")["snId"], "SB-9")
        self.assertRefused(self.pay([b], 8, tickets=[]), "请提交正确的参数")
        self.assertEqual((self.lines(b), self.version(b)), ([], 0))

    # ---- look-up and types ----

    def test_ticket_check_by_serial_and_coupon(self):
        self.cloud.script("GET", "/member/ticket/sn_id/SN-5", answer(200, cloud_ticket("CT-5", "SN-5", ttype="TT-R80")))
        body = {"shopId": "0101", "userId": "admin", "ticketOperationType": 1, "ticketSNID": "SN-5", "token": TOKEN}
        r = self.server.post("/api/v1/ticket/check", body, token=self.token)
        self.assertEqual(r.status, 200, r.text())
        self.assertEqual(r.json()["data"], {"snId": "SN-5", "name": "八折券", "price": 80, "typeId": "TT-R80",
                                            "state": 1, "factorType": 2})
        self.assertEqual(self.cloud.requests("/member/ticket/prepay"), [])

        self.cloud.script("POST", "/api/ticket/code/query", coupon("KB-Q", price="88.8", item="肩颈"))
        body.update(ticketOperationType=3, ticketSNID="KB-Q")
        for _ in range(2):
            r = self.server.post("/api/v1/ticket/check", body, token=self.token)
            self.assertEqual(r.json()["data"], {"snId": "KB-Q", "name": "肩颈", "price": 88.8, "typeId": "",
                                                "state": 0, "factorType": 0})
        self.assertEqual(self.server.sql("SELECT isDone, originalPrice, userId FROM T_ONLINEECoupon "
                                         "WHERE ticketCode = 'KB-Q'"), [(0, "88.8", "admin")])
        self.assertEqual(self.sent("/api/ticket/code/query")["aliMerchantShopId"], "ALI-77")

        body.update(shopId="0102")
        self.assertRefused(self.server.post("/api/v1/ticket/check", body, token=self.token),
                           "请先设置券核销店号[OnlineDestineTenantCode]，在进行券查询")

    def test_ticket_types_of_the_shop(self):
        r = self.server.get("/api/v1/ticket-type/all/0101", token=self.token)
        self.assertEqual(r.status, 200, r.text())
        data = r.json()["data"]
        self.assertEqual([t["id"] for t in data], ["TT-B30", "TT-B85", "TT-KB", "TT-M50", "TT-MT", "TT-R80"])
        self.assertEqual(list(data[0].keys()), ["id", "name", "isCheckShopID", "money", "costType", "factorType",
                                                "consumeType", "isMoneyCanRebate", "moneyRebateType", "isGiftVoucher",
                                                "givingCount", "shopId", "isStop", "remark"])
        self.assertEqual(self.server.get("/api/v1/ticket-type/all/0999", token=self.token).json()["data"], [])


if __name__ == "__main__":
    unittest.main()
