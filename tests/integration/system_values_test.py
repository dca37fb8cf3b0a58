"""System values through the real binary: GET /api/v1/system and /api/v1/shop-system-parameter."""
import unittest

from harness import Server


class SystemValues(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()
        cls.server.add_user("admin", "123456", "1,2,3", "0101")
        cls.server.start()
        cls.token = cls.server.login()
        rows = [
            ("TenantID", "8801", "租户", None, "1", "2019-05-01 13:45:00"),
            ("skipnum", "3", None, None, None, None),
            ("SKIPNUM", "4", None, None, None, None),
            ("PresentRebate", "33.3", None, None, None, None),
            ("IsPriorCheckout", "1", None, None, None, None),
            ("Chain", "true", None, None, None, None),
            ("GTServe", "足疗", None, None, None, None),
            ("OddmentType", "abc", None, None, None, None),
        ]
        for row in rows:
            cls.server.sql("INSERT INTO T_SYSTEM VALUES (?, ?, ?, ?, ?, ?)", row)

    @classmethod
    def tearDownClass(cls):
        cls.server.cleanup()

    def test_all_rows_in_key_order(self):
        r = self.server.get("/api/v1/system", token=self.token)
        self.assertEqual(r.status, 200, r.body)
        body = r.json()
        self.assertEqual(body["code"], 200)
        ids = [row["id"] for row in body["data"]]
        self.assertEqual(ids, sorted(ids))
        tenant = next(row for row in body["data"] if row["id"] == "TenantID")
        self.assertEqual(list(tenant), ["id", "value", "remark", "type", "version", "addDate"])
        self.assertEqual(tenant["value"], "8801")
        self.assertEqual(tenant["remark"], "租户")
        self.assertEqual(tenant["type"], "")
        self.assertEqual(tenant["addDate"], "2019-05-01T13:45:00Z")
        chain = next(row for row in body["data"] if row["id"] == "Chain")
        self.assertIsNone(chain["addDate"])

    def test_parameter_record(self):
        r = self.server.get("/api/v1/shop-system-parameter", token=self.token)
        self.assertEqual(r.status, 200, r.body)
        data = r.json()["data"]
        self.assertEqual(len(data), 81)
        self.assertEqual(list(data)[0], "isPriorCheckout")
        self.assertEqual(list(data)[-1], "crmCode")
        self.assertEqual(data["skipNum"], 4)  # first row in key order: "SKIPNUM" < "skipnum"
        self.assertEqual(data["presentRebate"], 33.3)
        self.assertIs(data["isPriorCheckout"], True)
        self.assertIs(data["chain"], False)  # yes only for "1"
        self.assertEqual(data["gTServe"], "足疗")
        self.assertEqual(data["oddmentType"], 0)  # not a number: keeps its value

    def test_token_required(self):
        for path in ("/api/v1/system", "/api/v1/shop-system-parameter"):
            with self.subTest(path=path):
                self.assertEqual(self.server.get(path).status, 401)


if __name__ == "__main__":
    unittest.main()
