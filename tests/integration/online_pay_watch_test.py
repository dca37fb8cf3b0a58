"""Payment codes on the real binary against a payment gateway with state (fake_cloud.FakeGateway):
a charge whose answer times out, the watcher's limit, a cancel before the gateway's final answer,
and the server killed (SIGKILL) at each step of a charge and of a cancel's refund, then started
again. Whatever the moment, every charge the gateway made ends as an effective line on its bill
or refunded exactly once, no charge is sent twice, nothing is left pending once the restarted
server has asked its first questions, and the bill can be settled."""
import json
import os
import signal
import sqlite3
import threading
import time
import unittest

from catalogue_voice_test import DEMO_SQL
from fake_cloud import FakeCloud, FakeGateway, answer
from harness import Server, free_port, wait_for
from notices import Subscriber

TERMINAL_KEY = "watch-terminal-key-5a1c"
CODE = "134567890123456789"


class OnlinePayBase(unittest.TestCase):
    watch_hours = None

    def setUp(self):
        self.cloud = FakeCloud()
        self.addCleanup(self.cloud.close)
        self.gateway = FakeGateway(self.cloud)
        deploy = "[App]\nJwtSecret={jwt}\nAppSecret={app}\n[Cloud]\nCaFile=%s\n" % self.cloud.ca_file
        if self.watch_hours:
            deploy += "[Gateway]\nWatchHours=%s\n" % self.watch_hours
        self.server = Server(deploy_ini=deploy)
        self.addCleanup(self.server.cleanup)
        self.server.add_user()
        con = sqlite3.connect(self.server.db_path)
        with open(DEMO_SQL, encoding="utf-8") as f:
            con.executescript(f.read())
        con.close()
        base = self.server.admin("encrypt", self.cloud.base).stdout.strip()
        for key, value in [("VopPayBaseURI", base), ("OnlineDestineTenantCode", "T001"),
                           ("OnlineDestineTenantID", "TEN-1")]:
            self.server.sql("INSERT INTO T_WORKERQUEUEPARAMETER (F_KEY, F_ID, F_VALUE, F_SHOPID) VALUES (?, ?, ?, '0101')",
                            ("it-" + key, key, value))
        self.server.sql("INSERT INTO T_RECEIVE (F_ID, F_DATETIME, F_SHOPID, F_AMOUNT, F_VERSION) VALUES "
                        "('B1', '2026-03-01 13:00:00', '0101', 1, 0)")
        self.server.sql("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_PRICE, F_AMOUNT, F_RECEIVABLESUM, "
                        "F_GATHERINGSUM, F_REBATE, F_ISPRESENT, F_STARTDATETIME, F_ENDDATETIME) VALUES ('B1-C1', 'B1', "
                        "'0101-G01', 98, 1, 98, 98, 100, 0, '2026-03-01 13:05:00', '2026-03-01 13:50:00')")
        self.start()

    def start(self):
        self.server.start()
        self.token = self.server.login()

    def kill(self):
        self.server.proc.send_signal(signal.SIGKILL)
        self.server.proc.wait(30)
        self.server.stop()

    # ---- the terminal ----

    def version(self):
        return self.server.sql("SELECT F_VERSION FROM T_RECEIVE WHERE F_ID = 'B1'")[0][0]

    def pay(self, op=10, **kw):
        body = {"operationType": op, "userId": "admin", "shopId": "0101", "receives": [{"id": "B1", "version": self.version()}]}
        body.update(kw)
        return self.server.post("/api/v1/consume-order/append-payment", body, token=self.token)

    def pay_code(self, timeout=30):
        body = {"operationType": 10, "userId": "admin", "shopId": "0101", "money": 98, "dynamicId": CODE,
                "terminalSn": "T-1", "terminalKey": TERMINAL_KEY, "receives": [{"id": "B1", "version": self.version()}]}
        return self.server.request("POST", "/api/v1/consume-order/append-payment", body=body,
                                   headers={"Authorization": self.token}, timeout=timeout)

    def cancel(self, line_id):
        body = {"id": line_id, "userId": "admin", "shopId": "0101", "terminalSn": "T-1", "terminalKey": TERMINAL_KEY,
                "receives": [{"id": "B1", "version": self.version()}]}
        return self.server.post("/api/v1/consume-order/cancel-payment", body, token=self.token)

    def lines(self):
        return self.server.sql("SELECT F_ID, F_TYPE, F_MONEY, F_AVAILABLE, F_VOPPAYORDERID FROM T_PROPAYMENTLIST "
                               "WHERE F_PAYID = (SELECT F_PAYID FROM T_RECEIVE WHERE F_ID = 'B1') ORDER BY F_ID")

    def orders(self):
        return self.server.sql("SELECT F_ID, F_STATE FROM T_VOPPAYPRO ORDER BY F_ID")

    def journal(self):
        path = os.path.join(self.server.dir, "vop-pending.json")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return json.load(f)

    def assertOk(self, r):
        self.assertEqual((r.status, r.json()["msg"]), (200, "ok"), r.text())

    def settle(self):
        """Pays what the online payments left open in cash and checks the bill out."""
        paid = sum(money for _, _, money, available, _ in self.lines() if available)
        if paid < 98:
            self.assertOk(self.pay(0, paymentType="现金", money=98 - paid))
        r = self.server.post("/api/v1/bill/checkout", {"receives": [{"id": "B1", "version": self.version()}],
                                                       "userId": "admin", "shopId": "0101"}, token=self.token)
        self.assertOk(r)
        self.assertEqual(self.server.sql("SELECT COUNT(*) FROM T_CHECKOUT")[0][0], 1)

    def assertMoneyAccountedFor(self):
        """Every order the gateway charged is charged once, and either pays an effective line or
        was refunded once; nothing is pending or journaled."""
        lines = self.lines()
        self.assertEqual([l for l in lines if not l[3]], [], "a line is still pending")
        self.assertEqual([o for o in self.orders() if o[1] != "PAID"], [], "an order is still open")
        self.assertEqual(self.journal(), [])
        effective = {l[4] for l in lines if l[3] and l[1] == 7}
        for sn, o in self.gateway.snapshot().items():
            self.assertEqual(o["charges"], 1, sn)
            if o["status"] == "PAID":
                self.assertIn(sn, effective)
                self.assertEqual(o["refunds"], 0, sn)
            else:
                self.assertEqual((o["status"], o["refunds"]), ("REFUNDED", 1), sn)
                self.assertNotIn(sn, effective)

    def settled_after_restart(self):
        """Waits for the restarted server's first round of questions to finish everything."""
        wait_for(lambda: self.journal() == [] and all(l[3] for l in self.lines())
                 and all(o[1] == "PAID" for o in self.orders()), timeout=30, what="the journal to be finished")
        self.assertMoneyAccountedFor()
        self.settle()


class Watching(OnlinePayBase):
    watch_hours = "0.003"  # 10.8 s

    def test_the_watcher_gives_up_at_its_limit_says_so_and_the_line_can_then_be_cancelled(self):
        self.gateway.charge_mode = "in_progress"
        self.gateway.in_progress_polls = 10 ** 6
        sub = Subscriber(self.server.mqtt_port, "/vop/consume-online-pay")
        self.addCleanup(sub.close)
        self.assertOk(self.pay_code())
        (line,) = self.lines()
        self.assertEqual(line[3], 0)
        # Followed: its cancel waits.
        r = self.cancel(line[0])
        self.assertEqual((r.status, r.json()["data"]), (500, "在线支付正在处理中，请稍后再取消"))
        msg = json.loads(sub.payload(timeout=60))
        self.assertEqual(msg, {"terminalSn": "T-1", "isSuccess": False})
        self.assertGreater(len(self.cloud.requests("/api/spay/v1/query")), 3)
        self.assertEqual(self.journal(), [])
        with open(os.path.join(self.server.dir, "stdout.txt"), encoding="utf-8", errors="replace") as f:
            self.assertIn("超过查询期限", f.read())
        # Still in progress at the gateway, but no longer followed: one more question and it goes.
        asked = len(self.cloud.requests("/api/spay/v1/query"))
        self.assertOk(self.cancel(line[0]))
        self.assertEqual(len(self.cloud.requests("/api/spay/v1/query")), asked + 1)
        self.assertEqual(self.lines(), [])
        # The order row stays: should the gateway still report it paid, it is refunded.
        self.assertEqual(self.orders(), [(line[4], "CREATED")])
        self.settle()

    def test_a_line_cancelled_before_the_final_answer_is_refunded_when_the_order_is_paid(self):
        self.gateway.charge_mode = "created"
        sub = Subscriber(self.server.mqtt_port, "/vop/consume-online-pay")
        self.addCleanup(sub.close)
        self.assertOk(self.pay_code())
        (line,) = self.lines()
        wait_for(lambda: len(self.cloud.requests("/api/spay/v1/query")) >= 1, timeout=30, what="the first query")
        # Not paid yet ("CREATED"): the cancel removes the line, the order row stays.
        self.assertOk(self.cancel(line[0]))
        self.assertEqual(self.lines(), [])
        self.assertEqual(self.orders(), [(line[4], "CREATED")])
        self.gateway.pay_now()
        wait_for(lambda: self.gateway.snapshot()[line[4]]["refunds"] == 1, timeout=30, what="the refund")
        wait_for(lambda: self.orders() == [] and self.journal() == [], timeout=30, what="the order to be closed")
        self.assertEqual(json.loads(sub.payload(timeout=30)), {"terminalSn": "T-1", "isSuccess": False})
        self.assertMoneyAccountedFor()
        self.settle()


class Charging(OnlinePayBase):
    def test_a_charge_whose_answer_times_out_stays_pending_and_is_settled_by_the_watcher(self):
        self.cloud.handle("POST", "/api/spay/v1/scanpay", lambda req: dict(self.gateway._scanpay(req), delay=17))
        started = time.monotonic()
        self.assertOk(self.pay_code(timeout=60))
        self.assertGreaterEqual(time.monotonic() - started, 14)
        wait_for(lambda: [l[3] for l in self.lines()] == [1], timeout=30, what="the paid line")
        self.assertMoneyAccountedFor()
        self.settle()

    def test_charges_that_never_reached_the_gateway_or_were_refused_leave_the_bill_settleable(self):
        dead = self.server.admin("encrypt", "https://127.0.0.1:%d" % free_port()).stdout.strip()
        live = self.server.sql("SELECT F_VALUE FROM T_WORKERQUEUEPARAMETER WHERE F_ID = 'VopPayBaseURI'")[0][0]
        cases = [
            ("connection refused", dead, None, ""),
            ("HTTP 503", live, answer(503, text="<html>busy</html>", content_type="text/html"), "Service Unavailable"),
            ("answer marked failed", live, "refuse", "余额不足"),
        ]
        for name, base, scanpay, text in cases:
            with self.subTest(name):
                self.server.sql("UPDATE T_WORKERQUEUEPARAMETER SET F_VALUE = ? WHERE F_ID = 'VopPayBaseURI'", (base,))
                if scanpay == "refuse":
                    self.gateway.charge_mode = "refuse"
                    self.cloud.handle("POST", "/api/spay/v1/scanpay", self.gateway._scanpay)
                elif scanpay is not None:
                    self.cloud.handle("POST", "/api/spay/v1/scanpay", lambda req, a=scanpay: a)
                r = self.pay_code()
                self.assertEqual(r.status, 500, r.text())
                self.assertIn(text, r.json()["data"])
                self.assertEqual(self.lines(), [])
                self.assertEqual(self.orders(), [])
                self.assertEqual(self.journal(), [])
        # Nothing is watched: no question is ever asked about these orders.
        time.sleep(4)
        self.assertEqual(self.cloud.requests("/api/spay/v1/query"), [])
        self.server.sql("UPDATE T_WORKERQUEUEPARAMETER SET F_VALUE = ? WHERE F_ID = 'VopPayBaseURI'", (live,))
        self.settle()


class KilledAndRestarted(OnlinePayBase):
    """SIGKILL at each step, then a restart in the same directory (database and journal kept)."""

    def pay_in_background(self):
        result = {}
        t = threading.Thread(target=lambda: result.setdefault("r", self._try_pay()), daemon=True)
        t.start()
        return t

    def _try_pay(self):
        try:
            return self.pay_code()
        except OSError as e:  # the server died under the request
            return e

    def restart(self):
        self.gateway.release.set()
        self.start()

    def test_killed_before_the_charge_reached_the_gateway(self):
        self.gateway.hold = "charge-unreceived"
        self.pay_in_background()
        self.assertTrue(self.gateway.held.wait(30))
        # The order is journaled before its charge leaves.
        self.assertEqual([e["orderId"] for e in self.journal()], [self.orders()[0][0]])
        self.kill()
        self.restart()
        wait_for(lambda: self.lines() == [] and self.orders() == [], timeout=30, what="the order to be closed")
        self.assertEqual(self.gateway.snapshot(), {})
        self.settled_after_restart()

    def test_killed_while_the_charges_answer_is_outstanding(self):
        self.gateway.hold = "charge-answer"
        self.pay_in_background()
        self.assertTrue(self.gateway.held.wait(30))
        self.kill()
        self.gateway.hold = None
        self.restart()
        self.settled_after_restart()
        self.assertEqual([l[3] for l in self.lines() if l[1] == 7], [1])

    def test_killed_just_after_the_charge_was_answered(self):
        self.assertOk(self.pay_code())
        self.kill()
        self.restart()
        self.settled_after_restart()
        self.assertEqual([l[3] for l in self.lines() if l[1] == 7], [1])

    def test_killed_while_the_watcher_polls(self):
        self.gateway.charge_mode = "in_progress"
        self.gateway.in_progress_polls = 10 ** 6
        self.assertOk(self.pay_code())
        wait_for(lambda: len(self.cloud.requests("/api/spay/v1/query")) >= 2, timeout=30, what="the watcher to poll")
        self.kill()
        self.gateway.pay_now()
        self.restart()
        self.settled_after_restart()
        self.assertEqual([l[3] for l in self.lines() if l[1] == 7], [1])

    def test_killed_during_a_cancels_refund(self):
        self.assertOk(self.pay_code())
        wait_for(lambda: [l[3] for l in self.lines()] == [1], timeout=30, what="the paid line")
        (line,) = self.lines()
        self.gateway.hold = "refund-answer"
        t = threading.Thread(target=lambda: self._try(lambda: self.cancel(line[0])), daemon=True)
        t.start()
        self.assertTrue(self.gateway.held.wait(30))
        self.assertTrue(any(e["refund"] for e in self.journal()))
        self.kill()
        self.gateway.hold = None
        self.restart()
        self.settled_after_restart()
        self.assertEqual([l for l in self.lines() if l[1] == 7], [])
        self.assertEqual(len(self.cloud.requests("/api/spay/v1/refund")), 1)

    @staticmethod
    def _try(fn):
        try:
            return fn()
        except OSError as e:
            return e


class WatchLimitSetting(unittest.TestCase):
    def test_a_watch_limit_that_is_not_a_positive_number_stops_the_start(self):
        for value in ("0", "-1", "abc", "24h"):
            with self.subTest(value=value):
                s = Server(deploy_ini="[App]\nJwtSecret={jwt}\nAppSecret={app}\n[Gateway]\nWatchHours=%s\n" % value)
                self.addCleanup(s.cleanup)
                self.assertEqual(s.run_to_exit(), 1)
                self.assertIn("[Gateway] WatchHours", s.out())


if __name__ == "__main__":
    unittest.main()
