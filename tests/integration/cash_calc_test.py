"""The checkout calculation through the real binary: the amount still due (count-money) with a
member the fake cloud knows, does not know, or cannot answer for, a bill with a free item, and
the manual refresh that writes the promotion line and the priced items."""
import json
import sqlite3
import unittest

from fake_cloud import FakeCloud, answer, error_message, html_502
from catalogue_voice_test import DEMO_SQL
from harness import Server
from notices import Subscriber

TOKEN = "terminal-cloud-token-c24"

MEMBER = {"id": "M1", "name": "张三", "state": "正常", "canCostMoney": 500, "rebate": 100,
          "goodsRebate": 90, "serveRebate": 90, "goodsRebate1": 90, "serveRebate1": 90, "serveRebate2": 90,
          "serveRebate3": 90, "cardTypeId": "VIP", "factMoney": 400, "presentMoney": 100}

# 2026-03-04 is a Wednesday, the day of the promotion. 足底按摩 (0101-G01) is 98, 中式推拿
# (0101-G02) 128.5; both count as serves.
SEED = [
    "UPDATE T_GOODS SET F_GOODSTYPEID = '1' WHERE F_ID IN ('0101-G01', '0101-G02')",
    "INSERT INTO T_CARDTYPE (F_ID, F_NAME, F_ISVIPPRICE, F_ISVIPPRICEBYNOCASH) VALUES ('VIP', '金卡', 0, 0)",
    "INSERT INTO T_RECEIVE (F_ID, F_DATETIME, F_AMOUNT, F_SHOPID, F_VERSION) VALUES "
    "('0101-B1', '2026-03-04 14:00:00', 1, '0101', 1), ('0101-B2', '2026-03-04 14:10:00', 1, '0101', 1), "
    "('0101-B3', '2026-03-04 14:20:00', 1, '0101', 1)",
    "INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_PRICE, F_OLDPRICE, F_AMOUNT, F_ISPRESENT, F_REBATE, "
    "F_GATHERINGSUM, F_RECEIVABLESUM, F_ENTERDATETIME) VALUES "
    "('0101-C1', '0101-B1', '0101-G01', 98, 98, 1, 0, 100, 98, 98, '2026-03-04 14:00:00'), "
    "('0101-C2', '0101-B2', '0101-G01', 98, 98, 1, 0, 100, 98, 98, '2026-03-04 14:10:00'), "
    "('0101-C3', '0101-B2', '0101-G02', 128.5, 128.5, 1, 1, 0, 0, 128.5, '2026-03-04 14:10:00'), "
    "('0101-C4', '0101-B3', '0101-G01', 98, 98, 2, 0, 100, 196, 196, '2026-03-04 14:20:00')",
    # 中式推拿 on B2 is given free: its line carries the item's receivable sum.
    "INSERT INTO T_PROPAYMENTLIST (F_ID, F_TYPE, F_MONEY, F_CONSUMEID, F_NAME, F_AVAILABLE, F_SHOPID, F_DATETIME) "
    "VALUES ('0101-L1', 9, 128.5, '0101-C3', '项目赠送', 1, '0101', '2026-03-04 14:15:00')",
    "INSERT INTO T_Promotion (F_ID, F_NAME, F_SERVEREBATE, F_GOODSREBATE, F_CLIENTREBATE, F_SHOPID, F_VIPMODE, "
    "F_REBATEMODE, F_CARDTYPEID, F_ISUSESERVEREBATE, F_ISWEDNESDAYTOUSE) VALUES "
    "('P1', '周三特惠', 80, 100, 100, '0101', 1, 1, '', 1, 1)",
]


class CashCalc(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cloud = FakeCloud()
        deploy = "[App]\nJwtSecret={jwt}\nAppSecret={app}\n[Cloud]\nCaFile=%s\n" % cls.cloud.ca_file
        cls.server = Server(deploy_ini=deploy)
        cls.server.add_user()
        con = sqlite3.connect(cls.server.db_path)
        with open(DEMO_SQL, encoding="utf-8") as f:
            con.executescript(f.read())
        for s in SEED:
            con.execute(s)
        con.commit()
        con.close()
        cls.server.start()
        cls.server.sql("INSERT INTO T_WORKERQUEUEPARAMETER (F_KEY, F_ID, F_VALUE, F_SHOPID) VALUES "
                       "('it-member-uri', 'OnlineMemberServiceURI', ?, '0101')", (cls.cloud.base + "/member/",))
        cls.token = cls.server.login()

    @classmethod
    def tearDownClass(cls):
        cls.server.cleanup()
        cls.cloud.close()

    def setUp(self):
        self.cloud.reset()

    def count_money(self, bills, client="", consume_ids=None):
        body = {"receiveIds": bills, "consumeIds": consume_ids or [], "shopId": "0101", "clientId": client,
                "token": TOKEN}
        r = self.server.post("/api/v1/bill/count-money", body, token=self.token)
        self.assertEqual(r.status, 200, r.text())
        self.assertEqual(r.json()["msg"], "ok", r.text())
        return r.json()["data"]

    def stored_items(self):
        return self.server.sql("SELECT F_ID, F_PRICE, F_GATHERINGSUM, F_REMARK FROM T_CONSUME ORDER BY F_ID")

    def test_a_member_the_cloud_knows_is_priced_before_paying_and_nothing_is_written(self):
        before = self.stored_items()
        self.cloud.script("GET", "/member/v2/client/v/M1", answer(200, MEMBER))
        self.assertAlmostEqual(self.count_money(["0101-B1"], "M1"), 88.2, places=9)
        reqs = self.cloud.requests()
        self.assertEqual([q["path"] for q in reqs], ["/member/v2/client/v/M1"])
        self.assertEqual(reqs[0]["headers"].get("Authorization"), TOKEN)
        self.assertEqual(self.stored_items(), before)
        self.assertNotIn(TOKEN, self.server.out())

    def test_an_unknown_member_or_a_failing_cloud_leaves_the_checkout_without_member(self):
        for name, scripted in (("unknown", error_message("会员不存在")), ("failing", html_502())):
            with self.subTest(name):
                self.cloud.reset()
                self.cloud.script("GET", "/member/v2/client/v/M9", scripted)
                self.assertEqual(self.count_money(["0101-B1"], "M9"), 98)
                self.assertEqual(len(self.cloud.requests()), 1)

    def test_without_a_member_the_cloud_is_not_asked(self):
        self.assertEqual(self.count_money(["0101-B1", "0101-B2"]), 98 + 98)
        self.assertEqual(self.count_money(["0101-B1", "0101-B2"], consume_ids=["0101-C2"]), 98)
        self.assertEqual(self.cloud.requests(), [])

    def test_a_free_item_never_makes_the_amount_due_negative(self):
        self.assertEqual(self.count_money(["0101-B2"]), 98)

    def test_an_unreadable_body_asks_to_check_the_parameters(self):
        cases = [
            ("/api/v1/bill/count-money", "{not json"),
            ("/api/v1/bill/count-money", {"receiveIds": "0101-B1"}),
            ("/api/v1/bill/count-money", {"receiveIds": [1]}),
            ("/api/v1/bill/manual", "{not json"),
            ("/api/v1/bill/manual", {"receives": "0101-B1"}),
            ("/api/v1/bill/manual", {"receives": [{"id": 5}]}),
        ]
        for path, body in cases:
            with self.subTest(path=path, body=body):
                r = self.server.post(path, body, token=self.token)
                self.assertEqual(r.status, 500, r.text())
                self.assertEqual(r.json()["data"], "请检查参数")

    def test_manual_refresh_writes_the_promotion_line_and_the_priced_items(self):
        rooms = Subscriber(self.server.mqtt_port, "/vop/roomstate")
        self.addCleanup(rooms.close)
        body = {"receives": [{"id": "0101-B3", "version": 1}], "userId": "U1", "shopId": "0101"}
        r = self.server.post("/api/v1/bill/manual", body, token=self.token)
        self.assertEqual((r.status, r.json()["msg"]), (200, "ok"), r.text())
        topic, payload = rooms.msgs.get(timeout=30)
        self.assertEqual((topic, json.loads(payload)), ("/vop/roomstate", {"refreshAll": True, "Cmd": 0}))
        lines = self.server.sql("SELECT F_TYPE, F_NAME, F_REMARK, F_MONEY, F_REBATE, F_REBATEMONEY, F_RECEIVEID, "
                                "F_USERNAME FROM T_PROPAYMENTLIST WHERE F_RECEIVEID = '0101-B3'")
        self.assertEqual(len(lines), 1, lines)
        kind, name, remark, money, rebate, saved, bill, user = lines[0]
        self.assertEqual((kind, name, remark, money, rebate, bill, user),
                         (3, "促销[0101-B3]:周三特惠", "促销[0101-B3]:周三特惠", 0, 100, "0101-B3", "U1"))
        self.assertAlmostEqual(saved, 39.2, places=9)
        item = self.server.sql("SELECT F_PRICE, F_GATHERINGSUM, F_PROMOTIONREBATE, F_REBATE, F_REMARK FROM T_CONSUME "
                               "WHERE F_ID = '0101-C4'")[0]
        self.assertAlmostEqual(item[0], 78.4, places=9)
        self.assertAlmostEqual(item[1], 156.8, places=9)
        self.assertEqual(item[2:], (80, 80, "促销折扣(80)"))
        # The preview now agrees with what was stored.
        self.assertAlmostEqual(self.count_money(["0101-B3"]), 156.8, places=9)
        # Nothing else was touched.
        self.assertEqual(self.server.sql("SELECT F_GATHERINGSUM FROM T_CONSUME WHERE F_ID = '0101-C1'")[0][0], 98)


if __name__ == "__main__":
    unittest.main()
