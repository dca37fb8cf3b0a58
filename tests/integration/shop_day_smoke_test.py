"""The shop-day load scenario (bench/shop_day.py) in miniature, so that it keeps working as the API
changes: a few terminals for a few seconds of short visits, every visit finished, on the real
binary with the fake cloud. No figures are judged here, only that every step of a visit ran
without an error, that no bill was lost or doubled and that every checkout's money balances."""
import json
import os
import sqlite3
import subprocess
import tempfile
import unittest

from harness import REPO

SCENARIO = os.path.join(REPO, "bench", "shop_day.py")
STEPS = ["open a bill", "book a reservation", "bill a reservation", "start the items", "change a technician",
         "end the items", "pay", "settle", "set the room to cleaning", "free the room"]
PAYMENTS = ["POST append-payment cash", "POST append-payment member", "POST append-payment code"]


class ShopDaySmoke(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        fd, cls.report_file = tempfile.mkstemp(prefix="spa-shop-day-", suffix=".json")
        os.close(fd)
        cls.addClassCleanup(os.unlink, cls.report_file)
        # 2700 visits an hour for 8 s: about six visits of 2 s, one of them booked ahead.
        cls.scenario = subprocess.run(
            ["/usr/bin/python3", SCENARIO, "--seconds", "8", "--terminals", "16", "--visits-per-hour", "2700",
             "--visit-seconds", "2", "--cleaning-seconds", "1", "--reservation-lead", "2", "--finish",
             "--keep", "--json", cls.report_file],
            capture_output=True, text=True, timeout=150)
        with open(cls.report_file) as f:
            text = f.read()
        cls.report = json.loads(text) if text else {}
        directory = cls.report.get("directory")
        if directory:
            cls.addClassCleanup(subprocess.run, ["rm", "-rf", directory])

    def assertRan(self):
        self.assertTrue(self.report, "no report: %s %s" % (self.scenario.stdout[-3000:], self.scenario.stderr[-3000:]))

    def test_every_visit_ran_through_without_an_error(self):
        self.assertRan()
        r = self.report
        self.assertEqual((self.scenario.returncode, r["errors"], r["first_errors"]), (0, 0, []), self.scenario.stdout)
        self.assertGreaterEqual(r["visits"], 5, self.scenario.stdout)
        self.assertEqual(r["open_visits_at_end"], 0, "every visit settled and its room freed")
        steps = {row["name"]: row["count"] for row in r["steps"]}
        routes = {row["name"]: row["count"] for row in r["routes"]}
        for name in STEPS:
            with self.subTest(step=name):
                self.assertGreater(steps.get(name, 0), 0, steps)
        for name in PAYMENTS:
            with self.subTest(payment=name):
                self.assertGreater(routes.get(name, 0), 0, routes)
        # The server's own times come from its access log, matched to the same routes (the runner
        # reads the first board itself, outside the terminals).
        in_server = {row["name"]: row.get("server_count", 0) for row in r["routes"]}
        for name in ("GET room/state/:shopid", "GET worker_statistic/:shopid", "POST cosume-order/add-bill"):
            with self.subTest(server_times=name):
                self.assertGreaterEqual(in_server.get(name, 0), routes.get(name, 1), in_server)

    def test_screens_saw_a_notice_after_every_write(self):
        self.assertRan()
        r = self.report
        for topic, delay in r["notice_delay"].items():
            with self.subTest(topic=topic):
                self.assertGreater(delay["count"], 0)
        self.assertGreater(r["writes"], 0)
        self.assertEqual(r["writes_without_notice"], 0)

    def test_no_bill_lost_or_doubled_and_the_money_balances(self):
        self.assertRan()
        b = self.report["bills"]
        self.assertEqual((b["lost"], b["doubled"], b["stored_without_answer"]), ([], 0, []))
        self.assertEqual((b["settled_not_stored"], b["settled_without_answer"]), ([], []))
        self.assertEqual(b["unbalanced"], [])
        self.assertEqual((b["opened"], b["settled"], b["checkouts"]), (self.report["visits"],) * 3)
        # The database the server left, read here: every bill settled, each by a checkout of its own.
        con = sqlite3.connect(os.path.join(self.report["directory"], "shop.db"))
        try:
            self.assertEqual(con.execute("SELECT COUNT(*), COUNT(DISTINCT F_CHECKOUTID) FROM T_RECEIVE").fetchall(),
                             [(b["opened"], b["opened"])])
        finally:
            con.close()


if __name__ == "__main__":
    unittest.main()
