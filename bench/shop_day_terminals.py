"""The terminals of a shop's day, as Locust users; bench/shop_day.py sets up the shop and runs them.

Each visit goes through the terminals in the order it happens in the shop: the front desk opens
a bill on a free room of the board with technicians from the queue (or bills a reservation the
reservation desk made), a technician's handheld starts the items, sometimes changes the
technician, and ends them after the visit's length; the cashier counts the money, pays by cash,
member card or payment code and settles; the room attendant marks the room for cleaning and
frees it again. Arrivals come at fixed rates (Locust's constant_throughput), and every later
step is due at a fixed time after the one before, whatever the server answers: the load is
open-loop. Board and queue screens re-read the board or the queue on every change notice, and
time each notice from the answer of the write that caused it.

Everything the terminals share lives in one `Day`, which the runner makes before it starts the
users (`DAY`).
"""
import bisect
import heapq
import itertools
import json
import random
import time

import gevent
import gevent.queue
from gevent.event import Event
from locust import FastHttpUser, constant, constant_throughput, task

from notices import Subscriber

SHOP = "0101"
ROOM_TOPIC = "/vop/roomstate"
QUEUE_TOPIC = "/vop/workerstate"
ONLINE_PAY_TOPIC = "/vop/consume-online-pay"
BOTH = (ROOM_TOPIC, QUEUE_TOPIC)
FOOT, MASSAGE = ("0101-G01", "01"), ("0101-G02", "02")  # goods and the headship serving it
PAYMENTS = ("cash", "member", "code")

DAY = None  # the runner's Day while a run lasts


def percentile(values, p):
    if not values:
        return 0.0
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p))]


class Visit:
    def __init__(self, n, reservation=None):
        self.n = n
        self.reservation = reservation  # the reservation's id when it was booked ahead
        self.pay = PAYMENTS[n % len(PAYMENTS)]
        self.room = None
        self.bill = None
        self.workers = []  # [(clock id, headship, technician)] once started
        self.paid = 0.0
        self.paid_at = None
        self.settled = False
        self.done = False


class Work:
    """Steps of one terminal kind, each due at a time; the terminals of that kind take them in order."""

    def __init__(self):
        self.heap = []
        self.seq = itertools.count()
        self.changed = Event()

    def put(self, due, step, visit):
        heapq.heappush(self.heap, (due, next(self.seq), step, visit))
        self.changed.set()

    def take(self, stopping):
        """The next due (step, visit, lateness in seconds), or None once `stopping()` says so."""
        while not stopping():
            now = time.monotonic()
            if self.heap and self.heap[0][0] <= now:
                due, _, step, visit = heapq.heappop(self.heap)
                return step, visit, now - due
            self.changed.clear()
            self.changed.wait(min(1.0, self.heap[0][0] - now) if self.heap else 1.0)
        return None

    def __len__(self):
        return len(self.heap)


class Day:
    """The shop as its terminals see it, the work due for each kind, and what the report needs."""

    def __init__(self, cfg, token, rooms, technicians, clock_offset, mqtt_port):
        self.cfg = cfg
        self.auth = {"Authorization": token}
        self.clock_offset = clock_offset  # the server's shop clock minus this machine's clock, seconds
        self.mqtt_port = mqtt_port
        self.rnd = random.Random(cfg.seed)
        self.free_rooms = set(rooms)
        self.free_workers = {h: set(ws) for h, ws in technicians.items()}
        self.work = {kind: Work() for kind in ("handheld", "cashier", "rooms")}
        self.reservations_due = Work()
        self.arrivals_open = True
        self.stopped = False
        self.visit_numbers = itertools.count(1)
        self.visits = []
        self.open_visits = 0
        self.awaiting_code = {}  # terminal number of a payment code -> visit
        self.counts = {"turned away, no free room": 0, "technician not shown idle in the queue": 0}
        # The record: raw latencies per request and per step (ms), failures, notice delays.
        self.samples = {}
        self.step_samples = {}
        self.request_errors = {}
        self.step_errors = {}
        self.lateness = []
        self.failures = []
        self.failure_count = 0
        self.writes = []
        # (ms, the write's route) per topic: at the screens, inside this client; at bench/notice_clock.py
        self.notice_delays = {ROOM_TOPIC: [], QUEUE_TOPIC: []}
        self.clock_delays = {ROOM_TOPIC: [], QUEUE_TOPIC: []}
        self.clock_arrivals = {ROOM_TOPIC: [], QUEUE_TOPIC: []}
        self.clock_unclear = {ROOM_TOPIC: 0, QUEUE_TOPIC: 0}
        self.code_confirmed = []
        self.acked_bills = []
        self.settled_bills = []
        self.subscribers = []  # the screens', closed by the runner at the end
        # The screens' MQTT sessions, connected before the terminals start (connect_screens):
        # per topic, [subscriber, the arrival queues of the screens it serves].
        self.screen_sessions = {ROOM_TOPIC: [], QUEUE_TOPIC: []}

    # ---- time ----

    def shop_now(self, ahead=0.0):
        """The shop's wall-clock time as the server reads it, plus `ahead` seconds."""
        t = time.time() + self.clock_offset + 8 * 3600 + ahead
        return time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(t))

    def stopping(self):
        return self.stopped

    # ---- the record ----

    def fail(self, what):
        self.failure_count += 1
        if len(self.failures) < 20:
            self.failures.append(what)

    def wrote(self, topics, route, sent):
        """A write answered now (its request sent at `sent`), whose change must reach the
        terminals as notices on `topics`."""
        # [answered at, topics, route, notices timed by the screens, by the notice clock, sent at]
        self.writes.append([time.monotonic(), topics, route, 0, 0, sent])

    def clock_arrival(self, topic, arrived):
        """A notice on `topic` arrived at the notice clock (bench/notice_clock.py)."""
        self.clock_arrivals[topic].append(arrived)

    def time_clock_notices(self):
        """The notice clock's delays, once the run is over: per write and topic, from its answer
        to the first notice after it. The clock's times are its own, but a write's answer is
        read by this client, which may be late: a write during which a notice already came (after
        its request was sent, before its answer was read) is counted, not timed, as which notice
        showed it cannot be told."""
        for topic, arrivals in self.clock_arrivals.items():
            arrivals.sort()
            for w in self.writes:
                if topic not in w[1]:
                    continue
                j = bisect.bisect_left(arrivals, w[5])
                if j < len(arrivals) and arrivals[j] < w[0]:
                    self.clock_unclear[topic] += 1
                    w[4] += 1
                    continue
                k = bisect.bisect_left(arrivals, w[0])
                if k < len(arrivals):
                    self.clock_delays[topic].append(((arrivals[k] - w[0]) * 1000.0, w[2]))
                    w[4] += 1

    def noticed(self, topic, cursor, arrived):
        """A notice on `topic` arrived at `arrived` at a screen: every write answered since that
        screen's last notice (its cursor) and before this one is now shown there, after the time
        from its answer. Returns the screen's new cursor."""
        i, writes = cursor, self.writes
        delays = self.notice_delays[topic]
        while i < len(writes) and writes[i][0] <= arrived:
            w = writes[i]
            if topic in w[1]:
                delays.append(((arrived - w[0]) * 1000.0, w[2]))
                w[3] += 1
            i += 1
        return i

    # ---- rooms and technicians ----

    def pick_room(self, board):
        free = [r["roomState"]["roomID"] for r in board or []
                if r["roomState"].get("state") == "空闲" and r["roomState"]["roomID"] in self.free_rooms]
        if not free:
            return None
        room = self.rnd.choice(free)
        self.free_rooms.discard(room)
        return room

    def pick_worker(self, queue, headship, besides=()):
        """The first idle technician of the headship by the queue's order; when the queue shows
        none the client knows to be free (it may not have caught up yet), any free one."""
        idle = sorted((w["currentIndex"], w["workerID"]) for w in queue or []
                      if w.get("headshipID") == headship and w.get("workerState") == 1)
        free = self.free_workers[headship]
        for _, w in idle:
            if w in free and w not in besides:
                free.discard(w)
                return w
        others = sorted(w for w in free if w not in besides)
        if not others:
            return None
        self.counts["technician not shown idle in the queue"] += 1
        free.discard(others[0])
        return others[0]

    def release_workers(self, visit):
        for _, headship, worker in visit.workers:
            self.free_workers[headship].add(worker)

    def finished(self):
        """All visits opened so far are over (settled and their rooms free), and no reservation waits."""
        return self.open_visits == 0 and not self.reservations_due


class Terminal(FastHttpUser):
    """A shop terminal: its calls answer the envelope's data, or None after a failure (recorded)."""

    abstract = True
    network_timeout = 60.0
    connection_timeout = 60.0

    def call(self, method, path, name, body=None, decode=True):
        """decode=False: a screen's read, checked by the head of its envelope only. A real screen
        decodes the answer on its own device; here one thread serves all of them, and decoding
        every board of a notice's burst would time the client, not the server."""
        key = method + " " + name
        self.sent = time.monotonic()
        started = time.perf_counter()
        with self.client.request(method, path, name=name, json=body, headers=DAY.auth,
                                 catch_response=True) as r:
            # Timed here: Locust's fast client rounds its times to whole milliseconds.
            DAY.samples.setdefault(key, []).append((time.perf_counter() - started) * 1000.0)
            if not decode:
                envelope = {"code": 200, "data": {}} if (r.content or b"").startswith(b'{"code":200,') else None
            else:
                try:
                    envelope = json.loads(r.content or b"null")
                except ValueError:
                    envelope = None
            if r.status_code != 200 or not isinstance(envelope, dict) or envelope.get("code") != 200:
                text = "%s %s: %s %s" % (method, name, r.status_code, (r.content or b"")[:200].decode("utf-8", "replace"))
                r.failure(text)
                DAY.fail(text)
                DAY.request_errors[key] = DAY.request_errors.get(key, 0) + 1
                return None
            return envelope.get("data") if envelope.get("data") is not None else {}

    def post(self, path, body, route=None):
        return self.call("POST", "/api/v1/" + path, route or path, body)

    def board(self, decode=True):
        return self.call("GET", "/api/v1/room/state/" + SHOP, "room/state/:shopid", decode=decode)

    def queue(self, decode=True):
        return self.call("GET", "/api/v1/worker_statistic/" + SHOP, "worker_statistic/:shopid", decode=decode)

    def load_bill(self, visit):
        got = self.call("GET", "/api/v1/consume-list/%s/ReceiveId/%s" % (SHOP, visit.bill),
                        "consume-list/:shopid/ReceiveId/:id")
        return got[0] if got else None

    def step(self, name, fn, visit, lateness=0.0):
        """Runs one step of a visit and records its time. A step answers True when done, None when
        the shop could not take it (no room free: not an error), False when a call failed, which
        ends the visit's walk."""
        DAY.lateness.append(lateness * 1000.0)
        started = time.perf_counter()
        try:
            ok = fn(visit)
        except Exception as e:  # an answer of an unexpected shape
            DAY.fail("step %s of visit %d: %r" % (name, visit.n, e))
            ok = False
        else:
            if ok is False:
                DAY.fail("step %s of visit %d did not complete" % (name, visit.n))
        DAY.step_samples.setdefault(name, []).append((time.perf_counter() - started) * 1000.0)
        if ok is False:
            DAY.step_errors[name] = DAY.step_errors.get(name, 0) + 1
        return ok

    def serve(self, kind, steps):
        """Takes the due steps of this terminal's kind until the run stops."""
        got = DAY.work[kind].take(DAY.stopping)
        if got is None:
            return
        name, visit, late = got
        self.step(name, steps[name], visit, late)


def start_delay():
    return DAY.cfg.visit_seconds * 0.05


class FrontDesk(Terminal):
    """Opens the bills of walk-in customers at its share of the arrival rate, and bills the
    reservations that are due."""

    def on_start(self):
        gevent.sleep(DAY.rnd.uniform(0, 1.0 / self.rate))  # desks do not all start at once

    @task
    def arrive(self):
        if DAY.reservations_due and DAY.reservations_due.heap[0][0] <= time.monotonic():
            _, _, _, visit = heapq.heappop(DAY.reservations_due.heap)
            self.step("bill a reservation", self.bill_reservation, visit)
        elif DAY.arrivals_open:
            visit = Visit(next(DAY.visit_numbers))
            self.step("open a bill", self.walk_in, visit)

    def seat(self, visit, goods):
        """A free room and technicians for the goods; None (nothing taken) when the shop is full."""
        board, queue = self.board(), self.queue()
        if board is None or queue is None:
            return None
        room = DAY.pick_room(board)
        if room is None:
            DAY.counts["turned away, no free room"] += 1
            return None
        workers = []
        for _, headship in goods:
            w = DAY.pick_worker(queue, headship)
            if w is None:
                break
            workers.append((None, headship, w))
        if len(workers) < len(goods):
            DAY.free_rooms.add(room)
            for _, h, w in workers:
                DAY.free_workers[h].add(w)
            DAY.counts["turned away, no free room"] += 1
            return None
        visit.room, visit.workers = room, workers
        return True

    def opened(self, visit):
        DAY.visits.append(visit)
        DAY.open_visits += 1
        DAY.acked_bills.append(visit.bill)
        DAY.work["handheld"].put(time.monotonic() + start_delay(), "start the items", visit)

    def give_back(self, visit):
        DAY.free_rooms.add(visit.room)
        DAY.release_workers(visit)

    def walk_in(self, visit):
        goods = [FOOT] if visit.n % 2 else [FOOT, MASSAGE]
        if not self.seat(visit, goods):
            return None
        consumes = [{"goodsId": g, "amount": 1, "startDatetime": "",
                     "consumeWorkers": [{"workerId": w, "headShipId": h, "isNamed": 0}]}
                    for (g, _), (_, h, w) in zip(goods, visit.workers)]
        bill = self.post("cosume-order/add-bill", {"userId": "admin", "shopId": SHOP, "roomId": visit.room,
                                                   "consumes": consumes})
        if not bill:
            self.give_back(visit)
            return False
        DAY.wrote(BOTH, "add-bill", self.sent)
        visit.bill = bill
        self.opened(visit)
        return True

    def bill_reservation(self, visit):
        if not self.seat(visit, [MASSAGE]):
            # Nothing free yet: the customer waits for the next desk.
            DAY.reservations_due.put(time.monotonic() + 1.0, "bill a reservation", visit)
            return None
        got = self.post("destine_billing", {"id": visit.reservation, "goodsId": MASSAGE[0],
                                            "workerIds": [visit.workers[0][2]], "roomId": visit.room,
                                            "userId": "admin", "shopId": SHOP})
        if got is None:
            self.give_back(visit)
            return False
        DAY.wrote(BOTH, "destine_billing", self.sent)
        bills = self.call("GET", "/api/v1/consume-list/%s/RoomId/%s" % (SHOP, visit.room),
                          "consume-list/:shopid/RoomId/:id")
        if not bills or len(bills) != 1:
            DAY.fail("the reservation %s billed into room %s shows bills %r" % (visit.reservation, visit.room, bills))
            return False
        visit.bill = bills[0]["id"]
        self.opened(visit)
        return True


class ReservationDesk(Terminal):
    """Books reservations for customers who come a little later, and reloads its list."""

    def on_start(self):
        gevent.sleep(DAY.rnd.uniform(0, 1.0 / self.rate))

    @task
    def book(self):
        if DAY.arrivals_open:
            visit = Visit(next(DAY.visit_numbers))
            self.step("book a reservation", self.reserve, visit)

    def reserve(self, visit):
        lead = DAY.cfg.reservation_lead
        phone = "139%08d" % visit.n
        ok = self.post("destine_append", {"name": "顾客%d" % visit.n, "telephone": phone,
                                          "comeDateTime": DAY.shop_now(lead), "goodsId": MASSAGE[0], "roomId": "",
                                          "remark": "", "workerIds": [], "userId": "admin", "shopId": SHOP})
        if ok is None:
            return False
        DAY.wrote((QUEUE_TOPIC,), "destine_append", self.sent)
        day = DAY.shop_now(-3600)[:10]
        listed = self.call("GET", "/api/v1/destine_list?startDateTime=%s+00:00:00&endDateTime=%s+23:59:59&shopId=%s"
                           "&state=%%E6%%AD%%A3%%E5%%B8%%B8" % (day, DAY.shop_now(lead + 3600)[:10], SHOP),
                           "destine_list")
        mine = [d["id"] for d in (listed or {}).get("destineDTOList") or [] if d["telephone"] == phone]
        if len(mine) != 1:
            DAY.fail("reservation of %s listed %d times" % (phone, len(mine)))
            return False
        visit.reservation = mine[0]
        DAY.reservations_due.put(time.monotonic() + lead, "bill a reservation", visit)
        return True


class Handheld(Terminal):
    """A technician's handheld: starts the items when the technician arrives, changes a
    technician when the customer asks, ends the items when the visit is over."""

    wait_time = constant(0)

    @task
    def next_step(self):
        self.serve("handheld", {"start the items": self.start_items, "change a technician": self.change_worker,
                                "end the items": self.end_items})

    def set_times(self, visit, operation):
        bill = self.load_bill(visit)
        if not bill:
            return False
        for item in bill["consumes"]:
            if self.post("consume-order/modify-consume",
                         {"consumeId": item["id"], "receiveId": visit.bill, "operationType": operation,
                          "operationValue": DAY.shop_now(), "userId": "admin", "shopId": SHOP}) is None:
                return False
            DAY.wrote(BOTH, "modify-consume", self.sent)
        return bill

    def start_items(self, visit):
        bill = self.set_times(visit, 0)
        if not bill:
            return False
        # The clocks as stored, in the order of the technicians given.
        clocks = {cw["workerId"]: cw["id"] for item in bill["consumes"] for cw in item["consumeWorkers"]}
        visit.workers = [(clocks.get(w), h, w) for _, h, w in visit.workers]
        now = time.monotonic()
        if visit.n % 4 == 0:
            DAY.work["handheld"].put(now + DAY.cfg.visit_seconds * 0.3, "change a technician", visit)
        DAY.work["handheld"].put(now + DAY.cfg.visit_seconds, "end the items", visit)
        return True

    def change_worker(self, visit):
        clock, headship, old = visit.workers[0]
        new = DAY.pick_worker(self.queue(), headship, besides=(old,))
        if new is None:
            return None  # nobody free: the customer keeps the technician
        bill = self.load_bill(visit)
        item = next((i for i in bill["consumes"] for cw in i["consumeWorkers"] if cw["id"] == clock), None) if bill else None
        if item is None or self.post("consume-order/modify-consume-worker",
                                     {"consumeId": item["id"], "receiveId": visit.bill, "userId": "admin",
                                      "shopId": SHOP, "consumeWorkers": [{"id": clock, "workerId": new,
                                                                          "headShipId": headship, "isNamed": 0}]}) is None:
            DAY.free_workers[headship].add(new)
            return False
        DAY.wrote(BOTH, "modify-consume-worker", self.sent)
        DAY.free_workers[headship].add(old)
        visit.workers[0] = (clock, headship, new)
        return True

    def end_items(self, visit):
        if not self.set_times(visit, 1):
            return False
        DAY.release_workers(visit)
        DAY.work["cashier"].put(time.monotonic() + start_delay(), "pay", visit)
        return True


class Cashier(Terminal):
    """Counts the money of a finished visit, takes it (cash, member card or payment code) and
    settles the bill once the payment is effective."""

    wait_time = constant(0)

    @task
    def next_step(self):
        self.serve("cashier", {"pay": self.pay, "settle": self.settle})

    def pay(self, visit):
        member = "M%d" % (visit.n % 7) if visit.pay == "member" else ""
        due = self.post("bill/count-money", {"receiveIds": [visit.bill], "consumeIds": [], "shopId": SHOP,
                                             "clientId": member, "token": "shop-day"})
        bill = self.load_bill(visit) if due not in (None, {}) else None
        if not bill:
            return False
        body = {"operationType": 0, "userId": "admin", "shopId": SHOP, "token": "shop-day", "money": due,
                "receives": [{"id": visit.bill, "version": bill["version"]}]}
        if visit.pay == "cash":
            body["paymentType"] = "现金"
        elif visit.pay == "member":
            body.update(operationType=1, clientID=member)
        else:
            sn = "SD-%d" % visit.n
            body.update(operationType=10, dynamicId="134567890123456789", terminalSn=sn, terminalKey="shop-day")
            DAY.awaiting_code[sn] = visit
        if self.post("consume-order/append-payment", body, "append-payment " + visit.pay) is None:
            DAY.awaiting_code.pop(body.get("terminalSn"), None)
            return False
        visit.paid = due
        visit.paid_at = time.monotonic()
        if visit.pay != "code":
            return self.settle(visit)
        return True  # settled when the gateway's answer makes the line effective

    def settle(self, visit):
        bill = self.load_bill(visit)
        if not bill:
            return False
        got = self.post("bill/checkout", {"receives": [{"id": visit.bill, "version": bill["version"]}],
                                          "userId": "admin", "shopId": SHOP})
        if not got:
            return False
        DAY.wrote(BOTH, "bill/checkout", self.sent)
        visit.settled = True
        DAY.settled_bills.append(visit.bill)
        DAY.work["rooms"].put(time.monotonic() + start_delay(), "set the room to cleaning", visit)
        return True


def online_pay_notice(payload):
    """The gateway's answer reached the shop: the cashier settles the visit paid by that code."""
    try:
        msg = json.loads(payload)
    except ValueError:
        return
    visit = DAY.awaiting_code.pop(msg.get("terminalSn"), None)
    if visit is None:
        return
    DAY.code_confirmed.append((time.monotonic() - visit.paid_at) * 1000.0)
    if msg.get("isSuccess"):
        DAY.work["cashier"].put(time.monotonic(), "settle", visit)
    else:
        DAY.fail("payment code of visit %d refused: %s" % (visit.n, payload))


class RoomAttendant(Terminal):
    """Marks a room left by its customer for cleaning, and frees it when it is clean."""

    wait_time = constant(0)

    @task
    def next_step(self):
        self.serve("rooms", {"set the room to cleaning": self.clean, "free the room": self.free})

    def modify(self, visit, operation):
        if self.post("room-modify", {"roomId": visit.room, "operationType": operation, "operationValue": "",
                                     "userId": "admin", "shopId": SHOP}) is None:
            return False
        DAY.wrote((ROOM_TOPIC,), "room-modify", self.sent)
        return True

    def clean(self, visit):
        if not self.modify(visit, 0):
            return False
        DAY.work["rooms"].put(time.monotonic() + DAY.cfg.cleaning_seconds, "free the room", visit)
        return True

    def free(self, visit):
        if not self.modify(visit, 1):
            return False
        DAY.free_rooms.add(visit.room)
        visit.done = True
        DAY.open_visits -= 1
        return True


class Screen(Terminal):
    """A screen showing the board or the queue: it re-reads on each notice of its topic (once for
    the notices that came while it was reading) and times each notice from the writes it shows."""

    abstract = True
    wait_time = constant(0)
    topic = None

    def on_start(self):
        self.arrivals = gevent.queue.Queue()
        # The session with the fewest screens: its own one while there are enough.
        session = min(DAY.screen_sessions[self.topic], key=lambda s: len(s[1]))
        session[1].append(self.arrivals)
        self.cursor = len(DAY.writes)

    @task
    def on_notice(self):
        try:
            arrived = [self.arrivals.get(timeout=1.0)]
        except gevent.queue.Empty:
            return
        while not self.arrivals.empty():
            arrived.append(self.arrivals.get_nowait())
        for t in arrived:
            self.cursor = DAY.noticed(self.topic, self.cursor, t)
        self.read()


class BoardScreen(Screen):
    topic = ROOM_TOPIC

    def read(self):
        self.board(decode=False)


class QueueScreen(Screen):
    topic = QUEUE_TOPIC

    def read(self):
        self.queue(decode=False)


# Terminals of a busy shop (level 1), by kind; a level multiplies them.
MIX = [(FrontDesk, 4), (ReservationDesk, 1), (Handheld, 16), (Cashier, 3), (RoomAttendant, 2),
       (BoardScreen, 20), (QueueScreen, 18)]


# paho's network loop watches its sockets with select(), which takes descriptors below 1024 only:
# one process holds about 330 sessions (three descriptors each). Above this many screens, screens
# share sessions, each session passing its arrivals to all of its screens.
MAX_SCREEN_SESSIONS = 240


def connect_screens(classes):
    """Connects the screens' MQTT sessions one after another, before the run starts."""
    screens = [cls for cls in classes if issubclass(cls, Screen)]
    total = sum(cls.fixed_count for cls in screens)
    for cls in screens:
        for _ in range(max(1, cls.fixed_count * min(total, MAX_SCREEN_SESSIONS) // total)):
            sub = Subscriber(DAY.mqtt_port, cls.topic, qos=0)
            listeners = []
            sub.c.on_message = lambda c, u, m, listeners=listeners: [q.put(time.monotonic()) for q in listeners]
            DAY.screen_sessions[cls.topic].append([sub, listeners])
            DAY.subscribers.append(sub)


def user_classes(cfg):
    """The user classes of a run with their counts and rates, by the run's configuration."""
    scale = cfg.terminals / sum(n for _, n in MIX)
    visits_per_second = cfg.visits_per_hour / 3600.0
    reserved = visits_per_second * cfg.reserved_share
    out = []
    for cls, n in MIX:
        count = max(1, round(n * scale))
        attrs = {"fixed_count": count, "host": cfg.host}
        if cls is FrontDesk:
            attrs["rate"] = visits_per_second / count
            attrs["wait_time"] = constant_throughput(attrs["rate"])
        elif cls is ReservationDesk:
            attrs["rate"] = reserved / count
            attrs["wait_time"] = constant_throughput(attrs["rate"])
        out.append(type(cls.__name__, (cls,), attrs))
    return out
