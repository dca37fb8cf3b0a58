"""Catalogue lookups against the demo shop, and voice commands through the real server to a
fake voice server on loopback."""
import base64
import os
import re
import socket
import sqlite3
import threading
import time
import unittest

from harness import REPO, Server, free_port, wait_for
from notices import Subscriber

DEMO_SQL = os.path.join(REPO, "schema", "sqlite", "demo.sql")

SYSTEM_INI = ("[DataBase]\nDriver=sqlite\nFile={db}\n[MQTT]\nServerPort={mqtt}\n[HTTP]\nPort={http}\n"
              "[TCP]\nHost=127.0.0.1\nPort=%d\n")


class FakeVoiceServer:
    """Accepts connections one after another and records the bytes of each."""

    def __init__(self, port=0):
        self.port = port
        self.connections = []
        self.lock = threading.Lock()
        self.sock = None
        self.thread = None

    def up(self):
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", self.port))
        s.listen(4)
        self.port = s.getsockname()[1]
        self.sock = s
        self.thread = threading.Thread(target=self._serve, args=(s,), daemon=True)
        self.thread.start()
        return self

    def _serve(self, s):
        while True:
            try:
                c, _ = s.accept()
            except OSError:
                return
            with self.lock:
                self.connections.append(b"")
                index = len(self.connections) - 1
            while True:
                try:
                    data = c.recv(65536)
                except OSError:
                    data = b""
                if not data:
                    break
                with self.lock:
                    self.connections[index] += data
            c.close()

    def down(self):
        if self.sock:
            try:
                self.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.sock.close()
            self.sock = None

    def received(self):
        with self.lock:
            return list(self.connections)

    def lines(self):
        """Every command received so far, over all connections."""
        out = []
        for data in self.received():
            out += [l for l in data.decode("utf-8").split("\r\n") if l]
        return out


def element(xml, name):
    m = re.search("<%s>([^<]*)</%s>" % (name, name), xml)
    return m.group(1) if m else None


def demo_server(voice_port):
    s = Server(system_ini=SYSTEM_INI % voice_port)
    s.add_user()
    with open(DEMO_SQL, encoding="utf-8") as f:
        script = f.read()
    con = sqlite3.connect(s.db_path)
    con.executescript(script)
    con.close()
    return s.start()


# (method, path, body) -> (keys of an item in order, the items' identifying values in order)
GOODS_KEYS = ["id", "name", "price", "cateGoryId", "nameAbc", "showId", "type", "goodsType1Id"]
CATALOGUE = [
    (("GET", "/api/v1/client_areas", None), (["id", "name", "orderIndex"], "id", ["A1", "A2"])),
    (("GET", "/api/v1/client_sources", None), (["id", "name", "orderIndex"], "id", ["S2", "S1"])),
    (("POST", "/api/v1/goods-category", {"shopId": "0101", "searchVal": ["1", "2"]}),
     (["id", "typeId", "categoryName", "index", "shopId", "remark", "addDateTime"], "id",
      ["0101-TC1", "0101-TC3", "0101-TC2"])),
    (("POST", "/api/v1/goods-category", {"shopId": "0101", "searchVal": ["2"]}), (None, "id", ["0101-TC3"])),
    (("POST", "/api/v1/goods-category", {"shopId": "0202", "searchVal": ["1"]}), (None, "id", [])),
    (("POST", "/api/v1/goods-z8-all", {"shopId": "0101", "searchVal": ["1"]}),
     (GOODS_KEYS, "id", ["0101-G01", "0101-G02"])),
    (("GET", "/api/v1/goods-all/0101/1", None), (GOODS_KEYS, "id", ["0101-G01", "0101-G02", "0101-G03"])),
    (("GET", "/api/v1/goods-all/0101/0", None), (GOODS_KEYS, "id", ["0101-G04"])),
    (("GET", "/api/v1/goods/0101", None),
     (["id", "name", "unitId", "price", "canRebate", "remark", "goodsTypeId", "cost", "costType", "startTimes",
       "startTimesPrice", "times", "timesPrice", "goodsType1Id", "safeAmount", "nameABC", "vipPrice", "shopID",
       "isInputDeduct", "timingType", "fallTime", "isSmall", "headshipFlag", "headshipTrait", "polyPhone",
       "isOverTime", "humanAmount", "isShow", "isCleanWater", "isExternalSound", "isHasTenClock", "caseHistoryType",
       "timeKeeping", "available", "showID", "creatTime", "modifyTime", "modifyUserId", "smtTypeName", "isPackage"],
      "id", ["0101-G01", "0101-G02", "0101-G03", "0101-G04"])),
    (("GET", "/api/v1/goods-deducts", None),
     (["id", "name", "goodsId", "type"], "goodsId", ["0101-G01", "0101-G02", "0101-G02", "0101-G03"])),
    (("GET", "/api/z8/smart/get?shopid=0101", None),
     (["id", "address", "comID", "roomID", "type", "shopID", "remark", "state", "ip", "smartType", "canListID",
       "roomTypeID"], "id", ["0101-SM1"])),
    (("GET", "/api/z8/can/get?shopid=0101", None),
     (["autoID", "canAddress", "type", "channel", "shopID", "canID"], "autoID", [1])),
    (("GET", "/api/z8/goods/ts/category/get?shopid=0101", None),
     (["id", "typeId", "categoryName", "index", "shopId", "remark", "addDateTime"], "id",
      ["0101-TC1", "0101-TC2", "0101-TC3"])),
    (("GET", "/api/z8/goods/ts/detail/get?shopid=0101", None),
     (["id", "categoryID", "goodsID", "goodsName", "index", "shopId", "price", "startTimes"], "id",
      ["0101-TD1", "0101-TD2", "0101-TD3", "0101-TD4"])),
    (("GET", "/api/z8/call/get?shopid=0101", None),
     (["autoID", "showName", "type", "soundMsg", "shopID", "remark", "callBellAddress"], "autoID", [2, 1])),
    (("GET", "/api/z8/card/ts/category/get?shopid=0101", None),
     (["id", "categoryName", "index", "remark", "shopID", "addDateTime", "cardEnable"], "id", ["0101-CC1"])),
    (("GET", "/api/z8/card/ts/detail/get?shopid=0101", None),
     (["id", "categoryId", "name", "position", "shopID", "remark", "code"], "id", ["0101-CD1", "0101-CD2"])),
    (("GET", "/api/z8/goods/plus/get?shopid=0101", None),
     (["id", "goodsPlusID", "goodsID", "levelID", "shopId", "headShipID"], "id", ["0101-GP1"])),
    (("GET", "/api/z8/goods/plus/get?shopid=0202", None), (None, "id", [])),
    (("GET", "/api/v1/recharge_types", None),
     (["id", "name", "orderId", "isStop", "isSupplent", "isCheckout", "isNeedAuthorize", "isReckonInBussion",
       "canModifyMoney"], "id", ["01", "02"])),
    (("GET", "/api/z8/room/get?shopid=0101", None), (["id", "showId", "index"], "id", ["0101-R01", "0101-R02", "0101-R03"])),
    (("GET", "/api/z8/seat/get?shopid=0101", None), (["roomTypeID", "showId", "index"], "showId", ["A1", "A2"])),
    (("GET", "/api/z8/handbrand/get?shopid=0101", None),
     (["id", "state", "cardId", "showId"], "id", ["0101-H01", "0101-H02", "0101-H03"])),
    (("GET", "/api/z8/worker/get", None),
     (["archivesId", "id", "name", "headshipId", "state", "workState", "sex", "isQueue", "shopId", "cardId",
       "cardType"], "archivesId", ["0101-W001", "0101-W003"])),
]


class CatalogueAndVoice(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.voice = FakeVoiceServer().up()
        cls.server = demo_server(cls.voice.port)
        cls.token = cls.server.login()
        wait_for(lambda: cls.voice.received(), what="the voice client to connect")

    @classmethod
    def tearDownClass(cls):
        cls.server.cleanup()
        cls.voice.down()

    def call(self, method, path, body=None):
        h = {"Authorization": self.token}
        return self.server.request(method, path, body=body, headers=h)

    def test_catalogue_paths(self):
        for (method, path, body), (keys, ident, values) in CATALOGUE:
            with self.subTest(path=path, body=body):
                r = self.call(method, path, body)
                self.assertEqual(r.status, 200, r.body)
                env = r.json()
                self.assertEqual(env["code"], 200)
                data = env["data"]
                self.assertEqual([item[ident] for item in data], values)
                if keys:
                    self.assertEqual(list(data[0]), keys)

    def test_goods_values(self):
        goods = {g["id"]: g for g in self.call("GET", "/api/v1/goods-all/0101/1").json()["data"]}
        # Commission type: a template for a grade of type 0 wins; only other grades give 1.
        self.assertEqual([goods[k]["type"] for k in ("0101-G01", "0101-G02", "0101-G03")], [0, 0, 1])
        self.assertEqual(goods["0101-G02"]["price"], "128.5")
        self.assertEqual(goods["0101-G01"]["price"], "98")
        tea = self.call("GET", "/api/v1/goods-all/0101/0").json()["data"]
        self.assertEqual(tea[0]["type"], 0)
        menu = self.call("POST", "/api/v1/goods-z8-all", {"shopId": "0101", "searchVal": ["1", "2"]}).json()["data"]
        self.assertEqual({g["id"]: g["type"] for g in menu}, {"0101-G01": 0, "0101-G02": 0, "0101-G04": 2})
        self.assertEqual(menu[0]["cateGoryId"], "0101-TC1")
        detail = self.call("GET", "/api/z8/goods/ts/detail/get?shopid=0101").json()["data"]
        self.assertEqual((detail[0]["price"], detail[0]["startTimes"]), (98, 60))

    def test_room_and_seat_places(self):
        rooms = self.call("GET", "/api/z8/room/get?shopid=0101").json()["data"]
        self.assertEqual([r["index"] for r in rooms], [0, 1, 2])
        seats = self.call("GET", "/api/z8/seat/get?shopid=0101").json()["data"]
        self.assertEqual([s["index"] for s in seats], [0, 1])

    def test_shop_data_count(self):
        for kind in ("0", "1"):
            r = self.call("GET", "/api/v1/shop-data-count/0101?type=" + kind)
            self.assertEqual(r.status, 200, r.body)
            self.assertEqual(r.json()["data"], {"checkoutAmount": 0, "noCheckoutAmount": 0})
            self.assertEqual(list(r.json()["data"]), ["checkoutAmount", "noCheckoutAmount"])

    def test_unreadable_bodies(self):
        for path in ("/api/v1/goods-z8-all", "/api/v1/goods-category"):
            for body in ("{", '{"searchVal": "1"}'):
                r = self.call("POST", path, body)
                self.assertEqual(r.status, 500)
                self.assertEqual(r.json()["data"], "请检查参数")

    def test_token_and_open_groups(self):
        self.assertEqual(self.server.get("/api/v1/client_areas").status, 401)
        r = self.server.get("/api/z8/can/get?shopid=0101")
        self.assertEqual(r.status, 200)
        r = self.server.get("/all_expansion_images")
        self.assertEqual(r.status, 200)
        self.assertIsInstance(r.json()["data"], list)

    def test_voice_greeting_and_reminder(self):
        self.assertTrue(self.voice.received()[0].startswith(b"GoRestService\r\n"))
        r = self.call("POST", "/api/v1/tcp/sender", {"commandType": 1, "command": "0815", "userId": "u",
                                                      "shopId": "0101"})
        self.assertEqual(r.json()["data"], "成功发送命令")
        line = wait_for(lambda: [l for l in self.voice.lines() if "<Command>17</Command>" in l and
                                 "0815" in base64.b64decode(element(l, "Content")).decode()],
                        what="the reminder")[-1]
        inner = base64.b64decode(element(line, "Content")).decode()
        self.assertEqual(element(inner, "RemindType"), "SRTCallMemberByPlateNumber")
        self.assertTrue(line.startswith('<?xml version="1.0" encoding="UTF-8"?><VopServiceData>\n <Command>17'))

    def test_room_voice_two_sounds(self):
        before = len(self.voice.lines())
        r = self.call("POST", "/api/v1/tcp/room_voice",
                      {"commandType": "上钟", "command": 4, "value": "请[工号]号技师到[房间]房",
                       "param": {"workerId": "12", "roomId": "308"}, "userId": "u", "shopId": "0101"})
        self.assertEqual(r.status, 200, r.body)
        self.assertEqual(r.json()["data"], "成功发送命令")
        docs = wait_for(lambda: (lambda l: l if len(l) >= 2 else None)(self.voice.lines()[before:]),
                        what="two announcements")
        self.assertEqual(len(docs), 2)
        self.assertNotEqual(element(docs[0], "Guid"), element(docs[1], "Guid"))
        self.assertEqual([element(d, "SoundDevice") for d in docs], ["Speaker1", "Speaker2"])
        for d in docs:
            self.assertEqual(base64.b64decode(element(d, "Content")).decode(), "请12号技师到三零八房")

    def test_voice_refusals(self):
        r = self.call("POST", "/api/v1/tcp/sender", "{")
        self.assertEqual((r.status, r.body), (400, b""))
        r = self.call("POST", "/api/v1/tcp/room_voice", '{"command": "x"}')
        self.assertEqual(r.status, 500)
        self.assertEqual(r.json()["code"], 500)
        r = self.call("POST", "/api/v1/tcp/room_voice", {"commandType": "没有", "command": 1, "value": "x"})
        self.assertEqual(r.status, 500)
        self.assertEqual(r.json()["data"], "获取播报设备出出错")
        r = self.call("POST", "/api/v1/tcp/sender", {"commandType": 3, "command": "999", "shopId": "0101"})
        self.assertEqual(r.json()["data"], "传入工号有误，请检查！999")

    def test_restart_smart_is_published_not_sent(self):
        sub = Subscriber(self.server.mqtt_port, "restart-smart")
        try:
            before = self.voice.received()
            r = self.call("POST", "/api/v1/tcp/sender", {"commandType": 5, "command": "", "shopId": "0101"})
            self.assertEqual(r.json()["data"], "成功发送命令")
            topic, payload = sub.msgs.get(timeout=15)
            self.assertEqual((topic, payload), ("restart-smart", b""))
            time.sleep(0.3)
            self.assertEqual(self.voice.received(), before)
        finally:
            sub.close()


class VoiceServerLate(unittest.TestCase):
    def test_down_from_the_start_then_up(self):
        port = free_port()
        server = demo_server(port)
        voice = FakeVoiceServer(port)
        try:
            token = server.login()
            r = server.request("POST", "/api/v1/tcp/sender", body={"commandType": 0, "command": "1", "shopId": "0101"},
                               headers={"Authorization": token})
            self.assertEqual(r.status, 500)
            self.assertEqual(r.json()["data"], "TCP指令发送错误！未连接上小沃辅助")
            voice.up()
            # The client tries every 3 s; the first connection after failed attempts greets.
            wait_for(lambda: voice.received() and voice.received()[0].startswith(b"GoRestService\r\n"), timeout=30,
                     what="the greeting")
            r = server.request("POST", "/api/v1/tcp/sender", body={"commandType": 0, "command": "1", "shopId": "0101"},
                               headers={"Authorization": token})
            self.assertEqual(r.json()["data"], "成功发送命令")
            wait_for(lambda: any("<Command>17</Command>" in l for l in voice.lines()), what="the reminder")
        finally:
            server.cleanup()
            voice.down()


if __name__ == "__main__":
    unittest.main()
