"""The /board page in headless Chromium: it logs in through /auth, draws the rooms of the stored
board from /api/v1/room/state, subscribes to /vop/roomstate over the server's own WebSocket
bridge (or the one ?ws= names) and redraws when a notice arrives. Chromium is driven over its
DevTools pipe (no port is opened); a screenshot of the redrawn board, its Chinese texts drawn
with Debian's fonts-noto-cjk, is left in the test's temporary directory."""
import base64
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import unittest

from harness import Server, free_port, wait_for
from notices import publish
from room_test import BOARD, FAKETIME_LIB, SEED, demo_server, frozen_clock_env

CHROMIUM = "/usr/bin/chromium"
CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--disable-dev-shm-usage", "--window-size=1200,700", "--remote-debugging-pipe"]


class DevToolsPipe:
    """Chromium with --remote-debugging-pipe: commands go in on its descriptor 3 and answers
    come out of its descriptor 4, each a JSON text ended by a NUL byte."""

    def __init__(self, profile_dir):
        self.log_path = os.path.join(os.path.dirname(profile_dir), "chromium.log")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        # bash, not sh: dash reads only one-digit descriptors in a redirection, and the pipe's
        # ends are above 9 when the test runs under a parent with more files open.
        script = 'exec "$0" "$@" 3<&%d 4>&%d' % (to_browser_r, from_browser_w)
        with open(self.log_path, "ab") as log:
            self.proc = subprocess.Popen(["/bin/bash", "-c", script, CHROMIUM, *CHROMIUM_FLAGS,
                                           "--user-data-dir=" + profile_dir, "about:blank"],
                                         pass_fds=(to_browser_r, from_browser_w), stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=log, start_new_session=True)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._next_id = 0
        self._answers = {}
        self._cond = threading.Condition()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        buf = b""
        while True:
            try:
                chunk = os.read(self._from_browser, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                with self._cond:
                    self._answers["closed"] = True
                    self._cond.notify_all()
                return
            buf += chunk
            while b"\0" in buf:
                raw, buf = buf.split(b"\0", 1)
                msg = json.loads(raw.decode("utf-8"))
                if "id" in msg:
                    with self._cond:
                        self._answers[msg["id"]] = msg
                        self._cond.notify_all()

    def send(self, method, params=None, session=None, timeout=30):
        with self._cond:
            self._next_id += 1
            mid = self._next_id
        msg = {"id": mid, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        os.write(self._to_browser, json.dumps(msg).encode("utf-8") + b"\0")
        with self._cond:
            if not self._cond.wait_for(lambda: mid in self._answers or "closed" in self._answers, timeout):
                raise AssertionError("no answer to %s within %ss" % (method, timeout))
            if mid not in self._answers:
                raise AssertionError("the browser closed its pipe during %s (exit status %s); its output ends: %s"
                                     % (method, self.proc.poll(), self.log_tail()))
            answer = self._answers.pop(mid)
        if "error" in answer:
            raise AssertionError("%s failed: %s" % (method, answer["error"]))
        return answer["result"]

    def log_tail(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read()[-2000:].decode("utf-8", "replace")
        except OSError:
            return ""

    def close(self):
        try:
            self.send("Browser.close", timeout=10)
        except (AssertionError, OSError):
            pass
        try:
            self.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)


class Page:
    def __init__(self, browser):
        self.browser = browser
        target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.send("Page.enable")
        self.send("Runtime.enable")

    def send(self, method, params=None):
        return self.browser.send(method, params, session=self.session)

    def js(self, expression):
        r = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True})
        if "exceptionDetails" in r:
            raise AssertionError("script failed: %s" % r["exceptionDetails"])
        return r["result"].get("value")

    def rooms(self):
        return self.js("JSON.stringify([...document.querySelectorAll('.room')].map(e => "
                       "[e.dataset.roomId, e.dataset.state, e.querySelector('.id').textContent]))")


@unittest.skipUnless(os.path.exists(CHROMIUM), "Chromium is not installed (/usr/bin/chromium; "
                                                "scripts/install-deps.sh installs Debian's chromium package)")
class BoardPage(unittest.TestCase):
    def setUp(self):
        self.ws_port = free_port()
        env = frozen_clock_env(self) if os.path.exists(FAKETIME_LIB) else None
        self.server = demo_server(env=env, args=("-wsaddr=127.0.0.1:%d" % self.ws_port,))
        self.addCleanup(self.server.cleanup)
        for statement in SEED:
            self.server.sql(statement)
        self.server.sql("INSERT INTO T_ROOMFORSHOW (F_ID, F_VALUE) VALUES ('0101', ?)",
                        (json.dumps(BOARD, ensure_ascii=False),))
        self.dir = tempfile.mkdtemp(prefix="spa-board-test-")
        # Kept only when it holds a screenshot.
        self.addCleanup(lambda: os.path.exists(os.path.join(self.dir, "board.png")) or shutil.rmtree(self.dir, True))
        profile = os.path.join(self.dir, "profile")
        os.mkdir(profile)
        self.addCleanup(shutil.rmtree, profile, True)
        self.browser = DevToolsPipe(profile)
        self.addCleanup(self.browser.close)
        self.page = Page(self.browser)

    def open_board(self, query="shop=0101"):
        url = "http://127.0.0.1:%d/board?%s" % (self.server.http_port, query)
        self.page.send("Page.navigate", {"url": url})
        wait_for(lambda: self.page.js("document.readyState") == "complete" and self.page.js(
            "!!document.getElementById('login')"), what="the board page to load")

    def log_in(self, password):
        self.page.js("document.getElementById('username').value = 'admin';"
                     "document.getElementById('password').value = %s;"
                     "document.getElementById('enter').click(); true" % json.dumps(password))

    def test_page_logs_in_draws_and_redraws_on_notice(self):
        # Opened plainly, the page listens on the bridge the server runs.
        self.open_board()
        self.assertEqual(self.page.js("document.getElementById('ws').value"),
                         "ws://127.0.0.1:%d/mqtt" % self.ws_port)
        self.assertEqual(self.page.rooms(), "[]", "nothing is shown before the login")
        self.log_in("wrong")
        wait_for(lambda: self.page.js("document.getElementById('error').textContent").startswith("登录失败"),
                 what="the failed login to show")
        self.assertEqual(self.page.rooms(), "[]")

        self.log_in("123456")
        wait_for(lambda: self.page.js("document.body.dataset.subscribed") == "1", timeout=30,
                 what="the page to subscribe over the WebSocket bridge")
        self.assertEqual(json.loads(self.page.rooms()), [["0101-R01", "使用中", "101"], ["0101-R02", "使用中", "102"],
                                                         ["0101-R03", "待清扫", "201"]])
        # 001 started 20 minutes before the frozen 14:30 (with the real clock the item is long over time).
        workers = self.page.js("document.querySelector('.room .workers').textContent")
        self.assertIn("001 上钟 40分" if os.path.exists(FAKETIME_LIB) else "001 ", workers)
        self.assertIn("预付 150.5", self.page.js("document.querySelector('.room').textContent"))
        count = int(self.page.js("document.body.dataset.refreshCount"))

        # The board is stored again (room 201 cleaned) and the notice goes out.
        board = json.loads(json.dumps(BOARD))
        board[2]["F_STATE"] = "空闲"
        board[2]["F_ISDIRTY"] = 0
        self.server.sql("UPDATE T_ROOMFORSHOW SET F_VALUE = ? WHERE F_ID = '0101'",
                        (json.dumps(board, ensure_ascii=False),))
        publish(self.server.mqtt_port, "/vop/roomstate", json.dumps({"refreshAll": True, "Cmd": 0}))
        wait_for(lambda: json.loads(self.page.rooms())[2:] == [["0101-R03", "空闲", "201"]], timeout=30,
                 what="the page to redraw room 201")
        self.assertGreater(int(self.page.js("document.body.dataset.refreshCount")), count)
        # The texts are drawn with a Chinese font, not as empty boxes.
        self.assertTrue(subprocess.run(["fc-list", ":lang=zh-cn"], capture_output=True, text=True).stdout.strip(),
                        "no Chinese font: scripts/install-deps.sh installs fonts-noto-cjk")
        shot = base64.b64decode(self.page.send("Page.captureScreenshot", {"format": "png"})["data"])
        path = os.path.join(self.dir, "board.png")
        with open(path, "wb") as f:
            f.write(shot)
        print("\nboard screenshot: %s" % path)
        self.assertTrue(shot.startswith(b"\x89PNG\r\n\x1a\n"))
        self.assertGreater(len(shot), 5000)

    def test_ws_in_the_address_overrides_the_servers_bridge(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            nobody = s.getsockname()[1]  # a port with no bridge behind it
        cases = [
            # (query, bridge address the page uses, subscribes)
            ("shop=0101&ws=%d" % self.ws_port, "ws://127.0.0.1:%d/mqtt" % self.ws_port, True),
            ("shop=0101&ws=%d" % nobody, "ws://127.0.0.1:%d/mqtt" % nobody, False),
            ("shop=0101&ws=ws://127.0.0.1:%d/mqtt" % self.ws_port, "ws://127.0.0.1:%d/mqtt" % self.ws_port, True),
        ]
        for query, address, subscribes in cases:
            with self.subTest(query):
                self.open_board(query)
                self.assertEqual(self.page.js("document.getElementById('ws').value"), address)
                self.log_in("123456")
                wait_for(lambda: self.page.rooms() != "[]", what="the rooms to be drawn")
                if subscribes:
                    wait_for(lambda: self.page.js("document.body.dataset.subscribed") == "1", timeout=30,
                             what="the page to subscribe")
                else:
                    wait_for(lambda: "重连" in self.page.js("document.getElementById('status').textContent"),
                             what="the page to find no bridge there")
                    self.assertEqual(self.page.js("document.body.dataset.subscribed"), "0")

    def test_page_is_public_but_its_data_is_not(self):
        r = self.server.get("/board")
        self.assertEqual(r.status, 200)
        self.assertTrue(r.header("Content-Type").startswith("text/html"))
        self.assertIn("/vop/roomstate", r.text())
        self.assertIn('<meta name="mqtt-bridge" content="ws %d">' % self.ws_port, r.text())
        self.assertEqual(self.server.get("/api/v1/room/state/0101").status, 401)


if __name__ == "__main__":
    unittest.main()
