"""The technician change after checkout through the real binary and the fake cloud over HTTPS:
the shop's membership address from its parameters, the terminal's token to the cloud, the
cloud's refusal answered with its text, and the fake cloud's own behaviour."""
import json
import sqlite3
import ssl
import unittest
import urllib.error
import urllib.request

from fake_cloud import FakeCloud, answer, error_message, error_string, html_502, unauthorized
from catalogue_voice_test import DEMO_SQL
from harness import Server

TOKEN = "terminal-cloud-token-9f8e"


class UpdateWorkerAfterCheckout(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cloud = FakeCloud()
        deploy = "[App]\nJwtSecret={jwt}\nAppSecret={app}\n[Cloud]\nCaFile=%s\n" % cls.cloud.ca_file
        cls.server = Server(deploy_ini=deploy)
        cls.server.add_user()
        con = sqlite3.connect(cls.server.db_path)
        with open(DEMO_SQL, encoding="utf-8") as f:
            con.executescript(f.read())
        con.close()
        cls.server.start()
        cls.server.sql("UPDATE T_GOODSDEDUCTDETAIL SET F_MONEYFACTOR = 100, F_NAMEDEDUCT = 30, F_NAMEDEDUCTTYPE = '元' "
                       "WHERE F_AUTOID = 1")
        cls.server.sql("INSERT INTO T_WORKERQUEUEPARAMETER (F_KEY, F_ID, F_VALUE, F_SHOPID) VALUES "
                       "('it-member-uri', 'OnlineMemberServiceURI', ?, '0101')", (cls.cloud.base + "/member/",))
        cls.token = cls.server.login()

    @classmethod
    def tearDownClass(cls):
        cls.server.cleanup()
        cls.cloud.close()

    def setUp(self):
        self.cloud.reset()

    def change(self, body):
        return self.server.post("/api/v1/checkout/update_worker", body, token=self.token)

    def test_an_unreadable_body_asks_to_check_the_parameters(self):
        r = self.change("{not json")
        self.assertEqual(r.status, 500)
        self.assertEqual(r.json()["code"], 500)
        self.assertIn("请检查参数", r.text())
        self.assertEqual(self.cloud.requests(), [])

    def test_a_replaced_technician_goes_back_to_the_cloud_with_its_commission_and_statistics(self):
        record = {
            "shopId": "0101",
            "consume": {"id": "C1", "receiveId": "B1", "goodsId": "0101-G01", "amount": 1, "price": 98,
                        "startDateTime": "2026-03-01T14:00:00", "enterDateTime": "2026-03-01T14:00:00",
                        "workerDeduct": "001+足疗技师100%"},
            "consumeWorkerList": [{"id": "K1", "consumeId": "C1", "receiveId": "B1", "headShipId": "01",
                                   "workerId": "0101-W001", "isNamed": 1}],
            "workerQueueStatisticsList": [{"id": "S1", "workerId": "0101-W001", "headShipId": "01",
                                           "consumeWorkerId": "K1", "shopId": "0101", "type": "正常",
                                           "typeReport": "正常", "turnTime": 1, "queueState": 2,
                                           "dateTime": "2026-03-01T14:00:00",
                                           "startTimeByPlan": "2026-03-01T14:00:00"}],
        }
        self.cloud.script("GET", "/member/consume/C1", answer(200, record))
        self.cloud.script("POST", "/member/consume/update", answer(200, {}))
        r = self.change({"consumeId": "C1", "receiveId": "B1", "userId": "U1", "shopId": "0101", "token": TOKEN,
                         "consumeWorkers": [{"id": "K1", "workerId": "0101-W002", "headShipId": "01", "isNamed": 1}]})
        self.assertEqual((r.status, r.json()["msg"]), (200, "ok"), r.text())
        reqs = self.cloud.requests()
        self.assertEqual([q["path"] for q in reqs], ["/member/consume/C1", "/member/consume/update"])
        sent = json.loads(reqs[1]["body"])
        self.assertEqual([(w["id"], w["workerId"]) for w in sent["consumeWorkerList"]], [("K1", "0101-W002")])
        self.assertEqual(sent["consume"]["workerDeduct"], "002+足疗技师100%")
        self.assertEqual([(q["id"], q["workerId"], q["remark"]) for q in sent["workerQueueStatisticsList"]],
                         [("S1", "0101-W002", "001->002")])
        # A settled item lives in the cloud: nothing of it is written in the shop.
        self.assertEqual(self.server.sql("SELECT COUNT(*) FROM T_CONSUMEWORKER")[0][0], 0)

    def test_a_headship_without_commission_row_is_refused_before_anything_goes_back(self):
        record = {"shopId": "0101",
                  "consume": {"id": "C1", "receiveId": "B1", "goodsId": "0101-G01", "amount": 1, "price": 98},
                  "consumeWorkerList": [{"id": "K1", "consumeId": "C1", "receiveId": "B1", "headShipId": "01",
                                         "workerId": "0101-W001"}],
                  "workerQueueStatisticsList": []}
        self.cloud.script("GET", "/member/consume/C1", answer(200, record))
        r = self.change({"consumeId": "C1", "receiveId": "B1", "userId": "U1", "shopId": "0101", "token": TOKEN,
                         "consumeWorkers": [{"id": "K1", "workerId": "0101-W002", "headShipId": "99"}]})
        self.assertEqual((r.status, r.json()["data"]), (500, "职务不匹配，更新失败"), r.text())
        self.assertEqual([q["path"] for q in self.cloud.requests()], ["/member/consume/C1"])

    def test_the_clouds_errors_are_the_answer_and_nothing_is_written(self):
        cases = [
            (error_message("消费信息不存在"), "消费信息不存在"),
            (error_string("余额不足"), "余额不足"),
            (html_502(), "Bad Gateway"),
            (unauthorized(), "Unauthorized"),
        ]
        for scripted, text in cases:
            with self.subTest(text=text):
                self.cloud.reset()
                self.cloud.script("GET", "/member/consume/0101-00000001", scripted)
                r = self.change({"consumeId": "0101-00000001", "receiveId": "B1", "userId": "U1", "shopId": "0101",
                                 "token": TOKEN, "consumeWorkers": []})
                self.assertEqual(r.status, 500, r.text())
                self.assertEqual(r.json()["code"], 500)
                self.assertEqual(r.json()["data"], text)
                reqs = self.cloud.requests()
                self.assertEqual(len(reqs), 1)
                self.assertEqual(reqs[0]["method"], "GET")
                self.assertEqual(reqs[0]["path"], "/member/consume/0101-00000001")
                self.assertEqual(reqs[0]["headers"].get("Authorization"), TOKEN)
        self.assertNotIn(TOKEN, self.server.out())
        self.assertEqual(self.server.sql("SELECT COUNT(*) FROM T_CONSUMEWORKER")[0][0], 0)


class FakeCloudItself(unittest.TestCase):
    """What later tests rely on: answers in order, the last one repeating, the record, delays."""

    def test_answers_in_order_records_requests_and_delays(self):
        with FakeCloud() as cloud:
            ctx = ssl.create_default_context(cafile=cloud.ca_file)
            cloud.script("POST", "/ticket/prepay", answer(200, {"id": "T1"}), answer(400, "已使用"))
            bodies = []
            for _ in range(3):
                req = urllib.request.Request(cloud.base + "/ticket/prepay", data=b'{"snId":"S"}', method="POST",
                                             headers={"Authorization": "tok"})
                try:
                    with urllib.request.urlopen(req, context=ctx, timeout=10) as r:
                        bodies.append((r.status, json.loads(r.read())))
                except urllib.error.HTTPError as e:
                    bodies.append((e.code, json.loads(e.read())))
            self.assertEqual(bodies, [(200, {"id": "T1"}), (400, "已使用"), (400, "已使用")])
            reqs = cloud.requests("/ticket/prepay")
            self.assertEqual(len(reqs), 3)
            self.assertEqual(reqs[0]["body"], '{"snId":"S"}')
            self.assertEqual(reqs[0]["headers"]["Authorization"], "tok")
            # Unscripted: a known service path gets a 500 that says so, others 404.
            for path, code in (("/hang-up", 500), ("/elsewhere", 404)):
                with self.assertRaises(urllib.error.HTTPError) as e:
                    urllib.request.urlopen(cloud.base + path, context=ctx, timeout=10)
                self.assertEqual(e.exception.code, code)
            cloud.script("GET", "/v2/client/v/slow", answer(200, {}, delay=2))
            with self.assertRaises(OSError):
                urllib.request.urlopen(cloud.base + "/v2/client/v/slow", context=ctx, timeout=0.5)


if __name__ == "__main__":
    unittest.main()
