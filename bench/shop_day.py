#!/usr/bin/python3
"""A shop's day under load: the real server, the terminals of a busy shop as Locust users.

Starts build/spa-server on the demo shop (enlarged to the level's rooms and technicians) with
the fake cloud as membership service and payment gateway, runs the terminals of
bench/shop_day_terminals.py at open-loop rates for a while, and prints per route and per step
the latency percentiles and errors, the notice delay, the server's CPU share and memory, the
bills opened against those stored, and whether every settled bill's money balances.

    /usr/bin/python3 bench/shop_day.py --level 1              # a busy shop for 10 minutes
    /usr/bin/python3 bench/shop_day.py --level 10 --seconds 3600
    /usr/bin/python3 bench/shop_day.py --saturate             # levels 10, 15, 20, 30, ... until one fails
    /usr/bin/python3 bench/shop_day.py --level 1 --seconds 60 --visit-seconds 20   # a short look

It needs build/spa-server and build/spa-admin, python3-locust, python3-paho-mqtt and libfaketime
(scripts/install-deps.sh). Exits non-zero on an error, a lost or doubled bill, or unbalanced money.
"""
# Locust patches the standard library for gevent on import: it comes before anything else.
import locust  # noqa: F401  isort:skip

import argparse
import datetime
import http.client
import itertools
import json
import math
import os
import re
import shutil
import ssl
import subprocess
import sys
import tempfile
import time

import gevent
import psutil
from locust.env import Environment

HERE = os.path.dirname(os.path.abspath(__file__))
INTEGRATION = os.path.join(HERE, "..", "tests", "integration")
sys.path.insert(0, INTEGRATION)
sys.path.insert(0, HERE)

import shop_day_terminals as terminals  # noqa: E402
from cash_payment_test import business, demo_shop_server, member, query_answer, use_cloud  # noqa: E402
from fake_cloud import answer  # noqa: E402
from harness import CLOUD_HOST, wait_for  # noqa: E402
from notices import Subscriber  # noqa: E402
from room_test import FAKETIME_LIB  # noqa: E402

MEMBERS = 7  # member cards M0..M6 take turns
SHOP_START = datetime.time(11, 0)  # the shop clock's time of day at the start of a run


class Config:
    def __init__(self, args, level):
        self.level = level
        self.seconds = args.seconds
        self.visits_per_hour = args.visits_per_hour or 60.0 * level
        self.terminals = args.terminals or 64 * level
        self.visit_seconds = args.visit_seconds
        self.cleaning_seconds = args.cleaning_seconds
        self.reservation_lead = args.reservation_lead
        self.reserved_share = 0.2
        self.finish = args.finish
        self.real_clock = args.real_clock
        self.seed = args.seed
        self.cpuprofile = args.cpuprofile
        self.host = None
        # Rooms and technicians for about one open bill per room: arrivals times the time a
        # room is taken (the visit, paying, cleaning), with some spare.
        taken = self.visit_seconds * 1.1 + self.cleaning_seconds + 15
        busy = self.visits_per_hour / 3600.0 * taken
        self.rooms = max(5, math.ceil(busy * 1.25) + 2)
        self.technicians = max(2, math.ceil(self.visits_per_hour / 3600.0 * self.visit_seconds * 1.5) + 3)


# ---- the shop ----

class CloudProcess:
    """The fake cloud as a program of its own (fake_cloud.py's mode for C++ tests), scripted over its
    control paths: in this process it would answer the server on the load client's one thread."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="spa-shop-day-cloud-")
        self.proc = subprocess.Popen([sys.executable, os.path.join(INTEGRATION, "fake_cloud.py"), "--dir", self.dir],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        port = self.proc.stdout.readline().split()
        if len(port) != 2 or port[0] != "PORT":
            raise RuntimeError("the fake cloud did not start: %r" % port)
        self.base = "https://%s:%s" % (CLOUD_HOST, port[1])
        self.ca_file = os.path.join(self.dir, "ca.pem")
        self.tls = ssl.create_default_context(cafile=self.ca_file)

    def script(self, method, path, *answers):
        conn = http.client.HTTPSConnection("127.0.0.1", int(self.base.rsplit(":", 1)[1]), context=self.tls, timeout=30)
        try:
            conn.request("POST", "/__fake__/script", json.dumps({"method": method, "path": path, "answers": list(answers)}),
                         {"Content-Type": "application/json"})
            r = conn.getresponse()
            r.read()
            if r.status != 200:
                raise RuntimeError("the fake cloud refused a script: %d" % r.status)
        finally:
            conn.close()

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(15)
        shutil.rmtree(self.dir, ignore_errors=True)


def seed_shop(server, cfg):
    """The demo shop's rooms and technicians grown to the level's, the member cards' type."""
    rooms = ["0101-R01", "0101-R02", "0101-R03", "0101-S01", "0101-S02"]
    rows = []
    for i in range(len(rooms), cfg.rooms):
        rid = "0101-R%03d" % (100 + i)
        rooms.append(rid)
        rows.append(("INSERT INTO T_ROOM (F_ID, F_ROOMTYPEID, F_STATE, F_AMOUNT, F_CHECKINAMOUNT, F_SHOPID, F_FLOORAUTOID, "
                     "F_SHOWID, F_ISSEAT) VALUES (?, '0101-RT1', '空闲', 2, 0, '0101', ?, ?, 0)",
                     (rid, 1 + i % 2, str(300 + i))))
    technicians = {"01": ["0101-W001", "0101-W002"], "02": ["0101-W003", "0101-W004"]}
    queue_ids = 4
    for headship, names in technicians.items():
        for i in range(len(names), cfg.technicians):
            queue_ids += 1
            wid = "0101-W%s%03d" % (headship, i)
            names.append(wid)
            rows.append(("INSERT INTO T_WORKER (F_ARCHIVESID, F_ID, F_NAME, F_SEX, F_HEADSHIPID, F_STATE, F_SHOPID) "
                         "VALUES (?, ?, ?, '女', ?, '正常', '0101')", (wid, wid[-5:], "技师" + wid[-5:], headship)))
            rows.append(("INSERT INTO T_WORKERQUEUE (F_ID, F_WORKERID, F_HEADSHIPID, F_CURRENTINDEX, F_ORIGINALINDEX, "
                         "F_TRUNTIMES, F_WORKERSTATE, F_QUEUESTATE, F_SHOPID, F_ISOVERTIME, F_ISWORK, F_SCHEDULEID, "
                         "F_STARTTIME, F_ENDTIME) VALUES (?, ?, ?, ?, ?, 0, 1, 1, '0101', 0, 1, '0101-S01', "
                         "'1900-01-01 10:00:00', '1900-01-01 22:00:00')",
                         ("0101-%06d" % queue_ids, wid, headship, i + 1, i + 1)))
    rows.append(("UPDATE T_AUTOID SET F_VALUE = ? WHERE F_ID = 'T_WORKERQUEUE'", (queue_ids,)))
    rows.append(("INSERT INTO T_CARDTYPE (F_ID, F_NAME, F_ISVIPPRICE, F_ISVIPPRICEBYNOCASH) VALUES ('CT1', '金卡', 0, 0)", ()))
    for statement, params in rows:
        server.sql(statement, params)
    return rooms, technicians


def script_cloud(cloud):
    """Members with money enough for the day; a gateway that takes every payment code at once."""
    for i in range(MEMBERS):
        cloud.script("GET", "/member/v2/client/v/M%d" % i, answer(200, member("M%d" % i, can_cost=10 ** 7, rate=100)))
    cloud.script("POST", "/member/v2/client/prepay", answer(200, {}))
    cloud.script("POST", "/api/spay/v1/scanpay", business("SUCCESS", {"status": "SUCCESS", "order_status": "PAID"}))
    cloud.script("POST", "/api/spay/v1/query", query_answer("SUCCESS", "PAID"))


def shop_clock(cfg):
    """The server's environment and its clock's offset from this machine's (seconds): the shop day
    starts at 11:00 so that a run falls inside the technicians' shift whatever the hour (the next
    11:00, since the fake cloud's certificates are valid from now on)."""
    if cfg.real_clock or not os.path.exists(FAKETIME_LIB):
        return None, 0.0
    shop_tz = datetime.timezone(datetime.timedelta(hours=8))
    now = datetime.datetime.now(shop_tz)
    start = datetime.datetime.combine(now.date(), SHOP_START, shop_tz)
    if start <= now:
        start += datetime.timedelta(days=1)
    utc = start.astimezone(datetime.timezone.utc)
    env = {"LD_PRELOAD": FAKETIME_LIB, "FAKETIME": "@" + utc.strftime("%Y-%m-%d %H:%M:%S"),
           "FAKETIME_DONT_FAKE_MONOTONIC": "1", "TZ": "UTC"}
    # The fake clock starts when the server first reads it, a little after this: a second less
    # keeps the times the terminals send from running ahead of the server's.
    return env, start.timestamp() - time.time() - 1.0


# ---- measuring ----

class NoticeClock:
    """bench/notice_clock.py in a process of its own, its arrivals fed to the day as they come."""

    def __init__(self, port, day):
        self.proc = subprocess.Popen([sys.executable, os.path.join(HERE, "notice_clock.py"), str(port),
                                      terminals.ROOM_TOPIC, terminals.QUEUE_TOPIC],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.proc.stdout.readline().strip() != "ready":
            raise RuntimeError("the notice clock did not start")

        def read():
            for line in self.proc.stdout:
                topic, t = line.split()
                day.clock_arrival(topic, float(t))

        self.reader = gevent.spawn(read)

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(15)
        self.reader.join(5)


class ProcessMeter:
    def __init__(self, pid):
        self.p = psutil.Process(pid)
        self.rss_start = self.p.memory_info().rss
        self.cpu_start = sum(self.p.cpu_times()[:2])
        self.t_start = time.monotonic()
        self.rss_samples = []

    def sample(self):
        """The resident memory now, kept with its time into the run."""
        self.rss_samples.append((time.monotonic() - self.t_start, self.p.memory_info().rss))

    def rss_at(self, seconds):
        """The resident memory sampled first at or after `seconds` into the run, None before."""
        return next((rss for t, rss in self.rss_samples if t >= seconds), None)

    def finish(self):
        self.rss_end = self.p.memory_info().rss
        self.cpu = sum(self.p.cpu_times()[:2]) - self.cpu_start
        self.wall = time.monotonic() - self.t_start
        return self

    def share(self):
        """CPU time over wall time: 1.0 is one core busy all the time."""
        return self.cpu / max(self.wall, 1e-9)


def latency_rows(samples, errors):
    rows = []
    for name in sorted(samples):
        v = samples[name]
        rows.append({"name": name, "count": len(v), "errors": errors.get(name, 0),
                     "p50": terminals.percentile(v, 0.50), "p95": terminals.percentile(v, 0.95),
                     "p99": terminals.percentile(v, 0.99), "max": max(v) if v else 0.0})
    return rows


# "[HTTP] 2026-12-19 11:00:00 | 200 |      3.079ms |       127.0.0.1 | GET     /api/v1/room/state/0101"
ACCESS_LINE = re.compile(r"^\[HTTP\] [^|]*\| *\d+ \| *([\d.]+)ms \|[^|]*\| (\S+) +/api/v1/(\S+)")


def server_times(output, names):
    """The server's own time per route, from its access log: from having read the whole request
    (the wait for a worker included) to its answer. The load client's delays are not in it: one
    client thread serves every screen, and a notice brings them all at once."""
    patterns = []
    for key in names:
        method, _, name = key.partition(" ")
        path = name.split(" ")[0]
        regex = "/".join("[^/]+" if seg.startswith(":") else re.escape(seg) for seg in path.split("/"))
        patterns.append((key, method, re.compile("^" + regex + "$")))
    times = {}
    for line in output.splitlines():
        m = ACCESS_LINE.match(line)
        if not m:
            continue
        ms, method, path = float(m.group(1)), m.group(2), m.group(3).split("?")[0]
        for key, want, regex in patterns:
            if want == method and regex.match(path):
                times.setdefault(key, []).append(ms)
                break
    return times


def add_server_times(rows, times):
    for row in rows:
        v = times.get(row["name"], [])
        row["server_count"] = len(v)
        row["server_p50"] = terminals.percentile(v, 0.50)
        row["server_p99"] = terminals.percentile(v, 0.99)
    return rows


def delay_rows(delays):
    rows = {}
    for t, samples in delays.items():
        v = [ms for ms, _ in samples]
        slowest = sorted(samples, reverse=True)[:3]
        rows[t] = {"count": len(v), "p50": terminals.percentile(v, 0.5), "p99": terminals.percentile(v, 0.99),
                   "max": max(v) if v else 0.0, "slowest": [[round(ms, 1), route] for ms, route in slowest]}
    return rows


def fen(x):
    return int(round((x or 0) * 100))


def check_bills(server, day):
    """Bills answered against bills stored, and each checkout's money: its items' gathering sums,
    the effective payment lines of its pay id, its summary rows and what the cashier paid agree to
    the fen, and no line of a settled bill is left pending."""
    acked = day.acked_bills
    stored = [r[0] for r in server.sql("SELECT F_ID FROM T_RECEIVE")]
    out = {"opened": len(acked), "stored": len(stored), "lost": sorted(set(acked) - set(stored)),
           "doubled": len(acked) - len(set(acked)), "stored_without_answer": sorted(set(stored) - set(acked))}
    settled_stored = {r[0]: r[1] for r in server.sql("SELECT F_ID, F_CHECKOUTID FROM T_RECEIVE WHERE F_CHECKOUTID IS NOT NULL")}
    out["settled"] = len(day.settled_bills)
    out["settled_not_stored"] = sorted(set(day.settled_bills) - set(settled_stored))
    out["settled_without_answer"] = sorted(set(settled_stored) - set(day.settled_bills))
    paid = {v.bill: v.paid for v in day.visits if v.settled}
    unbalanced = []
    checkouts = server.sql("SELECT F_ID, F_PAYID, F_CONSUME, F_REBATEMONEY, F_GATHERINGSUM FROM T_CHECKOUT")
    for cid, pay_id, consume, rebate, gathering in checkouts:
        bills = [b for b, c in settled_stored.items() if c == cid]
        marks = ",".join("?" * len(bills))
        items = sum(fen(r[0]) for r in server.sql(
            "SELECT F_GATHERINGSUM FROM T_CONSUME WHERE F_RECEIVEID IN (%s)" % marks, bills)) if bills else 0
        lines = server.sql("SELECT F_MONEY, F_AVAILABLE, F_TYPE FROM T_PROPAYMENTLIST WHERE F_PAYID = ? AND F_TYPE <> 9",
                           (pay_id,))
        effective = sum(fen(m) for m, available, _ in lines if available)
        pending = sum(1 for _, available, _ in lines if not available)
        # The checkout row's gathering counts the payment kinds and online payments (kinds 0 and 7).
        taken = sum(fen(m) for m, available, kind in lines if available and kind in (0, 7))
        summary = sum(fen(r[0]) for r in server.sql("SELECT F_GATHERING FROM T_CHECKOUTPAYMENT WHERE F_CHECKOUTID = ?", (cid,)))
        cashier = sum(fen(paid.get(b)) for b in bills)
        got = {"items": items, "lines": effective, "summary": summary, "cashier": cashier,
               "consume less rebate": fen(consume) - fen(rebate)}
        if not bills or pending or len(set(got.values())) != 1 or fen(gathering) != taken:
            got["gathering"], got["cash and online lines"] = fen(gathering), taken
            unbalanced.append({"checkout": cid, "bills": bills, "pending lines": pending, "fen": got})
    out["checkouts"] = len(checkouts)
    out["unbalanced"] = unbalanced
    return out


# ---- one run ----

def run_level(cfg, keep=False):
    cloud = CloudProcess()
    server = demo_shop_server(cloud)
    # Every terminal keeps a connection open: at the larger levels more than the default cap.
    with open(os.path.join(server.dir, "Deploy.ini"), "a", encoding="utf-8") as f:
        f.write("[HTTP]\nMaxConnections=%d\n" % max(512, 4 * cfg.terminals))
    try:
        rooms, technicians = seed_shop(server, cfg)
        env, offset = shop_clock(cfg)
        server.start(*(["-cpuprofile", os.path.abspath(cfg.cpuprofile)] if cfg.cpuprofile else []), env=env)
        use_cloud(server, cloud)
        script_cloud(cloud)
        token = server.login()
        cfg.host = "http://127.0.0.1:%d" % server.http_port
        # A first board for the front desk to find the rooms on.
        server.post("/api/v1/room-modify", {"roomId": rooms[0], "operationType": 3, "operationValue": "",
                                            "userId": "admin", "shopId": "0101"}, token=token)
        wait_for(lambda: server.get("/api/v1/room/state/0101", token=token).json()["data"], what="the first board")

        day = terminals.Day(cfg, token, rooms, technicians, offset, server.mqtt_port)
        terminals.DAY = day
        online = Subscriber(server.mqtt_port, terminals.ONLINE_PAY_TOPIC, qos=0)
        online.c.on_message = lambda c, u, m: terminals.online_pay_notice(m.payload)
        classes = terminals.user_classes(cfg)
        users = sum(c.fixed_count for c in classes)
        terminals.connect_screens(classes)
        # Started last, once the screens' sessions stand: its own session is the newest.
        clock = NoticeClock(server.mqtt_port, day)
        lenv = Environment(user_classes=classes, host=cfg.host, events=locust.events)
        runner = lenv.create_local_runner()
        runner.start(users, spawn_rate=min(users, 100))
        runner.spawning_greenlet.join()
        server_meter, client_meter = ProcessMeter(server.proc.pid), ProcessMeter(os.getpid())
        started = time.monotonic()
        while time.monotonic() < started + cfg.seconds:
            gevent.sleep(min(10.0, started + cfg.seconds - time.monotonic()))
            server_meter.sample()
        day.arrivals_open = False
        if cfg.finish:
            deadline = time.monotonic() + cfg.visit_seconds * 2 + cfg.cleaning_seconds + 60
            while not day.finished() and time.monotonic() < deadline:
                gevent.sleep(0.2)
        elapsed = time.monotonic() - started
        day.stopped = True
        runner.quit()
        server_meter.finish()
        client_meter.finish()
        online.close()
        clock.close()
        for sub in day.subscribers:
            sub.close()
        terminals.DAY = None
        server.stop()
        day.time_clock_notices()
        report = {
            "level": cfg.level, "seconds": round(elapsed, 1), "terminals": users,
            "visits_per_hour": cfg.visits_per_hour, "visit_seconds": cfg.visit_seconds,
            "rooms": len(rooms), "technicians": sum(len(t) for t in technicians.values()),
            "visits": len(day.visits), "visits_asked": round(cfg.visits_per_hour * cfg.seconds / 3600.0, 1),
            "counts": day.counts, "open_visits_at_end": day.open_visits,
            "routes": add_server_times(latency_rows(day.samples, day.request_errors),
                                       server_times(server.out(), day.samples)),
            "steps": latency_rows(day.step_samples, day.step_errors),
            "step_lateness_p99": terminals.percentile(day.lateness, 0.99),
            "notice_delay": delay_rows(day.clock_delays),
            "notice_delay_untimed": day.clock_unclear,
            "notice_delay_at_screens": delay_rows(day.notice_delays),
            "writes": len(day.writes),
            "writes_without_notice": sum(1 for w in day.writes if w[4] == 0 and w[0] < time.monotonic() - 10),
            "payment_code_confirmed_p50": terminals.percentile(day.code_confirmed, 0.5),
            "server_cpu_share": server_meter.share(), "server_rss_start": server_meter.rss_start,
            "server_rss_end": server_meter.rss_end, "server_rss_5min": server_meter.rss_at(300),
            "client_cpu_share": client_meter.share(),
            "errors": day.failure_count, "first_errors": day.failures,
            "bills": check_bills(server, day),
        }
        b = report["bills"]
        report["ok"] = (report["errors"] == 0 and not b["lost"] and not b["doubled"] and not b["stored_without_answer"]
                        and not b["settled_not_stored"] and not b["settled_without_answer"] and not b["unbalanced"])
        if keep:
            report["directory"] = server.dir
        return report
    finally:
        terminals.DAY = None
        server.stop()
        if not keep:
            server.cleanup()
        cloud.close()


# ---- the report ----

def print_report(r, out=sys.stdout):
    p = lambda *a: print(*a, file=out)  # noqa: E731
    p("level %gx: %d terminals, %.0f visits an hour asked, visits of %.0f s, %d rooms, %d technicians, %.0f s"
      % (r["level"], r["terminals"], r["visits_per_hour"], r["visit_seconds"], r["rooms"], r["technicians"], r["seconds"]))
    p("visits %d (asked %.1f), still open at the end %d; %s"
      % (r["visits"], r["visits_asked"], r["open_visits_at_end"], ", ".join("%s %d" % kv for kv in r["counts"].items())))
    for title, rows in (("route", r["routes"]), ("step", r["steps"])):
        server = title == "route"
        p("")
        p("%-58s %7s %6s %8s %8s %8s %8s%s" % (title, "count", "errors", "p50 ms", "p95 ms", "p99 ms", "max ms",
                                              "   in the server: p50 ms  p99 ms" if server else ""))
        for row in rows:
            p("%-58s %7d %6d %8.1f %8.1f %8.1f %8.1f%s" % (
                row["name"][:58], row["count"], row["errors"], row["p50"], row["p95"], row["p99"], row["max"],
                ("  %22.1f %7.1f" % (row["server_p50"], row["server_p99"])) if server and row.get("server_count") else ""))
    p("")
    p("steps late against their schedule: p99 %.0f ms" % r["step_lateness_p99"])
    for where, key in (("", "notice_delay"), (" at the screens", "notice_delay_at_screens")):
        for topic, d in r[key].items():
            p("notice delay%s %-17s %7d writes shown, p50 %.1f ms, p99 %.1f ms, max %.1f ms (slowest after %s)"
              % (where, topic, d["count"], d["p50"], d["p99"], d["max"],
                 ", ".join("%s %.0f ms" % (route, ms) for ms, route in d["slowest"])))
    p("writes %d, without any notice after them %d; not timed by the notice clock (a notice came while this client "
      "was still reading the answer) %s; payment code effective after p50 %.0f ms"
      % (r["writes"], r["writes_without_notice"],
         ", ".join("%s %d" % kv for kv in r["notice_delay_untimed"].items()), r["payment_code_confirmed_p50"]))
    five = ("%.1f MB after 5 minutes, " % (r["server_rss_5min"] / 2 ** 20)) if r["server_rss_5min"] else ""
    p("server CPU %.0f%% of one core; RSS %.1f MB at the start, %s%.1f MB at the end; client CPU %.0f%% of one core"
      % (r["server_cpu_share"] * 100, r["server_rss_start"] / 2 ** 20, five, r["server_rss_end"] / 2 ** 20,
         r["client_cpu_share"] * 100))
    b = r["bills"]
    p("bills opened %d, stored %d, lost %d, doubled %d, stored without an answer %d"
      % (b["opened"], b["stored"], len(b["lost"]), b["doubled"], len(b["stored_without_answer"])))
    p("bills settled %d, settled and not stored so %d, stored settled without an answer %d"
      % (b["settled"], len(b["settled_not_stored"]), len(b["settled_without_answer"])))
    p("checkouts %d, money balanced %d, unbalanced %d%s"
      % (b["checkouts"], b["checkouts"] - len(b["unbalanced"]), len(b["unbalanced"]),
         (": " + json.dumps(b["unbalanced"][:3], ensure_ascii=False)) if b["unbalanced"] else ""))
    p("errors %d%s" % (r["errors"], (": " + "; ".join(r["first_errors"][:5])) if r["errors"] else ""))
    if "directory" in r:
        p("server directory kept: %s" % r["directory"])


def held(r, p99_limit):
    """A saturation step holds when it is clean, gets the visits asked and every route's p99 is in limit."""
    return (r["ok"] and r["visits"] >= 0.9 * r["visits_asked"]
            and all(row["p99"] <= p99_limit for row in r["routes"]))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--level", type=float, default=1, help="multiple of a busy shop (default 1)")
    ap.add_argument("--seconds", type=float, default=600, help="length of the run (of each step with --saturate)")
    ap.add_argument("--terminals", type=int, default=0, help="terminals (default 64 a level)")
    ap.add_argument("--visits-per-hour", type=float, default=0, help="arrivals (default 60 a level)")
    ap.add_argument("--visit-seconds", type=float, default=120, help="a visit's length (default 120: an hour scaled 30 times)")
    ap.add_argument("--cleaning-seconds", type=float, default=20, help="a room's cleaning (default 20)")
    ap.add_argument("--reservation-lead", type=float, default=30, help="seconds from booking to arrival (default 30)")
    ap.add_argument("--finish", action="store_true", help="after the time, finish every visit begun before stopping")
    ap.add_argument("--saturate", action="store_true", help="levels 10, 15, 20, 30, ... until one does not hold")
    ap.add_argument("--p99-limit", type=float, default=500, help="with --saturate, the p99 (ms) a level must keep")
    ap.add_argument("--real-clock", action="store_true", help="leave the server's clock alone (no libfaketime)")
    ap.add_argument("--cpuprofile", help="the server writes its CPU profile here (read with google-pprof)")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--json", help="also write the report(s) to this file")
    ap.add_argument("--keep", action="store_true", help="keep the server's directory (logs, database)")
    args = ap.parse_args()

    reports = []
    if args.saturate:
        last_held = None
        for level in itertools.chain.from_iterable((10 * 2 ** k, 15 * 2 ** k) for k in itertools.count()):
            r = run_level(Config(args, level), args.keep)
            reports.append(r)
            print_report(r)
            ok = held(r, args.p99_limit)
            print("level %sx %s\n" % (level, "holds" if ok else "does not hold"), flush=True)
            if not ok:
                break
            last_held = level
        print("saturation: the last level held is %s" % (("%sx" % last_held) if last_held else "none"))
        status = 0
    else:
        r = run_level(Config(args, args.level), args.keep)
        reports.append(r)
        print_report(r)
        status = 0 if r["ok"] else 1
    if args.json:
        with open(args.json, "w") as f:
            json.dump(reports if args.saturate else reports[0], f, ensure_ascii=False, indent=1)
    return status


if __name__ == "__main__":
    sys.exit(main())
