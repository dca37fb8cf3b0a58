"""Online payments being followed when the server stopped are followed again after a restart:
the order the journal names is asked about with its own terminal's serial and key, settled
("PAID": the pending line turns effective) and dropped from the journal; an order settled
while the server was down is dropped without asking; one paid for a line that is gone is
refunded. The terminal key is never in the clear
in the journal, and never in the log."""
import json
import os
import stat
import unittest

from fake_cloud import FakeCloud, answer
from harness import UNDER_WINE, Server, wait_for

TERMINAL_KEY = "resume-terminal-key-91f0"
ORDER = "T001-0101-000009"
SETTLED = "T001-0101-000010"
GONE = "T001-0101-000011"


def business(data):
    return {"result_code": "200", "body": {"result_code": "SUCCESS", "data": data}}


class OnlinePayResume(unittest.TestCase):
    def setUp(self):
        self.cloud = FakeCloud()
        self.server = Server(deploy_ini="[App]\nJwtSecret={jwt}\nAppSecret={app}\n[Cloud]\nCaFile=%s\n"
                             % self.cloud.ca_file)
        self.server.add_user()

    def tearDown(self):
        try:
            self.server.stop()
        finally:
            self.server.cleanup()
            self.cloud.close()

    def encrypt(self, text):
        r = self.server.admin("encrypt", text)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout.strip()

    def test_a_restart_follows_the_pending_orders_again(self):
        s = self.server.sql
        base = self.encrypt(self.cloud.base)
        s("INSERT INTO T_WORKERQUEUEPARAMETER (F_ID, F_VALUE, F_SHOPID, F_KEY) VALUES ('VopPayBaseURI', ?, '0101', "
          "'VopPayBaseURI-0101')", (base,))
        for line, order in (("L1", ORDER), ("L2", SETTLED)):
            s("INSERT INTO T_PROPAYMENTLIST (F_ID, F_TYPE, F_MONEY, F_AVAILABLE, F_SHOPID, F_VOPPAYORDERID) "
              "VALUES (?, 7, 0.29, 0, '0101', ?)", (line, order))
        s("INSERT INTO T_VOPPAYPRO (F_ID, F_TYPE, F_MONEY, F_STATE, F_KEYID, F_SHOPID, F_USERID) "
          "VALUES (?, 1, 0.29, 'CREATED', 'L1', '0101', 'admin')", (ORDER,))
        s("INSERT INTO T_VOPPAYPRO (F_ID, F_TYPE, F_MONEY, F_STATE, F_KEYID, F_SHOPID, F_USERID) "
          "VALUES (?, 1, 0.29, 'PAID', 'L2', '0101', 'admin')", (SETTLED,))
        # Paid for a line the cashier removed meanwhile: the money goes back.
        s("INSERT INTO T_VOPPAYPRO (F_ID, F_TYPE, F_MONEY, F_STATE, F_KEYID, F_SHOPID, F_USERID) "
          "VALUES (?, 1, 0.29, 'CREATED', 'L-GONE', '0101', 'admin')", (GONE,))
        key = self.encrypt(TERMINAL_KEY)
        journal = [{"orderId": o, "terminalSn": "SN-7", "terminalKey": key, "noticeMsg": "SN-7", "baseUri": base}
                   for o in (ORDER, SETTLED, GONE)]
        self.server.write("vop-pending.json", json.dumps(journal))
        paid = answer(200, business({"status": "SUCCESS", "order_status": "PAID"}))
        self.cloud.script("POST", "/api/spay/v1/query", paid, paid)
        self.cloud.script("POST", "/api/spay/v1/refund", answer(200, business({"status": "SUCCESS"})))

        self.server.start()
        wait_for(lambda: s("SELECT F_AVAILABLE FROM T_PROPAYMENTLIST WHERE F_ID = 'L1'") == [(1,)],
                 timeout=60, what="the pending line to turn effective")
        self.assertEqual(s("SELECT F_STATE FROM T_VOPPAYPRO WHERE F_ID = ?", (ORDER,)), [("PAID",)])
        wait_for(lambda: s("SELECT COUNT(*) FROM T_VOPPAYPRO WHERE F_ID = ?", (GONE,)) == [(0,)],
                 timeout=60, what="the order without its line to be refunded")
        queries = [json.loads(r["body"]) for r in self.cloud.requests("/api/spay/v1/query")]
        self.assertEqual(sorted((q["client_order_sn"], q["terminal_sn"]) for q in queries),
                         [(ORDER, "SN-7"), (GONE, "SN-7")])
        refunds = [json.loads(r["body"]) for r in self.cloud.requests("/api/spay/v1/refund")]
        self.assertEqual([(r["client_order_sn"], r["refund_free"]) for r in refunds], [(GONE, "29")])

        path = os.path.join(self.server.dir, "vop-pending.json")
        wait_for(lambda: json.load(open(path)) == [], what="the journal to be emptied")
        if not UNDER_WINE:  # Windows keeps no mode bits: the folder's access list governs the file
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode) & 0o077, 0)
        for name in self.server.log_files():
            with open(os.path.join(self.server.dir, "logs", name), encoding="utf-8", errors="replace") as f:
                self.assertNotIn(TERMINAL_KEY, f.read())


if __name__ == "__main__":
    unittest.main()
