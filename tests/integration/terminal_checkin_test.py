"""Terminal check-in at the payment gateway through the real binary and the fake cloud over
HTTPS: the signed request, the serial and key answered, the gateway's refusal and a gateway
that cannot be reached; the signing key and the terminal key never reach the log."""
import hashlib
import json
import os
import unittest

from fake_cloud import FakeCloud, answer, html_502
from harness import Server

SIGN_KEY = "checkin-sign-key-5c1d"
TERMINAL_KEY = "issued-terminal-key-e4b2"


class TerminalCheckin(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cloud = FakeCloud()
        deploy = ("[App]\nJwtSecret={jwt}\nAppSecret={app}\n[Cloud]\nCaFile=%s\n[Gateway]\nCheckinBaseURI=%s/\n"
                  % (cls.cloud.ca_file, cls.cloud.base))
        cls.server = Server(deploy_ini=deploy)
        cls.server.add_user()
        cls.server.start()
        cls.token = cls.server.login()

    @classmethod
    def tearDownClass(cls):
        try:
            logs = os.path.join(cls.server.dir, "logs")
            for name in cls.server.log_files():
                with open(os.path.join(logs, name), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                assert SIGN_KEY not in text and TERMINAL_KEY not in text, "a key reached the log"
        finally:
            cls.server.cleanup()
            cls.cloud.close()

    def setUp(self):
        self.cloud.reset()

    def check_in(self, body):
        return self.server.post("/api/v1/terminal/check-in", body, token=self.token)

    def test_the_terminal_gets_its_serial_and_key(self):
        self.cloud.script("POST", "/api/terminal/checkin",
                          answer(200, {"result_code": "200", "error_code": "", "error_code_des": "",
                                       "body": {"result_code": "", "terminal_sn": "100050", "terminal_key": TERMINAL_KEY}}))
        r = self.check_in({"deviceId": "DEV-1", "terminalSn": "T-9", "os_info": "Android 9", "signKey": SIGN_KEY})
        self.assertEqual(r.status, 200, r.text())
        self.assertEqual((r.json()["code"], r.json()["msg"]), (200, "ok"))
        self.assertEqual(r.json()["data"], {"terminal_sn": "100050", "terminal_key": TERMINAL_KEY})
        reqs = self.cloud.requests("/api/terminal/checkin")
        self.assertEqual(len(reqs), 1)
        sent = json.loads(reqs[0]["body"])
        self.assertEqual(list(sent), ["device_id", "os_info", "terminal_sn", "sign"])
        plain = "device_id=DEV-1&os_info=Android 9&terminal_sn=T-9&key=" + SIGN_KEY
        self.assertEqual(sent["sign"], hashlib.md5(plain.encode()).hexdigest().upper())
        self.assertNotIn(SIGN_KEY, reqs[0]["body"])

    def test_failures_answer_the_service_error_with_their_text(self):
        cases = [
            ("refusal", answer(200, {"result_code": "400", "error_code_des": "终端不存在"}), "终端不存在"),
            ("gateway down", html_502(), None),
        ]
        for name, ans, text in cases:
            with self.subTest(name):
                self.cloud.reset()
                self.cloud.script("POST", "/api/terminal/checkin", ans)
                r = self.check_in({"deviceId": "DEV-1", "terminalSn": "T-9", "os_info": "x", "signKey": SIGN_KEY})
                self.assertEqual(r.status, 500, r.text())
                self.assertEqual(r.json()["code"], 500)
                self.assertTrue(r.json()["data"])
                if text:
                    self.assertEqual(r.json()["data"], text)
                self.assertNotIn(SIGN_KEY, r.text())

    def test_an_unreadable_body_asks_to_check_the_parameters(self):
        for body in ("{not json", json.dumps({"signKey": 7})):
            r = self.server.request("POST", "/api/v1/terminal/check-in", body,
                                    headers={"Authorization": self.token, "Content-Type": "application/json"})
            self.assertEqual(r.status, 500)
            self.assertEqual(r.json()["code"], 500)
            self.assertIn("请检查参数", r.text())
        self.assertEqual(self.cloud.requests(), [])


if __name__ == "__main__":
    unittest.main()
