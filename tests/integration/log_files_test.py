"""The daily log file while the server runs: it moves to the next day's file at the shop's
midnight (the server's clock is set from outside with libfaketime), GET /logs shows the new
day, old files are removed after KeepDays; and an expected refusal is logged without a stack
trace."""
import os
import re
import socket
import struct
import unittest

from harness import Server, wait_for

FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"
FRAME = re.compile(r"^ ?\d+# ")


def refused_connect(port, client_id):
    """A CONNECT the broker refuses (protocol level 3), so it writes a line naming the client."""
    cid = client_id.encode()
    body = b"\x00\x04MQTT\x03\x02\x00\x3c" + struct.pack("!H", len(cid)) + cid
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(b"\x10" + bytes([len(body)]) + body)
        s.recv(16)


class DailyLogFile(unittest.TestCase):
    def tearDown(self):
        self.server.cleanup()

    @unittest.skipUnless(os.path.exists(FAKETIME_LIB), "libfaketime is not installed")
    def test_rolls_over_at_midnight_and_removes_old_files(self):
        s = self.server = Server(deploy_ini="[App]\nJwtSecret={jwt}\nAppSecret={app}\n[Log]\nKeepDays=30\n")
        os.makedirs(os.path.join(s.dir, "logs"))
        for name in ("log20261101.log", "log20261201.log", "notes.txt"):
            s.write(os.path.join("logs", name), "an earlier day\n")
        # 15:59:40 UTC is twenty seconds before midnight in the shop (UTC+8); the clock runs on from there.
        s.start(env={"LD_PRELOAD": FAKETIME_LIB, "FAKETIME": "@2026-12-15 15:59:40", "TZ": "UTC",
                     "FAKETIME_DONT_FAKE_MONOTONIC": "1"})
        logs = os.path.join(s.dir, "logs")
        self.assertIn("log20261215.log", os.listdir(logs))
        # More than thirty days old: removed when the file was opened.
        self.assertNotIn("log20261101.log", os.listdir(logs))
        self.assertIn("log20261201.log", os.listdir(logs))
        self.assertIn("notes.txt", os.listdir(logs))

        # Past midnight the viewer starts the new day's file and shows it.
        def new_day():
            return s.get("/logs").status == 200 and "log20261216.log" in os.listdir(logs)
        wait_for(new_day, timeout=60, interval=0.5, what="the next day's log file")
        refused_connect(s.mqtt_port, "after-midnight")
        wait_for(lambda: "after-midnight" in s.get("/logs").text(), what="the new line on /logs")
        shown = s.get("/logs").text()
        self.assertNotIn("==========客户端版本号", shown)  # yesterday's lines stay in yesterday's file
        with open(os.path.join(logs, "log20261215.log"), encoding="utf-8") as f:
            yesterday = f.read()
        self.assertIn("==========客户端版本号", yesterday)
        self.assertNotIn("after-midnight", yesterday)
        self.assertIn("log20261201.log", os.listdir(logs))

    def test_expected_refusal_is_logged_without_a_stack_trace(self):
        s = self.server = Server()
        s.add_user()
        s.start()
        token = s.login()
        r = s.post("/api/v1/worker_queue_setup_save", {"name": "x", "shopId": "0101", "isClearAllRecord": 1},
                   token=token)
        self.assertEqual(r.status, 500)
        wait_for(lambda: "workerQueueSetup.SaveWorkerQueueSetUp" in s.out(), what="the refusal line")
        lines = s.out().splitlines()
        at = next(i for i, l in enumerate(lines) if "workerQueueSetup.SaveWorkerQueueSetUp" in l)
        self.assertIn("\terror\t", lines[at])
        self.assertIn("自动整理时间不能为空", lines[at])
        following = lines[at + 1] if at + 1 < len(lines) else ""
        self.assertIsNone(FRAME.match(following), following)


if __name__ == "__main__":
    unittest.main()
