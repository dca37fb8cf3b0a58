"""A supervisor's temporary authorization and the member card type lookups, against the real
binary on seeded rows."""
import datetime
import os
import unittest

from harness import Server

CARD_TYPE_KEYS = [
    "id", "name", "price", "canCostMoney", "rebate", "goodsRebate", "serveRebate", "goodsRebate1",
    "serveRebate1", "serveRebate2", "serveRebate3", "deduct", "remark", "canChangeMoney", "isVipPrice",
    "startPeriodTime", "endPeriodTime", "canGoodsType", "shopId", "isTime", "state", "creditMoney", "isFixed",
    "isGeneral", "integral", "firstLimitMoney", "integralType", "leastMoney", "isLeastMoney", "clientPrefix",
    "isVipPriceByNoCash", "isCopyMoney", "startDateTime", "endDateTime", "isRoomCostFree", "isSpecialCard",
    "isCopyMoneyWithScale", "IsHunderd",
]

BIND_TIME_KEYS = [
    "id", "name", "price", "canCostMoney", "rebate", "goodsRebate", "serveRebate", "deduct", "remark",
    "canChangeMoney", "goodsRebate1", "serveRebate1", "serveRebate2", "serveRebate3", "isFixed", "integral",
    "startDateTime", "endDateTime", "CardTypeByTimes", "isCopyMoney",
]

BY_TIME_KEYS = ["autoId", "cardTypeId", "goodsId", "price", "amount", "remark", "transmitGroup", "goods"]

SUPERVISOR_PASSWORD = "Boss-pw-9173"


def seed(server):
    s = server.sql
    s("INSERT INTO T_CARDTYPE (F_ID, F_NAME, F_PRICE, F_CANCOSTMONEY, F_REBATE, F_GOODSREBATE, F_SERVEREBATE,"
      " F_GOODSREBATE1, F_SERVEREBATE1, F_SERVEREBATE2, F_SERVEREBATE3, F_DEDUCT, F_REMARK, F_CANCHANGEMONEY,"
      " F_ISVIPPRICE, F_STARTPERIODTIME, F_ENDPERIODTIME, F_CANGOODSTYPE, F_SHOPID, F_ISTIME, F_STATE,"
      " F_CREDITMONEY, F_ISFIXED, F_ISGENERAL, F_INTEGRAL, F_FIRSTLIMITMONEY, F_INTEGRALTYPE, F_LEASTMONEY,"
      " F_ISLEASTMONEY, F_CLIENTPREFIX, F_ISVIPPRICEBYNOCASH, F_IsCopyMoney, F_STARTDATETIME, F_ENDDATETIME,"
      " F_ISROOMCOSTFREE, F_IsSpecialCard, F_ISCOPYMONEYWITHSCALE, F_ISHUNDRED) VALUES"
      " ('K01', '金卡', 1000, 1200, 88, 90, 85, 95, 80, 75, 70, 3.3, '储值卡', 1, 1, NULL, NULL, '01', '0101',"
      " 0, 1, 500, 1, 0, 2.5, 300, 1, 50, 1, 'J', 0, 1, '2026-01-01 09:30:00', '2026-12-31 23:00:00',"
      " 1, 0, 1, 0)")
    s("INSERT INTO T_CARDTYPE (F_ID, F_NAME, F_PRICE, F_REBATE) VALUES ('K02', '次卡', 600, 100)")
    s("INSERT INTO T_CARDTYPE (F_ID, F_NAME, F_PRICE, F_REBATE) VALUES ('K03', '银卡', 500, 95)")
    s("INSERT INTO T_GOODS (F_ID, F_NAME, F_PRICE, F_SHOPID) VALUES ('G1', '足底按摩', 128, '0101')")
    s("INSERT INTO T_GOODS (F_ID, F_NAME, F_PRICE, F_SHOPID) VALUES ('G2', '肩颈理疗', 98, '0101')")
    s("INSERT INTO T_CARDTYPEBYTIME (F_AUTOID, F_CARDTYPEID, F_GOODSID, F_PRICE, F_AMOUNT, F_REMARK,"
      " F_TRANSMITGROUP) VALUES (7, 'K02', 'G2', 49.5, 10, '十次', 'A')")
    s("INSERT INTO T_CARDTYPEBYTIME (F_AUTOID, F_CARDTYPEID, F_GOODSID, F_PRICE, F_AMOUNT, F_REMARK,"
      " F_TRANSMITGROUP) VALUES (3, 'K02', 'G1', 60, 5, '五次', '')")
    # A row whose goods is gone, and one of a card type that does not exist.
    s("INSERT INTO T_CARDTYPEBYTIME (F_AUTOID, F_CARDTYPEID, F_GOODSID, F_PRICE, F_AMOUNT) VALUES (9, 'K03', 'GX', 1, 1)")
    s("INSERT INTO T_CARDTYPEBYTIME (F_AUTOID, F_CARDTYPEID, F_GOODSID, F_PRICE, F_AMOUNT) VALUES (11, 'KZ', 'G1', 1, 1)")


class CardTypes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()
        cls.server.add_user()
        seed(cls.server)
        cls.server.start()
        cls.token = cls.server.login()

    @classmethod
    def tearDownClass(cls):
        cls.server.cleanup()

    def get(self, path):
        r = self.server.get(path, token=self.token)
        self.assertEqual(r.status, 200, r.body)
        body = r.json()
        self.assertEqual(list(body), ["code", "data", "msg"])
        self.assertEqual((body["code"], body["msg"]), (200, "ok"))
        return body["data"]

    def test_all_card_types_key_by_key(self):
        rows = self.get("/api/v1/card_types")
        self.assertEqual([r["id"] for r in rows], ["K01", "K02", "K03"])
        for r in rows:
            self.assertEqual(list(r), CARD_TYPE_KEYS)
        want = {
            "id": "K01", "name": "金卡", "price": 1000, "canCostMoney": 1200, "rebate": 88, "goodsRebate": 90,
            "serveRebate": 85, "goodsRebate1": 95, "serveRebate1": 80, "serveRebate2": 75, "serveRebate3": 70,
            "deduct": 3.3, "remark": "储值卡", "canChangeMoney": 1, "isVipPrice": 1, "startPeriodTime": "",
            "endPeriodTime": "", "canGoodsType": "01", "shopId": "0101", "isTime": 0, "state": 1,
            "creditMoney": 500, "isFixed": 1, "isGeneral": 0, "integral": 2.5, "firstLimitMoney": 300,
            "integralType": 1, "leastMoney": 50, "isLeastMoney": 1, "clientPrefix": "J", "isVipPriceByNoCash": 0,
            "isCopyMoney": 1, "isRoomCostFree": 1, "isSpecialCard": 0, "isCopyMoneyWithScale": 1, "IsHunderd": 0,
        }
        for key, value in want.items():
            with self.subTest(key=key):
                self.assertEqual(rows[0][key], value)
        self.assertTrue(rows[0]["startDateTime"].startswith("2026-01-01"), rows[0]["startDateTime"])
        self.assertIn("09:30:00", rows[0]["startDateTime"])
        self.assertTrue(rows[0]["endDateTime"].startswith("2026-12-31"), rows[0]["endDateTime"])
        # Empty columns of the second row.
        self.assertEqual((rows[1]["name"], rows[1]["price"], rows[1]["remark"], rows[1]["startDateTime"]),
                         ("次卡", 600, "", None))

    def test_one_card_type(self):
        row = self.get("/api/v1/card_type/K01")
        self.assertEqual(list(row), CARD_TYPE_KEYS)
        self.assertEqual(row, self.get("/api/v1/card_types")[0])
        self.assertEqual(self.get("/api/v1/card_type/K03")["name"], "银卡")

    def test_unknown_card_type_fails(self):
        r = self.server.get("/api/v1/card_type/NOPE", token=self.token)
        self.assertEqual(r.status, 500)
        self.assertEqual((r.json()["code"], r.json()["msg"]), (500, "fail"))
        self.assertIsInstance(r.json()["data"], str)

    def test_card_types_with_timed_goods(self):
        rows = self.get("/api/v1/card_types_bindtime")
        self.assertEqual([r["id"] for r in rows], ["K01", "K02", "K03"])
        for r in rows:
            self.assertEqual(list(r), BIND_TIME_KEYS)
        all_rows = self.get("/api/v1/card_types")
        for full, bound in zip(all_rows, rows):
            for key in BIND_TIME_KEYS:
                if key != "CardTypeByTimes":
                    self.assertEqual(bound[key], full[key], key)
        self.assertEqual(rows[0]["CardTypeByTimes"], [])
        timed = rows[1]["CardTypeByTimes"]
        self.assertEqual([t["autoId"] for t in timed], [3, 7])
        for t in timed:
            self.assertEqual(list(t), BY_TIME_KEYS)
        first = {k: v for k, v in timed[1].items() if k != "goods"}
        self.assertEqual(first, {"autoId": 7, "cardTypeId": "K02", "goodsId": "G2", "price": 49.5, "amount": 10,
                                 "remark": "十次", "transmitGroup": "A"})
        goods = self.get("/api/v1/goods/0101")
        by_id = {g["id"]: g for g in goods}
        self.assertEqual(timed[0]["goods"], by_id["G1"])
        self.assertEqual(timed[1]["goods"], by_id["G2"])
        self.assertEqual(timed[1]["goods"]["name"], "肩颈理疗")
        # The goods of this row is gone: an empty goods record.
        lost = rows[2]["CardTypeByTimes"]
        self.assertEqual(len(lost), 1)
        self.assertEqual(list(lost[0]["goods"]), list(by_id["G1"]))
        self.assertEqual(lost[0]["goods"]["id"], "")


class TempAccredit(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server(deploy_ini="[App]\nJwtSecret={jwt}\nAppSecret={app}\n"
                                       "[Login]\nMaxFailures=3\nWindowSeconds=600\nLockSeconds=600\n")
        cls.server.add_user()
        cls.server.add_user("店长", SUPERVISOR_PASSWORD, "cPVCheckOut, cPVDeleteCheckOut,cPVLookYesterday", "0101")
        cls.server.add_user("guessed", SUPERVISOR_PASSWORD, "cPVCheckOut", "0101")
        cls.server.start()
        cls.token = cls.server.login()

    @classmethod
    def tearDownClass(cls):
        cls.server.cleanup()

    def accredit(self, body):
        return self.server.post("/api/v1/add_temp_accredit", body, token=self.token)

    def rows(self):
        return self.server.sql("SELECT F_ID, F_DATETIME, F_SHOPID, F_USERID, F_USERNAME, F_POPEDOMNAME, F_FORM,"
                               " F_SUMMARY, F_REMARK, F_ACCREDITTYPE, F_WORKERID FROM T_TEMPACCREDIT ORDER BY F_ID")

    @staticmethod
    def request(**changes):
        body = {"userName": "店长", "password": SUPERVISOR_PASSWORD, "shopId": "0101", "popeDomName": "cPVCheckOut",
                "form": "结账", "userID": "收银员01", "summary": "房间 V01 结账打折"}
        body.update(changes)
        return body

    def test_granted_writes_the_log_row(self):
        before = len(self.rows())
        r = self.accredit(self.request(popeDomName="cPVDeleteCheckOut", summary="删除帐单 0101-0001"))
        self.assertEqual(r.status, 200, r.body)
        self.assertEqual(r.json(), {"code": 200, "data": None, "msg": "ok"})
        rows = self.rows()
        self.assertEqual(len(rows), before + 1)
        row = [x for x in rows if x[7] == "删除帐单 0101-0001"][0]
        self.assertRegex(row[0], r"^0101-\d+$")
        self.assertEqual(row[2:], ("0101", "收银员01", "店长", "删除帐单", "结账", "删除帐单 0101-0001",
                                   "", "", ""))
        # The shop's clock (UTC+8) at the time of the request.
        shop_now = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None) + datetime.timedelta(hours=8)
        stamp = datetime.datetime.fromisoformat(row[1].replace("T", " ").rstrip("Z")[:19])
        self.assertLess(abs((stamp - shop_now).total_seconds()), 300, row[1])

    def test_keys_are_new_for_each_grant(self):
        for summary in ("一", "二"):
            r = self.accredit(self.request(summary="key " + summary))
            self.assertEqual(r.status, 200, r.body)
        ids = [x[0] for x in self.rows() if x[7].startswith("key ")]
        self.assertEqual(len(set(ids)), 2)
        # A permission without a display name is logged with an empty name.
        r = self.accredit(self.request(popeDomName="cPVLookYesterday", summary="no name"))
        self.assertEqual(r.status, 200, r.body)
        self.assertEqual([x[5] for x in self.rows() if x[7] == "no name"], [""])

    def test_refusals_write_nothing(self):
        cases = [
            ("wrong password", self.request(password="wrong-pw-5521"), "账号或密码错误"),
            ("unknown user", self.request(userName="nobody"), "账号或密码错误"),
            ("no password", self.request(password=""), "账号或密码错误"),
            ("unknown permission", self.request(popeDomName="cPVFlyToTheMoon"), "不存在的权限"),
            ("permission code in other case", self.request(popeDomName="cpvcheckout"), "不存在的权限"),
            ("permission not held", self.request(popeDomName="cPVCancelCheckOut"), "没有该权限"),
            ("a display name is not a code", self.request(popeDomName="结帐"), "不存在的权限"),
        ]
        for name, body, text in cases:
            with self.subTest(name):
                before = self.rows()
                r = self.accredit(body)
                self.assertEqual(r.status, 500, r.body)
                self.assertEqual(r.json(), {"code": 500, "data": text, "msg": "fail"})
                self.assertEqual(self.rows(), before)

    def test_unreadable_bodies(self):
        for body in ("not json", "[1,2]", '{"userName": 7, "password": "x"}', '{"popeDomName": ["cPVCheckOut"]}'):
            with self.subTest(body=body):
                before = self.rows()
                r = self.accredit(body)
                self.assertEqual(r.status, 500, r.body)
                self.assertEqual(r.json(), {"code": 500, "data": "请检查参数", "msg": "fail"})
                self.assertEqual(self.rows(), before)

    def test_needs_a_token(self):
        r = self.server.post("/api/v1/add_temp_accredit", self.request())
        self.assertEqual(r.status, 401)

    def test_wrong_passwords_lock_the_name_for_the_login_too(self):
        for _ in range(3):
            r = self.accredit(self.request(userName="guessed", password="guess-7781"))
            self.assertEqual(r.json()["data"], "账号或密码错误")
        # Locked: the right password is refused here and at the login.
        r = self.accredit(self.request(userName="guessed"))
        self.assertEqual(r.json(), {"code": 500, "data": "账号或密码错误", "msg": "fail"})
        r = self.server.get("/auth?username=guessed&password=" + SUPERVISOR_PASSWORD)
        self.assertEqual(r.status, 401)
        self.assertEqual([x for x in self.rows() if x[4] == "guessed"], [])
        # Other names are not touched.
        self.assertEqual(self.accredit(self.request(summary="after lock")).status, 200)

    def test_passwords_never_reach_the_logs(self):
        self.accredit(self.request(password="wrong-pw-5521"))
        self.accredit(self.request(popeDomName="cPVFlyToTheMoon"))
        self.accredit(self.request(summary="logged"))
        text = self.server.out() + self.server.err()
        logs = os.path.join(self.server.dir, "logs")
        for name in self.server.log_files():
            with open(os.path.join(logs, name), encoding="utf-8", errors="replace") as f:
                text += f.read()
        self.assertIn("add_temp_accredit", text)
        self.assertNotIn(SUPERVISOR_PASSWORD, text)
        self.assertNotIn("wrong-pw-5521", text)


if __name__ == "__main__":
    unittest.main()
