#!/usr/bin/python3
"""Soak of the real server by simulated terminals.

Each terminal opens bills (one item, on a demo room), changes their items (quantity, end time),
reads the room board and the queue, and listens to the change notices, for a while. At the end
the script reports requests per second, latency percentiles, errors (wanted: 0), bills
acknowledged against bills stored (wanted: none lost, none doubled) and the server's resident
memory at the start and the end, with their ratio.

    /usr/bin/python3 bench/soak.py                 # 64 terminals for 10 minutes
    /usr/bin/python3 bench/soak.py --quick         # 16 terminals for 20 seconds
    /usr/bin/python3 bench/soak.py --terminals 32 --seconds 120

It needs build/spa-server (scripts/test.sh or the README's build) and python3-paho-mqtt.
"""
import argparse
import os
import random
import sqlite3
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "integration"))

from harness import Server  # noqa: E402
from notices import Subscriber  # noqa: E402

DEMO_SQL = os.path.join(HERE, "..", "schema", "sqlite", "demo.sql")
ROOMS = ["0101-R01", "0101-R02", "0101-R03", "0101-S01", "0101-S02"]
GOODS = ["0101-G01", "0101-G02", "0101-G03"]


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def shop_now():
    return time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(time.time() + 8 * 3600))


class Terminal(threading.Thread):
    def __init__(self, server, token, deadline, seed):
        super().__init__(daemon=True)
        self.server, self.token, self.deadline = server, token, deadline
        self.rnd = random.Random(seed)
        self.latencies, self.errors, self.opened = [], [], []
        self.notices = 0
        self.slowest = (0.0, "")

    def call(self, method, path, body=None):
        started = time.monotonic()
        try:
            r = self.server.request(method, path, body, headers={"Authorization": self.token}, timeout=60)
            ok = r.status == 200
            payload = r.json() if ok else None
        except Exception as e:  # a reset or time-out counts as an error
            ok, payload, r = False, None, e
        self.latencies.append(time.monotonic() - started)
        self.slowest = max(self.slowest, (self.latencies[-1], method + " " + path.split("/0101")[0]))
        if not ok:
            self.errors.append("%s %s: %s %s" % (method, path, getattr(r, "status", r),
                                                 r.text()[:200] if hasattr(r, "text") else ""))
        return payload

    def open_bill(self):
        body = {"userId": "admin", "shopId": "0101", "roomId": self.rnd.choice(ROOMS),
                "consumes": [{"goodsId": self.rnd.choice(GOODS), "amount": 1, "startDatetime": shop_now(),
                              "consumeWorkers": []}]}
        got = self.call("POST", "/api/v1/cosume-order/add-bill", body)
        if got is not None:
            self.opened.append(got["data"])

    def change_item(self):
        if not self.opened:
            return self.open_bill()
        bill = self.rnd.choice(self.opened)
        got = self.call("GET", "/api/v1/consume-list/0101/ReceiveId/" + bill)
        bills = (got or {}).get("data") or []
        items = bills[0].get("consumes") or [] if bills else []
        if not items:
            return
        item = items[0]
        op, value = self.rnd.choice([(6, str(self.rnd.randint(1, 3))), (1, shop_now())])
        self.call("POST", "/api/v1/consume-order/modify-consume",
                  {"consumeId": item["id"], "receiveId": bill, "operationType": op,
                   "operationValue": value, "userId": "admin", "shopId": "0101"})

    def run(self):
        sub = Subscriber(self.server.mqtt_port, "/vop/#", qos=0)
        try:
            while time.monotonic() < self.deadline:
                action = self.rnd.random()
                if action < 0.3:
                    self.open_bill()
                elif action < 0.5:
                    self.change_item()
                elif action < 0.75:
                    self.call("GET", "/api/v1/room/state/0101")
                else:
                    self.call("GET", "/api/v1/worker_statistic/0101")
                while not sub.msgs.empty():
                    sub.msgs.get_nowait()
                    self.notices += 1
        finally:
            sub.close()


def percentile(values, p):
    if not values:
        return 0.0
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p))]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--terminals", type=int, default=64)
    ap.add_argument("--seconds", type=float, default=600)
    ap.add_argument("--quick", action="store_true", help="16 terminals for 20 seconds")
    ap.add_argument("--keep", action="store_true", help="keep the server's directory (logs, database)")
    args = ap.parse_args()
    if args.quick:
        args.terminals, args.seconds = 16, 20

    server = Server()
    try:
        server.add_user()
        con = sqlite3.connect(server.db_path)
        with open(DEMO_SQL, encoding="utf-8") as f:
            con.executescript(f.read())
        con.close()
        server.start()
        token = server.login()
        pid = server.proc.pid
        rss_start = rss_kib(pid)

        started = time.monotonic()
        deadline = started + args.seconds
        terminals = [Terminal(server, token, deadline, seed) for seed in range(args.terminals)]
        for t in terminals:
            t.start()
        for t in terminals:
            t.join(args.seconds + 120)
        elapsed = time.monotonic() - started
        time.sleep(2)  # let the last notices and board runs finish before measuring
        rss_end = rss_kib(pid)

        latencies = [x for t in terminals for x in t.latencies]
        errors = [e for t in terminals for e in t.errors]
        acked = [b for t in terminals for b in t.opened]
        stored = [r[0] for r in server.sql("SELECT F_ID FROM T_RECEIVE")]
        lost = sorted(set(acked) - set(stored))
        doubled = len(acked) - len(set(acked)) + len(stored) - len(set(stored))
        unacked = len(set(stored) - set(acked))
        notices = sum(t.notices for t in terminals)

        print("terminals %d, %.0f s: %d requests, %.1f requests/s" % (args.terminals, elapsed, len(latencies),
                                                                       len(latencies) / elapsed))
        print("latency p50 %.1f ms, p99 %.1f ms, max %.1f ms" % (percentile(latencies, 0.5) * 1000,
                                                                 percentile(latencies, 0.99) * 1000,
                                                                 max(latencies or [0]) * 1000))
        slow = max(t.slowest for t in terminals)
        print("slowest %.1f ms: %s" % (slow[0] * 1000, slow[1]))
        print("errors %d%s" % (len(errors), (": " + "; ".join(errors[:5])) if errors else ""))
        print("bills acknowledged %d, stored %d, lost %d, doubled %d, stored without an answer %d"
              % (len(acked), len(stored), len(lost), doubled, unacked))
        print("notices received %d" % notices)
        print("RSS start %d KiB, end %d KiB, ratio %.2f" % (rss_start, rss_end, rss_end / max(rss_start, 1)))
        return 0 if not errors and not lost and not doubled else 1
    finally:
        server.stop()
        if args.keep:
            print("server directory kept: %s" % server.dir)
        else:
            server.cleanup()


if __name__ == "__main__":
    sys.exit(main())
