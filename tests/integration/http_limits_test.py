"""What broken and hostile HTTP clients can hold of the real server: time-outs, the
connection cap, the descriptor limit, body sizes, field and date limits, the login throttle."""
import json
import os
import resource
import socket
import threading
import time
import unittest

from harness import Server, linux_only, mint_token, wait_for

DEPLOY = "[App]\nJwtSecret={jwt}\nAppSecret={app}\n"


def deploy(http="", login=""):
    text = DEPLOY
    if http:
        text += "[HTTP]\n" + http
    if login:
        text += "[Login]\n" + login
    return text


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def closed_by_peer(sock, timeout):
    """True once the server has closed the socket (EOF or reset), False if it stays open."""
    sock.settimeout(timeout)
    try:
        while True:
            data = sock.recv(65536)
            if not data:
                return True
    except (ConnectionResetError, BrokenPipeError):
        return True
    except socket.timeout:
        return False


def raw_exchange(port, head, body=b"", timeout=10):
    """Sends a raw request head (and part of a body), reads the answer until the server closes."""
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    try:
        s.sendall(head)
        if body:
            try:
                s.sendall(body)
            except (ConnectionResetError, BrokenPipeError):
                pass
        data = b""
        try:
            while b"\r\n\r\n" not in data:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        except ConnectionResetError:
            pass
        return data
    finally:
        s.close()


def status_of(raw):
    line = raw.split(b"\r\n", 1)[0]
    return int(line.split()[1]) if line.startswith(b"HTTP/") else None


class TimeOuts(unittest.TestCase):
    """Quiet, slow and idle connections are closed after their time-outs; others are served."""

    @classmethod
    def setUpClass(cls):
        cls.server = Server(deploy_ini=deploy("HeaderTimeoutSeconds=1\nIdleTimeoutSeconds=2\n"))
        cls.server.start()

    @classmethod
    def tearDownClass(cls):
        cls.server.cleanup()

    def test_quiet_slow_and_idle_connections_are_closed(self):
        port = self.server.http_port
        quiet, slow, idle = [], [], []
        try:
            for _ in range(20):
                quiet.append(socket.create_connection(("127.0.0.1", port)))
                s = socket.create_connection(("127.0.0.1", port))
                s.sendall(b"GET /logs HTTP/1.1\r\nHost: x\r\n")  # never finished
                slow.append(s)
                s = socket.create_connection(("127.0.0.1", port))
                s.sendall(b"OPTIONS / HTTP/1.1\r\nHost: x\r\n\r\n")  # answered, then kept alive
                idle.append(s)
            opened = time.time()
            for s in idle:
                s.settimeout(10)
                self.assertTrue(s.recv(65536).startswith(b"HTTP/1.1 200"))
            # Others are served meanwhile, on fresh connections.
            for _ in range(5):
                self.assertEqual(self.server.get("/logs").status, 200)
            # A slow header that keeps trickling is still closed at its time-out.
            slow[0].sendall(b"X-A: 1\r\n")
            for group, name in ((quiet, "quiet"), (slow, "slow header"), (idle, "idle keep-alive")):
                for s in group:
                    self.assertTrue(closed_by_peer(s, 20), name + " connection left open")
            self.assertGreater(time.time() - opened, 0.8, "closed before the time-out")
            self.assertEqual(self.server.get("/logs").status, 200)
        finally:
            for s in quiet + slow + idle:
                s.close()


class ConnectionCap(unittest.TestCase):
    """At MaxConnections a new client makes room: the connection that has waited longest for a
    request is closed. Connections with a request in progress are never closed for it; while
    all have one, new clients wait until one closes."""

    OPTIONS = b"OPTIONS / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"

    def server(self, cap):
        # Header and idle time-outs far beyond the waits below: whatever closes a connection
        # here is the cap, not a time-out.
        server = Server(deploy_ini=deploy("MaxConnections=%d\nHeaderTimeoutSeconds=120\nIdleTimeoutSeconds=120\n"
                                          % cap))
        self.addCleanup(server.cleanup)
        return server.start()

    def connect(self, server, n, first_bytes=b""):
        socks = []
        for _ in range(n):
            s = socket.create_connection(("127.0.0.1", server.http_port), timeout=20)
            self.addCleanup(s.close)
            if first_bytes:
                s.sendall(first_bytes)
            socks.append(s)
        return socks

    def test_an_idle_flood_makes_room_for_a_terminal(self):
        cases = [
            # (cap, idle sockets opened before the terminal)
            (64, 200),
            (5, 6),
            (5, 5),
        ]
        for cap, flood in cases:
            with self.subTest(cap=cap, flood=flood):
                server = self.server(cap)
                idle = self.connect(server, flood)
                # Each idle socket accepted past the cap closed the oldest: the newest stay.
                kept = min(cap, flood)
                wait_for(lambda: all(closed_by_peer(s, 0.05) for s in idle[:flood - kept]), timeout=30,
                         what="the oldest idle sockets to be closed")
                terminal = self.connect(server, 1)[0]
                terminal.sendall(self.OPTIONS)
                # Answered without any time-out running out: the oldest idle socket gave way.
                terminal.settimeout(30)
                self.assertTrue(terminal.recv(100).startswith(b"HTTP/1.1 200"))
                survivors = idle[flood - kept:]
                self.assertTrue(closed_by_peer(survivors[0], 5), "the longest idle gave way")
                for s in survivors[1:]:
                    self.assertFalse(closed_by_peer(s, 0.05), "only as many close as room is needed")

    def test_a_kept_alive_terminal_between_requests_is_idle_too(self):
        server = self.server(3)
        kept = socket.create_connection(("127.0.0.1", server.http_port), timeout=20)
        self.addCleanup(kept.close)
        kept.sendall(b"OPTIONS / HTTP/1.1\r\nHost: x\r\n\r\n")
        self.assertTrue(kept.recv(4096).startswith(b"HTTP/1.1 200"))
        time.sleep(0.3)  # its wait for the next request begins once the answer is written
        others = self.connect(server, 2)
        newcomer = self.connect(server, 1)[0]
        newcomer.sendall(self.OPTIONS)
        newcomer.settimeout(30)
        self.assertTrue(newcomer.recv(100).startswith(b"HTTP/1.1 200"))
        self.assertTrue(closed_by_peer(kept, 5), "idle longest since its answer")
        for s in others:
            self.assertFalse(closed_by_peer(s, 0.05))

    def test_requests_in_progress_are_never_closed_for_room(self):
        server = self.server(5)
        # Each has sent part of a header: a request in progress.
        busy = self.connect(server, 5, b"GET /logs HTTP/1.1\r\n")
        time.sleep(0.3)
        waiting = self.connect(server, 1)[0]
        waiting.sendall(self.OPTIONS)
        waiting.settimeout(1.0)
        with self.assertRaises(socket.timeout):
            waiting.recv(100)  # held while the cap is reached by requests in progress
        for s in busy:
            self.assertFalse(closed_by_peer(s, 0.05))
        # One finishes its request and falls idle: it makes room for the waiting client.
        busy[0].sendall(b"Host: x\r\n\r\n")
        busy[0].settimeout(20)
        self.assertTrue(busy[0].recv(100).startswith(b"HTTP/1.1 200"))
        waiting.settimeout(20)
        self.assertTrue(waiting.recv(100).startswith(b"HTTP/1.1 200"))
        self.assertTrue(closed_by_peer(busy[0], 5))
        for s in busy[1:]:
            self.assertFalse(closed_by_peer(s, 0.05))


class DescriptorLimit(unittest.TestCase):
    @linux_only("the descriptor limit set with setrlimit, and the CPU time read from /proc")
    def test_out_of_descriptors_the_accept_loop_waits_and_recovers(self):
        limit = 64

        def low_limit():
            resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))

        server = Server(deploy_ini=deploy("HeaderTimeoutSeconds=120\nIdleTimeoutSeconds=120\n"))
        clients = []
        try:
            server.start(preexec_fn=low_limit)
            self.assertEqual(server.get("/logs").status, 200)
            pid = server.proc.pid
            for _ in range(limit + 40):
                clients.append(socket.create_connection(("127.0.0.1", server.http_port)))
            wait_for(lambda: "HTTP accept failed" in server.out(), timeout=30, what="the accept failure line")
            before = cpu_seconds(pid)
            time.sleep(2.0)
            used = cpu_seconds(pid) - before
            self.assertLess(used, 0.6, "the accept loop spins: %.2f s of CPU in 2 s" % used)
            self.assertEqual(server.out().count("HTTP accept failed"), 1, "logged once per spell")
            for s in clients:
                s.close()
            clients = []
            r = wait_for(lambda: _try_get(server, "/logs"), timeout=30, what="the server to serve again")
            self.assertEqual(r.status, 200)
        finally:
            for s in clients:
                s.close()
            server.cleanup()


def _try_get(server, path):
    try:
        r = server.request("GET", path, timeout=5)
        return r if r.status == 200 else None
    except OSError:
        return None


class Bodies(unittest.TestCase):
    """Route and token are checked on the header; bodies are capped; records keep their limits."""

    @classmethod
    def setUpClass(cls):
        cls.server = Server()
        cls.server.add_user("admin", "123456", "1,2,3", "0101")
        cls.server.start()
        cls.token = cls.server.login()

    @classmethod
    def tearDownClass(cls):
        cls.server.cleanup()

    def test_large_bodies_are_refused_before_they_are_read(self):
        port = self.server.http_port
        big = b"Content-Length: %d\r\n\r\n" % (16 << 20)
        cases = [
            ("unknown path", b"POST /nothing HTTP/1.1\r\nHost: x\r\n" + big, 404),
            ("no token", b"POST /api/v1/worker_queue_setup_save HTTP/1.1\r\nHost: x\r\n" + big, 401),
            ("over the cap", b"POST /api/v1/worker_queue_setup_save HTTP/1.1\r\nHost: x\r\nAuthorization: "
             + self.token.encode() + b"\r\n" + big, 413),
        ]
        for name, head, want in cases:
            with self.subTest(name):
                started = time.time()
                raw = raw_exchange(port, head, b"x" * 65536)  # only a little of the 16 MB
                self.assertEqual(status_of(raw), want, raw[:200])
                self.assertLess(time.time() - started, 10)

    def test_chunked_body_over_the_cap_gets_413(self):
        head = (b"POST /api/v1/worker_queue_setup_save HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                b"Authorization: " + self.token.encode() + b"\r\n\r\n")
        chunk = b"%x\r\n" % 65536 + b"x" * 65536 + b"\r\n"
        raw = raw_exchange(self.server.http_port, head, chunk * 20)
        self.assertEqual(status_of(raw), 413, raw[:200])
        self.assertEqual(json.loads(raw.split(b"\r\n\r\n", 1)[1] or b"{}").get("code", 413), 413)

    @linux_only("the peak memory read from /proc")
    def test_many_large_bodies_do_not_grow_the_process(self):
        pid = self.server.proc.pid
        before = peak_rss_kb(pid)
        payload = b"y" * (1 << 20)

        def send():
            try:
                with socket.create_connection(("127.0.0.1", self.server.http_port), timeout=10) as s:
                    s.sendall(b"POST /nothing HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n" % (16 << 20))
                    for _ in range(16):
                        s.sendall(payload)
            except OSError:
                pass  # the server stopped reading and closed, as it should

        threads = [threading.Thread(target=send) for _ in range(40)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(60)
        grown = peak_rss_kb(pid) - before
        self.assertLess(grown, 100 * 1024, "peak resident memory grew by %d kB" % grown)
        self.assertEqual(self.server.get("/logs").status, 200)

    def test_request_record_limits(self):
        def save(**fields):
            body = {"shopId": "0101", "time": "2019-05-01 08:00:00", "isClearAllRecord": 1, "name": "早班"}
            body.update(fields)
            return self.server.post("/api/v1/worker_queue_setup_save", body, token=self.token)

        refused = [
            ("name over the column", {"name": "名" * 4001}),
            ("id over 50", {"id": "x" * 51}),
            ("shopId over 50", {"shopId": "1" * 51}),
            ("ids over the column", {"zeroClearingHeadshipIds": "1," * 2001}),
        ]
        for name, fields in refused:
            with self.subTest(name):
                r = save(**fields)
                self.assertEqual(r.status, 500, r.body)
                self.assertEqual(r.json()["code"], 500)
                self.assertEqual(r.json()["msg"], "请求参数错误")
        # A 15 MB name never reaches the record at all.
        body = json.dumps({"shopId": "0101", "time": "2019-05-01 08:00:00", "isClearAllRecord": 1,
                           "name": "n" * (15 << 20)}).encode()
        head = (b"POST /api/v1/worker_queue_setup_save HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                b"Authorization: " + self.token.encode() + b"\r\nContent-Length: %d\r\n\r\n" % len(body))
        self.assertEqual(status_of(raw_exchange(self.server.http_port, head, body)), 413)
        self.assertEqual(self.server.sql("SELECT COUNT(*) FROM T_AutoWorkerQueueTime WHERE LENGTH(F_NAME) > 50")[0][0], 0)
        self.assertEqual(save(name="名" * 4000, id="0101setup1").status, 200)

    def test_dates_outside_the_stored_range(self):
        def save(when, key):
            body = {"id": key, "shopId": "0101", "time": when, "isClearAllRecord": 1}
            return self.server.post("/api/v1/worker_queue_setup_save", body, token=self.token)

        r = save("9999-12-31 23:59:59", "0101late")
        self.assertEqual(r.status, 200, r.body)
        stored = self.server.sql("SELECT F_TIME FROM T_AutoWorkerQueueTime WHERE F_ID = '0101late'")
        self.assertTrue(str(stored[0][0]).startswith("9999-12-31 23:59:59"), stored)
        for when in ("1752-12-31 23:59:59", "0001-01-01 00:00:00", "1677-09-21 00:12:44"):
            with self.subTest(when):
                r = save(when, "0101early")
                self.assertEqual(r.status, 500, r.body)
                self.assertEqual(r.json()["msg"], "请求参数错误")
        self.assertEqual(self.server.sql("SELECT COUNT(*) FROM T_AutoWorkerQueueTime WHERE F_ID = '0101early'")[0][0], 0)

    def test_token_expiry_far_beyond_the_integer_range(self):
        for exp, want in ((1e300, 200), (-1e300, 401), (2 ** 70, 200)):
            with self.subTest(exp=exp):
                r = self.server.get("/api/v1/auth-all", token=mint_token(exp=exp))
                self.assertEqual(r.status, want, r.body)


class LoginThrottle(unittest.TestCase):
    def test_five_wrong_passwords_lock_the_name(self):
        server = Server(deploy_ini=deploy(login="LockSeconds=3\n"))
        try:
            server.add_user("admin", "123456", "1,2,3", "0101")
            server.add_user("cashier", "654321", "9", "0101")
            server.start()
            refused = {"code": 401, "data": {}, "msg": "Token鉴权失败"}
            for _ in range(5):
                r = server.get("/auth?username=admin&password=wrong")
                self.assertEqual((r.status, r.json()), (401, refused))
            for _ in range(20):  # the right password too, while locked
                r = server.get("/auth?username=admin&password=123456")
                self.assertEqual((r.status, r.json()), (401, refused))
            self.assertEqual(server.get("/auth?username=cashier&password=654321").status, 200)
            wait_for(lambda: "密码错误次数过多" in server.out(), what="the refusal log line")
            time.sleep(0.3)
            self.assertEqual(server.out().count("密码错误次数过多"), 1, "logged once per burst")
            # The lock ends after its time (three seconds here).
            wait_for(lambda: server.get("/auth?username=admin&password=123456").status == 200, timeout=20,
                     interval=0.5, what="the lock to end")
        finally:
            server.cleanup()


if __name__ == "__main__":
    unittest.main()
