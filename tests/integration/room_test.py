"""Room state changes through POST /api/v1/room-modify (the rows each leaves, the refusals that
leave none) and the room answers on a seeded stored board, on the real binary with the shop
clock frozen at 14:30 by libfaketime."""
import json
import os
import queue
import sqlite3
import tempfile
import unittest

from harness import REPO, Server
from notices import Subscriber

DEMO_SQL = os.path.join(REPO, "schema", "sqlite", "demo.sql")
FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
SHOP_NOW = "2026-03-01 14:30:00"


def demo_server(env=None, args=()):
    s = Server()
    s.add_user()
    with open(DEMO_SQL, encoding="utf-8") as f:
        script = f.read()
    con = sqlite3.connect(s.db_path)
    con.executescript(script)
    con.close()
    return s.start(*args, env=env)


def frozen_clock_env(case):
    """The server's clock frozen at SHOP_NOW in the shop (UTC+8)."""
    fd, path = tempfile.mkstemp(prefix="spa-clock-")
    os.close(fd)
    with open(path, "w") as f:
        f.write("2026-03-01 06:30:00\n")
    (case.addClassCleanup if isinstance(case, type) else case.addCleanup)(os.unlink, path)
    return {"LD_PRELOAD": FAKETIME_LIB, "FAKETIME_TIMESTAMP_FILE": path, "FAKETIME_NO_CACHE": "1",
            "FAKETIME_DONT_FAKE_MONOTONIC": "1", "TZ": "UTC"}


@unittest.skipUnless(os.path.exists(FAKETIME_LIB), "libfaketime is not installed")
class RoomModify(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = demo_server(frozen_clock_env(cls))
        cls.addClassCleanup(cls.server.cleanup)
        cls.token = cls.server.login()

    def setUp(self):
        s = self.server
        s.sql("DELETE FROM T_UPDATELOG")
        s.sql("DELETE FROM T_RECEIVE")
        s.sql("UPDATE T_ROOM SET F_STATE = '空闲', F_CHECKINAMOUNT = 0, F_ISDIRTY = 0, F_LASTDIRTYTIME = NULL, "
              "F_CHECKOUTDATETIME = NULL, F_STATEPLUS = NULL")

    def modify(self, op, value="", room="0101-R01", shop="0101", user="admin"):
        r = self.server.post("/api/v1/room-modify", {"roomId": room, "operationType": op, "operationValue": value,
                                                     "userId": user, "shopId": shop}, token=self.token)
        return r.status, r.json()

    def room(self, room="0101-R01"):
        return self.server.sql("SELECT F_STATE, F_CHECKINAMOUNT, F_ISDIRTY, F_LASTDIRTYTIME, F_CHECKOUTDATETIME, "
                               "COALESCE(F_STATEPLUS, '') FROM T_ROOM WHERE F_ID = ?", (room,))[0]

    def logs(self):
        return self.server.sql("SELECT F_TABLENAME, F_KEYID, F_OPERATION, F_DATETIME, F_USERNAME, F_SHOPID, F_REMARK, "
                               "F_ROOMID, F_IsUpload, F_PLATFORMTYPE FROM T_UPDATELOG ORDER BY rowid")

    def log(self, operation, remark):
        return ("T_ROOM", "0101-R01", operation, SHOP_NOW, "admin", "0101", remark, "101", 0, "录单台")

    def assertOk(self, answer):
        self.assertEqual(answer, (200, {"code": 200, "data": None, "msg": "ok"}))

    def test_each_operation_and_its_row(self):
        cases = [
            # (type, value, room after (state, persons, dirty, dirty since, reminder, extra), log operation, text)
            (0, "", ("已结账", 0, 1, SHOP_NOW, None, ""), "设置脏房", "设置脏房 房态设置 [已结账]"),
            (1, "", ("空闲", 0, 0, SHOP_NOW, None, ""), "取消脏房", "取消脏房 房态设置 [空闲]"),
            (2, "2026-03-01 16:00:00", ("空闲", 0, 0, SHOP_NOW, "2026-03-01 16:00:00", ""), "设置提醒时间",
             "设置提醒时间 提醒时间 [2026-03-01 16:00:00]"),
            (3, "", ("空闲", 0, 0, SHOP_NOW, None, ""), "取消提醒时间", "取消提醒时间 提醒时间 [2026-03-01 16:00:00]"),
            (3, "", ("空闲", 0, 0, SHOP_NOW, None, ""), "取消提醒时间", "取消提醒时间"),
            (4, "VIP", ("空闲", 0, 0, SHOP_NOW, None, "VIP"), "设置附加状态", "设置附加状态 状态 [VIP]"),
            (5, "", ("空闲", 0, 0, SHOP_NOW, None, ""), "取消附加状态", "取消附加状态 状态 [VIP]"),
            (6, "使用中", ("使用中", 0, 0, SHOP_NOW, None, ""), None, "设置房间状态 状态 [使用中]"),
        ]
        want_logs = []
        for op, value, after, operation, text in cases:
            with self.subTest(op=op, text=text):
                self.assertOk(self.modify(op, value))
                self.assertEqual(self.room(), after)
                want_logs.append(self.log(operation, text))
                self.assertEqual(self.logs(), want_logs)

    def test_set_state_follows_the_bills_of_the_room(self):
        s = self.server
        s.sql("INSERT INTO T_RECEIVE (F_ID, F_ROOMID, F_AMOUNT, F_SHOPID, F_VERSION) VALUES ('B1', '0101-R01', 2, '0101', 1)")
        # Checkout of one bill while another of two persons stays: in use with 2 persons.
        self.assertOk(self.modify(6, "已结账"))
        self.assertEqual(self.room(), ("使用中", 2, 0, None, None, ""))
        self.assertEqual(self.logs(), [self.log(None, "设置房间状态 状态 [使用中]")])
        # Already in use: nothing written.
        self.assertOk(self.modify(6, "空闲"))
        self.assertEqual(len(self.logs()), 1)
        # The last bill leaves and the room is checked out: dirty since now.
        s.sql("UPDATE T_RECEIVE SET F_CHECKOUTID = 'K1'")
        self.assertOk(self.modify(6, "已结账"))
        self.assertEqual(self.room(), ("已结账", 0, 0, SHOP_NOW, None, ""))
        # Clearing dirty with a bill open again keeps the room in use.
        s.sql("INSERT INTO T_RECEIVE (F_ID, F_ROOMID, F_AMOUNT, F_SHOPID, F_VERSION) VALUES ('B2', '0101-R01', 0, '0101', 1)")
        self.assertOk(self.modify(1))
        self.assertEqual(self.room()[:3], ("使用中", 0, 0))
        self.assertEqual(self.logs()[-1][6], "取消脏房 房态设置 [使用中]")
        # A free room with nobody in it asked to be free: nothing.
        s.sql("DELETE FROM T_RECEIVE")
        self.assertOk(self.modify(6, "空闲", room="0101-R02"))
        self.assertEqual(len(self.logs()), 3)

    def test_refusals_leave_no_rows(self):
        before = self.server.sql("SELECT * FROM T_ROOM ORDER BY F_ID")
        s = self.server
        cases = [
            ("unreadable body", "{", (500, {"code": 500, "data": "请检查参数", "msg": "fail"})),
            ("body not an object", "[]", (500, {"code": 500, "data": "请检查参数", "msg": "fail"})),
            ("operationType a text", {"roomId": "0101-R01", "operationType": "0", "userId": "u", "shopId": "0101"},
             (500, {"code": 500, "data": "请检查参数", "msg": "fail"})),
            ("roomId missing", {"operationType": 0, "userId": "u", "shopId": "0101"},
             (500, {"code": 500, "data": "参数不正确", "msg": "fail"})),
            ("userId missing", {"roomId": "0101-R01", "operationType": 0, "shopId": "0101"},
             (500, {"code": 500, "data": "参数不正确", "msg": "fail"})),
            ("shopId too long", {"roomId": "0101-R01", "operationType": 0, "userId": "u", "shopId": "x" * 51},
             (500, {"code": 500, "data": "参数不正确", "msg": "fail"})),
            ("unknown room", {"roomId": "0101-R99", "operationType": 0, "userId": "u", "shopId": "0101"},
             (500, {"code": 500, "data": "房间不存在: 0101-R99", "msg": "fail"})),
            ("room of another shop", {"roomId": "0101-R01", "operationType": 0, "userId": "u", "shopId": "0202"},
             (500, {"code": 500, "data": "房间不存在: 0101-R01", "msg": "fail"})),
            ("reminder not a date-time", {"roomId": "0101-R01", "operationType": 2, "operationValue": "16:00",
                                          "userId": "u", "shopId": "0101"},
             (500, {"code": 500, "data": "提醒时间格式不正确(年-月-日 时:分:秒): 16:00", "msg": "fail"})),
            ("state no terminal knows", {"roomId": "0101-R01", "operationType": 6, "operationValue": "坏了",
                                         "userId": "u", "shopId": "0101"},
             (500, {"code": 500, "data": "房间状态不正确: 坏了", "msg": "fail"})),
            ("unknown operation: success, nothing written",
             {"roomId": "0101-R01", "operationType": 9, "userId": "u", "shopId": "0101"},
             (200, {"code": 200, "data": None, "msg": "ok"})),
        ]
        for name, body, want in cases:
            with self.subTest(name):
                r = s.post("/api/v1/room-modify", body, token=self.token)
                self.assertEqual((r.status, r.json()), want)
        r = s.post("/api/v1/room-modify", {"roomId": "0101-R01", "operationType": 0, "userId": "u", "shopId": "0101"})
        self.assertEqual(r.status, 401, "no token, no change")
        self.assertEqual(self.logs(), [])
        self.assertEqual(self.server.sql("SELECT * FROM T_ROOM ORDER BY F_ID"), before)

    def test_a_change_regenerates_the_stored_board_and_tells_the_terminals(self):
        s = self.server
        s.sql("DELETE FROM T_ROOMFORSHOW")
        sub = Subscriber(s.mqtt_port, "/vop/roomstate")
        self.addCleanup(sub.close)
        self.assertOk(self.modify(4, "VIP"))
        topic, payload = sub.msgs.get(timeout=30)
        self.assertEqual((topic, json.loads(payload)), ("/vop/roomstate", {"refreshAll": True, "Cmd": 0}))
        # The notice follows the store: the board the terminals now read holds the change.
        stored = json.loads(s.sql("SELECT F_VALUE FROM T_ROOMFORSHOW WHERE F_ID = '0101'")[0][0])
        room = next(e for e in stored if e["F_ROOMID"] == "0101-R01")
        self.assertEqual(room["F_STATEPLUS"], "VIP")
        r = s.get("/api/v1/room/state/0101", token=self.token)
        self.assertEqual(r.status, 200)
        shown = next(i for i in r.json()["data"] if i["roomState"]["roomID"] == "0101-R01")
        self.assertEqual(shown["roomState"]["statePlus"], "VIP")
        # A refusal regenerates nothing.
        sub.drain()
        r = s.post("/api/v1/room-modify", {"roomId": "0101-R99", "operationType": 0, "userId": "u", "shopId": "0101"},
                   token=self.token)
        self.assertEqual(r.status, 500)
        with self.assertRaises(queue.Empty):
            sub.msgs.get(timeout=2)


BOARD = [
    {"F_ROOMID": "0101-R01", "F_ROOMSHOWID": "101", "F_AMOUNT": "3/2", "F_ROOMAMOUNT": 2, "F_ISTAKE": 0,
     "F_CHECKINAMOUNT": 3, "F_OVERAMOUNT": 0, "F_NODOAMOUNT": 0, "F_CHECKIN": 2, "F_ROOMTYPEID": "0101-RT1",
     "F_SHOPID": "0101", "F_ISAUDIOMUTING": 0, "F_STATEPLUS": "VIP", "F_FLOORAUTOID": "1", "F_ISPRIORCHECKOUT": "0",
     "F_ISREMINDSTOP": 0, "F_CHECKOUTDATETIME": "2026-03-01 16:00:00", "F_ISDIRTY": 0, "F_PREPAYSTATE": 0,
     "F_CHECKOUTMINUTES": None, "F_STATE": "使用中", "F_COSTTIME": "20", "F_ISROOMCALL": 1, "F_AWORKINFO": "加茶水",
     "F_MINRECEIVEDATE": "14:00", "F_JOINID": "J1", "F_ISTEACALL": "1", "F_TEABILLSTR": "(送:5)",
     "F_WORKERSTR": "001+,003@,", "F_NODOTIME": 30, "F_RoomAwokeTime": 40, "F_DEPURATESTR": None,
     "F_ROOMTYPENAME": "双人间", "F_REMARKCOUNT": 1, "F_REMARKINFO": "少放水"},
    {"F_ROOMID": "0101-R02", "F_ROOMSHOWID": "102", "F_AMOUNT": "1/2", "F_ROOMAMOUNT": 2, "F_ISTAKE": 0,
     "F_CHECKINAMOUNT": 1, "F_OVERAMOUNT": 0, "F_NODOAMOUNT": 0, "F_CHECKIN": 1, "F_ROOMTYPEID": "0101-RT1",
     "F_SHOPID": "0101", "F_ISAUDIOMUTING": 0, "F_FLOORAUTOID": "1", "F_ISPRIORCHECKOUT": "0", "F_ISREMINDSTOP": 0,
     "F_ISDIRTY": 0, "F_PREPAYSTATE": 0, "F_CHECKOUTMINUTES": None, "F_STATE": "已满", "F_COSTTIME": "70",
     "F_ISROOMCALL": 0, "F_ISTEACALL": "0", "F_NODOTIME": None, "F_RoomAwokeTime": -10, "F_DEPURATESTR": None,
     "F_ROOMTYPENAME": "双人间"},
    {"F_ROOMID": "0101-R03", "F_ROOMSHOWID": "201", "F_AMOUNT": "0/4", "F_ROOMAMOUNT": 4, "F_ISTAKE": 0,
     "F_CHECKINAMOUNT": 0, "F_OVERAMOUNT": 0, "F_NODOAMOUNT": 0, "F_CHECKIN": 0, "F_ROOMTYPEID": "0101-RT2",
     "F_SHOPID": "0101", "F_ISAUDIOMUTING": 0, "F_FLOORAUTOID": "2", "F_ISPRIORCHECKOUT": "0", "F_ISREMINDSTOP": 0,
     "F_ISDIRTY": 1, "F_PREPAYSTATE": 0, "F_CHECKOUTMINUTES": 12, "F_STATE": "已结账", "F_COSTTIME": "0",
     "F_ISROOMCALL": 0, "F_ISTEACALL": "0", "F_NODOTIME": None, "F_RoomAwokeTime": None, "F_DEPURATESTR": "(扫:3)",
     "F_ROOMTYPENAME": "四人间"},
]

SEED = [
    # Bills: two in 101 sharing pay id P1 (lines 100 and 50.5), one in 102, one closed.
    "INSERT INTO T_RECEIVE (F_ID, F_DATETIME, F_ROOMID, F_AMOUNT, F_SHOPID, F_PAYID, F_VERSION, F_MEMORANDUM) VALUES "
    "('0101-B1', '2026-03-01 14:00:00', '0101-R01', 2, '0101', 'P1', 3, '少放水'), "
    "('0101-B3', '2026-03-01 14:05:00', '0101-R01', 1, '0101', 'P1', 1, NULL), "
    "('0101-B2', '2026-03-01 13:15:00', '0101-R02', 1, '0101', NULL, 2, NULL), "
    "('0101-B9', '2026-03-01 11:00:00', '0101-R03', 1, '0101', 'P9', 5, NULL)",
    "UPDATE T_RECEIVE SET F_CHECKOUTID = 'K9' WHERE F_ID = '0101-B9'",
    "INSERT INTO T_PROPAYMENTLIST (F_ID, F_PAYID, F_TYPE, F_MONEY, F_SHOPID) VALUES "
    "('PL1', 'P1', 0, 100, '0101'), ('PL2', 'P1', 0, 50.5, '0101'), ('PL9', 'P9', 0, 80, '0101')",
    # Items: 足底按摩 (60 minutes) and 中式推拿 (90).
    "INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT, F_STARTDATETIME, F_ENDDATETIME, F_ENTERDATETIME, "
    "F_DELAY, F_GATHERINGSUM) VALUES "
    "('0101-C1', '0101-B1', '0101-G01', 1, '2026-03-01 14:10:00', NULL, '2026-03-01 14:00:00', 0, 98), "
    "('0101-C2', '0101-B1', '0101-G02', 1, NULL, NULL, '2026-03-01 14:00:00', 0, 128.5), "
    "('0101-C3', '0101-B2', '0101-G01', 1, '2026-03-01 13:20:00', NULL, '2026-03-01 13:15:00', 0, 98), "
    "('0101-C4', '0101-B2', '0101-G02', 1, NULL, NULL, '2026-03-01 14:05:00', 0, 128.5)",
    "INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, F_ISNAMED, F_ISADDCLOCK, "
    "F_SelClock) VALUES "
    "('0101-CW1', '0101-C1', '0101-B1', '01', '0101-W001', 1, 0, 0), "
    "('0101-CW2', '0101-C2', '0101-B1', '02', '0101-W003', 0, 0, 0), "
    "('0101-CW3', '0101-C3', '0101-B2', '01', '0101-W002', 0, 1, 0), "
    "('0101-CW4', '0101-C4', '0101-B2', '02', '0101-W003', 0, 0, 1)",
]


def state(room, show, amount, type_id, floor, type_name, st, **kw):
    out = {"roomID": room, "roomShowID": show, "roomAmount": amount, "roomTypeID": type_id, "floorAutoID": floor,
           "roomTypeName": type_name, "state": st, "statePlus": "", "isRoomCall": 0, "isTeaCall": "0",
           "teaBillStr": "", "joinID": "", "isFinished": 0, "finishedMinute": 0, "isDirty": 0, "dirtyMinute": 0,
           "checkoutDatetime": "", "remarkCount": 0, "remarkInfo": ""}
    out.update(kw)
    return out


def artifice(worker, queue_state, worker_state, minute, show, cw, consume, bill):
    return {"workerID": worker, "queueState": queue_state, "workerState": worker_state, "minute": minute,
            "workerShowId": show, "consumeWorkerId": cw, "consumeId": consume, "receiveId": bill}


EXPECTED_STATE = [
    {"roomState": state("0101-R01", "101", 2, "0101-RT1", "1", "双人间", "使用中", statePlus="VIP", isRoomCall=1,
                        isTeaCall="1", teaBillStr="(送:5)", joinID="J1", checkoutDatetime="2026-03-01 16:00:00",
                        remarkCount=1, remarkInfo="少放水"),
     "artifice": [artifice("0101-W001", 1, 1, 40, "001", "0101-CW1", "0101-C1", "0101-B1"),
                  # waiting here while holding another unfinished clock in 102
                  artifice("0101-W003", 0, 3, 30, "003", "0101-CW2", "0101-C2", "0101-B1")],
     # prepayment: the lines of P1 once, though two bills of the room carry it
     "consumption": {"consumeTotalMoney": 226.5, "prePayMoney": 150.5}},
    {"roomState": state("0101-R02", "102", 2, "0101-RT1", "1", "双人间", "使用中"),
     "artifice": [artifice("0101-W002", 2, 4, -10, "002", "0101-CW3", "0101-C3", "0101-B2"),
                  artifice("0101-W003", 3, 3, 25, "003", "0101-CW4", "0101-C4", "0101-B2")],
     "consumption": {"consumeTotalMoney": 226.5, "prePayMoney": 0}},
    {"roomState": state("0101-R03", "201", 4, "0101-RT2", "2", "四人间", "待清扫", isDirty=1, dirtyMinute=12),
     "artifice": [],
     "consumption": {"consumeTotalMoney": 0, "prePayMoney": 0}},
]


@unittest.skipUnless(os.path.exists(FAKETIME_LIB), "libfaketime is not installed")
class RoomAnswers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = demo_server(frozen_clock_env(cls))
        cls.addClassCleanup(cls.server.cleanup)
        cls.token = cls.server.login()
        for statement in SEED:
            cls.server.sql(statement)
        cls.server.sql("INSERT INTO T_ROOMFORSHOW (F_ID, F_VALUE, F_LASTMODIFYTIME) VALUES ('0101', ?, ?)",
                       (json.dumps(BOARD, ensure_ascii=False), SHOP_NOW))

    def get(self, path):
        r = self.server.get(path, token=self.token)
        return r.status, r.json()

    def test_room_state_key_by_key(self):
        status, body = self.get("/api/v1/room/state/0101")
        self.assertEqual((status, body["code"], body["msg"]), (200, 200, "ok"))
        got = body["data"]
        self.assertEqual(len(got), len(EXPECTED_STATE))
        for g, want in zip(got, EXPECTED_STATE):
            room = want["roomState"]["roomID"]
            self.assertEqual(list(g), ["roomState", "artifice", "consumption"])
            self.assertEqual(list(g["roomState"]), list(want["roomState"]), room)
            for key, value in want["roomState"].items():
                self.assertEqual(g["roomState"][key], value, "%s %s" % (room, key))
            self.assertEqual(g["artifice"], want["artifice"], room)
            for a in g["artifice"]:
                self.assertEqual(list(a), ["workerID", "queueState", "workerState", "minute", "workerShowId",
                                           "consumeWorkerId", "consumeId", "receiveId"])
            self.assertEqual(g["consumption"], want["consumption"], room)

    def test_board_without_entries_lists_the_rooms(self):
        s = self.server
        s.sql("UPDATE T_ROOMFORSHOW SET F_VALUE = '[]' WHERE F_ID = '0101'")
        try:
            status, body = self.get("/api/v1/room/state/0101")
        finally:
            s.sql("UPDATE T_ROOMFORSHOW SET F_VALUE = ? WHERE F_ID = '0101'", (json.dumps(BOARD, ensure_ascii=False),))
        self.assertEqual(status, 200)
        got = body["data"]
        self.assertEqual([g["roomState"]["roomShowID"] for g in got], ["101", "102", "201", "A1", "A2"])
        self.assertEqual(got[0], {"roomState": state("0101-R01", "101", 2, "0101-RT1", "1", "双人间", "空闲"),
                                  "artifice": [], "consumption": {"consumeTotalMoney": 226.5, "prePayMoney": 150.5}})
        self.assertEqual(got[4]["roomState"]["roomTypeName"], "大厅")

    def test_room_state_without_board_is_null(self):
        self.assertEqual(self.get("/api/v1/room/state/0909"), (200, {"code": 200, "data": None, "msg": "ok"}))

    def test_room_receive(self):
        status, body = self.get("/api/v1/room/receive/0101")
        self.assertEqual(status, 200)
        self.assertEqual(body["data"], [
            {"roomID": "0101-R01", "roomShowID": "101", "roomAmount": 2, "state": "使用中", "billInfo": [
                {"id": "0101-B1", "version": 3, "createTime": "2026-03-01 14:00:00"},
                {"id": "0101-B3", "version": 1, "createTime": "2026-03-01 14:05:00"}]},
            {"roomID": "0101-R02", "roomShowID": "102", "roomAmount": 2, "state": "已满", "billInfo": [
                {"id": "0101-B2", "version": 2, "createTime": "2026-03-01 13:15:00"}]},
            {"roomID": "0101-R03", "roomShowID": "201", "roomAmount": 4, "state": "已结账", "billInfo": []},
        ])
        for room in body["data"]:
            self.assertEqual(list(room), ["roomID", "roomShowID", "roomAmount", "state", "billInfo"])
        # Without a stored board the call fails.
        status, body = self.get("/api/v1/room/receive/0909")
        self.assertEqual((status, body["code"], body["msg"]), (500, 500, "fail"))

    def test_room_types_and_floors(self):
        self.assertEqual(self.get("/api/v1/room/type/0101"), (200, {"code": 200, "msg": "ok", "data": [
            {"id": "0101-RT1", "name": "双人间", "orderIndex": "1", "available": 1, "shopID": "0101"},
            {"id": "0101-RT2", "name": "四人间", "orderIndex": "2", "available": 1, "shopID": "0101"},
            {"id": "0101-RT3", "name": "大厅", "orderIndex": "3", "available": 1, "shopID": "0101"}]}))
        self.assertEqual(self.get("/api/v1/room/floor/0101"), (200, {"code": 200, "msg": "ok", "data": [
            {"autoID": 1, "name": "一楼", "shopID": "0101", "independentVoice": 0},
            {"autoID": 2, "name": "二楼", "shopID": "0101", "independentVoice": 0}]}))
        self.assertEqual(self.get("/api/v1/room/type/0909"), (200, {"code": 200, "msg": "ok", "data": []}))

    def test_board_page_of_a_server_without_bridge(self):
        r = self.server.get("/board")
        self.assertEqual(r.status, 200)
        self.assertIn('<meta name="mqtt-bridge" content="">', r.text())

    def test_token_required(self):
        for path in ("/api/v1/room/state/0101", "/api/v1/room/receive/0101", "/api/v1/room/type/0101",
                     "/api/v1/room/floor/0101"):
            with self.subTest(path):
                self.assertEqual(self.server.get(path).status, 401)


# V_CONSUMENOTCHECKOUT as a shop's database may have it: the columns the server relies on and
# no other (no clock, item or bill key, no technician archive id).
PROMISED_CLOCK_VIEW = """CREATE VIEW V_CONSUMENOTCHECKOUT AS
SELECT r.F_ROOMID AS F_ROOMID, r.F_SHOPID AS F_SHOPID, cw.F_HEADSHIPID AS F_HEADSHIPID, h.F_TYPE AS F_HEADSHIPTYPE,
       g.F_STARTTIMES AS F_STARTTIMES, r.F_DATETIME AS F_DATETIME, cw.F_ISNAMED AS F_ISNAMED,
       COALESCE(w.F_ID, cw.F_WORKERID) AS F_SHOWWORKERID, c.F_STARTDATETIME AS F_STARTDATETIME,
       c.F_ENDDATETIME AS F_ENDDATETIME, cw.F_ENTERDATETIME AS F_WORKERENTERDATETIME,
       c.F_ENTERDATETIME AS F_ENTERDATETIME, c.F_GOODSID AS F_GOODSID, c.F_DELAY AS F_DELAY, c.F_AMOUNT AS F_AMOUNT
FROM T_CONSUMEWORKER cw
JOIN T_RECEIVE r ON r.F_ID = cw.F_RECEIVEID AND r.F_CHECKOUTID IS NULL
JOIN T_CONSUME c ON c.F_ID = cw.F_CONSUMEID
LEFT JOIN T_GOODS g ON g.F_ID = c.F_GOODSID
LEFT JOIN T_HEADSHIP h ON h.F_ID = cw.F_HEADSHIPID
LEFT JOIN T_WORKER w ON w.F_ARCHIVESID = cw.F_WORKERID"""


@unittest.skipUnless(os.path.exists(FAKETIME_LIB), "libfaketime is not installed")
class BoardOnAShopDatabase(unittest.TestCase):
    """The board regenerated on a database whose views differ from the embedded schema's: a
    view of exactly the columns the server relies on gives the whole board; a missing view
    costs only what it shows, and is logged; without the rooms the stored board stays."""

    @classmethod
    def setUpClass(cls):
        cls.server = demo_server(frozen_clock_env(cls))
        cls.addClassCleanup(cls.server.cleanup)
        cls.token = cls.server.login()
        for statement in SEED:
            cls.server.sql(statement)
        cls.sub = Subscriber(cls.server.mqtt_port, "/vop/roomstate")
        cls.addClassCleanup(cls.sub.close)

    def regenerate(self, extra):
        """Sets room 201's extra state (which regenerates the board); the stored entry of 101 and
        of 201, or None when no notice came."""
        self.sub.drain_quiet()
        r = self.server.post("/api/v1/room-modify", {"roomId": "0101-R03", "operationType": 4, "operationValue": extra,
                                                     "userId": "admin", "shopId": "0101"}, token=self.token)
        self.assertEqual(r.status, 200, r.text())
        try:
            self.sub.msgs.get(timeout=15)
        except queue.Empty:
            return None
        board = json.loads(self.server.sql("SELECT F_VALUE FROM T_ROOMFORSHOW WHERE F_ID = '0101'")[0][0])
        return [next(e for e in board if e["F_ROOMID"] == room) for room in ("0101-R01", "0101-R03")]

    def test_views_of_a_shop_database(self):
        s = self.server
        cases = [
            # (name, statements, technicians of 101 (None: key left out), a notice and a new board, log line)
            ("the embedded schema's view", [], "001+,003@,", True, None),
            ("a view of exactly the promised columns", ["DROP VIEW V_CONSUMENOTCHECKOUT", PROMISED_CLOCK_VIEW],
             "001+,003@,", True, None),
            ("no clock view", ["DROP VIEW V_CONSUMENOTCHECKOUT"], None, True, "V_CONSUMENOTCHECKOUT"),
            ("no call views", ["DROP VIEW V_ROOMCALL", "DROP VIEW V_NAMEDAWAKE"], "001+,003@,", True, "V_NAMEDAWAKE"),
            ("no room states", ["DROP VIEW GETROOMSTATEANDCOSTTIME"], None, False, "房态生成失败"),
        ]
        for i, (name, statements, workers, stored, logged) in enumerate(cases):
            with self.subTest(name):
                views = {v: s.sql("SELECT sql FROM sqlite_master WHERE type = 'view' AND name = ?", (v,))[0][0]
                         for v in ("V_CONSUMENOTCHECKOUT", "V_ROOMCALL", "V_NAMEDAWAKE", "GETROOMSTATEANDCOSTTIME")}
                before = s.sql("SELECT F_VALUE FROM T_ROOMFORSHOW WHERE F_ID = '0101'")
                for st in statements:
                    s.sql(st)
                try:
                    got = self.regenerate("V%d" % i)
                finally:
                    for v, sql in views.items():
                        s.sql("DROP VIEW IF EXISTS " + v)
                        s.sql(sql)
                if not stored:
                    self.assertIsNone(got, "a notice without a new board")
                    self.assertEqual(s.sql("SELECT F_VALUE FROM T_ROOMFORSHOW WHERE F_ID = '0101'"), before)
                else:
                    self.assertIsNotNone(got, "no notice")
                    r01, r03 = got
                    self.assertEqual(r03["F_STATEPLUS"], "V%d" % i, "the change is on the board")
                    # The rooms' own states come through whatever else is missing.
                    self.assertEqual((r01["F_STATE"], r01["F_AMOUNT"]), ("未点单", "3/2"))
                    self.assertEqual(r01.get("F_WORKERSTR"), workers)
                    self.assertEqual(r01["F_RoomAwokeTime"], 40 if workers else None)
                if logged:
                    self.assertIn(logged, s.out())


if __name__ == "__main__":
    unittest.main()
