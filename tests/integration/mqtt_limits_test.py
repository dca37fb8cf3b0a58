"""The broker inside the real server under clients that misbehave: a subscriber that never
reads under a flood, offline persistent sessions, retained messages, long client ids, and
the descriptor limit reached. Every wait is bounded."""
import os
import resource
import socket
import struct
import time
import unittest

from harness import Server, free_port, linux_only, wait_for


def remaining_length(n):
    out = bytearray()
    while True:
        b = n % 128
        n //= 128
        out.append(b | (0x80 if n else 0))
        if not n:
            return bytes(out)


def utf8(text):
    data = text.encode() if isinstance(text, str) else text
    return struct.pack("!H", len(data)) + data


def connect_packet(client_id, clean=True, level=4, keepalive=60):
    body = utf8("MQTT") + bytes([level, 0x02 if clean else 0x00]) + struct.pack("!H", keepalive) + utf8(client_id)
    return b"\x10" + remaining_length(len(body)) + body


def publish_packet(topic, payload, qos=0, retain=False, packet_id=1):
    body = utf8(topic) + (struct.pack("!H", packet_id) if qos else b"") + payload
    return bytes([0x30 | (qos << 1) | (1 if retain else 0)]) + remaining_length(len(body)) + body


def subscribe_packet(filter_, qos, packet_id=1):
    body = struct.pack("!H", packet_id) + utf8(filter_) + bytes([qos])
    return b"\x82" + remaining_length(len(body)) + body


class Raw:
    """A plain socket speaking MQTT bytes; reads have time limits."""

    def __init__(self, port, rcvbuf=None):
        self.s = socket.socket()
        if rcvbuf:
            self.s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        self.s.settimeout(10)
        self.s.connect(("127.0.0.1", port))
        self.buf = b""

    def send(self, data):
        self.s.sendall(data)

    def packet(self, timeout=10):
        """The next packet as (first byte, body), or None on time-out or end of stream."""
        deadline = time.time() + timeout
        while True:
            if len(self.buf) >= 2:
                n, mult, i = 0, 1, 1
                while i < len(self.buf) and i <= 4:
                    b = self.buf[i]
                    n += (b & 0x7F) * mult
                    mult *= 128
                    i += 1
                    if not b & 0x80:
                        if len(self.buf) >= i + n:
                            first, body = self.buf[0], self.buf[i:i + n]
                            self.buf = self.buf[i + n:]
                            return first, body
                        break
            left = deadline - time.time()
            if left <= 0:
                return None
            self.s.settimeout(left)
            try:
                data = self.s.recv(65536)
            except (socket.timeout, OSError):
                return None
            if not data:
                return None
            self.buf += data

    def handshake(self, client_id, clean=True, level=4):
        """CONNECT; the CONNACK's (session present, return code), or None."""
        self.send(connect_packet(client_id, clean, level))
        p = self.packet()
        if not p or p[0] != 0x20:
            return None
        return p[1][0] & 1, p[1][1]

    def subscribe(self, filter_, qos):
        self.send(subscribe_packet(filter_, qos))
        p = self.packet()
        assert p and p[0] == 0x90, p
        return p[1][2]

    def wait_closed(self, timeout=20):
        """True when the server closes the connection within `timeout` (data is skipped)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            self.s.settimeout(max(0.05, deadline - time.time()))
            try:
                if not self.s.recv(1 << 20):
                    return True
            except socket.timeout:
                return False
            except OSError:
                return True
        return False

    def close(self):
        self.s.close()


def status_kb(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    raise AssertionError(key + " not in /proc status")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


DEPLOY = "[App]\nJwtSecret={jwt}\nAppSecret={app}\n"


class BrokerLimits(unittest.TestCase):
    def setUp(self):
        self.servers = []
        self.sockets = []

    def tearDown(self):
        for s in self.sockets:
            s.close()
        for s in self.servers:
            s.cleanup()

    def new(self, deploy_extra="", args=()):
        s = Server(deploy_ini=DEPLOY + deploy_extra)
        self.servers.append(s)
        s.start(*args)
        wait_for(lambda: "MQTT服务已开启" in s.out(), what="the broker")
        return s

    def raw(self, port, rcvbuf=None):
        r = Raw(port, rcvbuf)
        self.sockets.append(r)
        return r

    def test_flood_to_subscribers_that_never_read_stays_within_the_cap(self):
        cap = 4 << 20
        s = self.new("[MQTT]\nMaxClientQueueBytes=%d\n" % cap)
        at_most_once = self.raw(s.mqtt_port, rcvbuf=4096)
        self.assertEqual(at_most_once.handshake("deaf-qos0"), (0, 0))
        self.assertEqual(at_most_once.subscribe("flood/#", 0), 0)
        at_least_once = self.raw(s.mqtt_port, rcvbuf=4096)
        self.assertEqual(at_least_once.handshake("deaf-qos1"), (0, 0))
        self.assertEqual(at_least_once.subscribe("flood/#", 1), 1)
        pub = self.raw(s.mqtt_port)
        self.assertEqual(pub.handshake("flooder"), (0, 0))
        rss_before = status_kb(s.proc.pid, "VmRSS")

        payload = b"f" * (64 << 10)
        deadline = time.time() + 60
        for i in range(3000):  # 192 MB offered
            pub.send(publish_packet("flood/x", payload, qos=1, packet_id=i % 60000 + 1))
            if time.time() > deadline:
                break
        # The QoS 1 subscriber went past its cap and was disconnected.
        self.assertTrue(at_least_once.wait_closed(30))
        wait_for(lambda: "积压的消息超过上限" in s.out(), what="the disconnect line")
        grown_mb = (status_kb(s.proc.pid, "VmHWM") - rss_before) / 1024
        self.assertLess(grown_mb, 64, "the process grew by %.0f MB" % grown_mb)
        # The QoS 0 one lost messages but not its connection.
        self.assertNotIn("deaf-qos0", "\n".join(l for l in s.out().splitlines() if "已断开" in l))
        at_most_once.send(b"\xc0\x00")  # PINGREQ
        self.assertIsNotNone(at_most_once.packet(5))

    def test_offline_persistent_session_expires(self):
        s = self.new("[MQTT]\nSessionExpiryHours=0.001\n")  # 3.6 s
        c = self.raw(s.mqtt_port)
        self.assertEqual(c.handshake("terminal-7", clean=False), (0, 0))
        self.assertEqual(c.subscribe("/vop/roomstate", 1), 1)
        c.send(b"\xe0\x00")  # DISCONNECT
        self.assertTrue(c.wait_closed(10))
        back = self.raw(s.mqtt_port)
        self.assertEqual(back.handshake("terminal-7", clean=False), (1, 0))
        back.send(b"\xe0\x00")
        self.assertTrue(back.wait_closed(10))
        wait_for(lambda: "MQTT离线会话已过期" in s.out(), timeout=30, what="the expiry line")
        late = self.raw(s.mqtt_port)
        self.assertEqual(late.handshake("terminal-7", clean=False), (0, 0))

    def test_retained_messages_are_capped_by_count_and_bytes(self):
        s = self.new("[MQTT]\nMaxRetainedMessages=3\nMaxRetainedBytes=10000\n")
        pub = self.raw(s.mqtt_port)
        self.assertEqual(pub.handshake("retainer"), (0, 0))
        for topic, size in (("r/1", 4000), ("r/2", 4000), ("r/3", 4000), ("r/4", 10), ("r/5", 10)):
            pub.send(publish_packet(topic, b"x" * size, retain=True))
        # r/3 passes the bytes, r/5 the count; both still reach live subscribers.
        pub.send(b"\xc0\x00")
        self.assertEqual(pub.packet()[0], 0xD0)
        sub = self.raw(s.mqtt_port)
        self.assertEqual(sub.handshake("reader"), (0, 0))
        self.assertEqual(sub.subscribe("#", 0), 0)
        topics = []
        while True:
            p = sub.packet(2)
            if not p:
                break
            n = struct.unpack("!H", p[1][:2])[0]
            topics.append(p[1][2:2 + n].decode())
        self.assertEqual(sorted(topics), ["r/1", "r/2", "r/4"])
        self.assertIn("保留消息已达上限", s.out())

    def test_long_client_id_is_cut_in_the_log(self):
        s = self.new()
        size_before = os.path.getsize(os.path.join(s.dir, "logs", s.log_files()[0]))
        long_id = "T" * 65000  # the longest a CONNECT can carry, near enough
        for _ in range(50):
            c = Raw(s.mqtt_port)
            try:
                self.assertEqual(c.handshake(long_id, level=3), (0, 1))  # unacceptable protocol version
            finally:
                c.close()
        wait_for(lambda: s.out().count("MQTT客户端连接被拒绝") >= 50, what="the refusal lines")
        lines = [l for l in s.out().splitlines() if "MQTT客户端连接被拒绝" in l]
        self.assertTrue(all(len(l.encode()) < 1024 for l in lines), max(len(l) for l in lines))
        self.assertIn("T" * 256 + "…(+%d bytes)" % (65000 - 256), lines[0])
        grown = os.path.getsize(os.path.join(s.dir, "logs", s.log_files()[0])) - size_before
        self.assertLess(grown, 100 << 10)

    @linux_only("the descriptor limit set with prlimit, and the open files read from /proc")
    def test_accept_backs_off_when_descriptors_run_out(self):
        ws_port = free_port()
        s = self.new(args=("-connecttimeout=120", "-wsaddr=127.0.0.1:%d" % ws_port))
        pid = s.proc.pid
        open_now = len(os.listdir("/proc/%d/fd" % pid))
        limit = open_now + 16
        resource.prlimit(pid, resource.RLIMIT_NOFILE, (limit, limit))
        idle = []
        try:
            # More idle connections than descriptors left, to the broker and to the bridge.
            for port in (s.mqtt_port, ws_port):
                for _ in range(40):
                    idle.append(socket.create_connection(("127.0.0.1", port), timeout=10))
            wait_for(lambda: "MQTT服务暂时无法接受连接" in s.out(), what="the broker's pause line")
            wait_for(lambda: "WebSocket服务暂时无法接受连接" in s.out(), what="the bridge's pause line")
            before = cpu_seconds(pid)
            time.sleep(3)
            used = cpu_seconds(pid) - before
            self.assertLess(used, 1.0, "the process used %.2f s of CPU in 3 s while out of descriptors" % used)
        finally:
            for c in idle:
                c.close()
        # Descriptors free again: new clients get in.
        def connects():
            c = Raw(s.mqtt_port)
            try:
                return c.handshake("after-the-storm") == (0, 0)
            finally:
                c.close()
        wait_for(connects, timeout=30, what="a client to be accepted again")


if __name__ == "__main__":
    unittest.main()
