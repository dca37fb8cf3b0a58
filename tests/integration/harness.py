"""Runs the real spa-server binary in a temporary directory for integration tests.

Each Server gets its own directory with System.ini (embedded SQLite), Deploy.ini and free
ports; tests talk to it over HTTP on loopback and read its output files.
"""
import base64
import hashlib
import hmac
import http.client
import json
import os
import shlex
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get("SPA_BUILD_DIR", os.path.join(REPO, "build"))
SERVER_BIN = os.path.join(BUILD, "spa-server")
ADMIN_BIN = os.path.join(BUILD, "spa-admin")
# The commands that run the binaries: the Windows build runs under Wine with, for example,
# SPA_SERVER_CMD="wine build-win/spa-server.exe" and SPA_ADMIN_CMD="wine build-win/spa-admin.exe".
SERVER_CMD = shlex.split(os.environ["SPA_SERVER_CMD"]) if os.environ.get("SPA_SERVER_CMD") else [SERVER_BIN]
ADMIN_CMD = shlex.split(os.environ["SPA_ADMIN_CMD"]) if os.environ.get("SPA_ADMIN_CMD") else [ADMIN_BIN]
UNDER_WINE = os.path.basename(SERVER_CMD[0]).startswith("wine")
# The cloud stand-ins' host name in the addresses the server calls. Windows' TLS (Schannel)
# matches a certificate by name, not by an IP address, so the Windows build calls "localhost".
CLOUD_HOST = "localhost" if UNDER_WINE else "127.0.0.1"


def linux_only(reason):
    """Skips a test under Wine, naming the Linux tool or behaviour it needs."""
    return unittest.skipIf(UNDER_WINE, "needs Linux: " + reason)

JWT_SECRET = "integration-jwt-secret"
APP_SECRET = "k3y5ecr"


# Servers running in this process: when a test fails, the end of each one's output is shown
# with the failure, since the server's own account of an error is gone once its directory is.
_RUNNING = []
_REPORT_LINES = 40


def _tail(text, lines=_REPORT_LINES):
    return "\n".join(text.splitlines()[-lines:])


def _report_running_servers(test):
    for server in list(_RUNNING):
        out, err = _tail(server.out()), _tail(server.err())
        sys.stderr.write("\n--- %s: the server in %s, last lines of its output ---\n%s\n" % (test, server.dir, out))
        if err:
            sys.stderr.write("--- and of its error output ---\n%s\n" % err)
        sys.stderr.flush()


def _with_server_report(method):
    def add(self, test, *args):
        err = args[-1]
        if err is not None:
            _report_running_servers(test)
        return method(self, test, *args)
    return add


unittest.TestResult.addFailure = _with_server_report(unittest.TestResult.addFailure)
unittest.TestResult.addError = _with_server_report(unittest.TestResult.addError)
unittest.TestResult.addSubTest = _with_server_report(unittest.TestResult.addSubTest)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def accepts(port):
    """True when something accepts TCP connections on the loopback port."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


def wait_for(predicate, timeout=20.0, interval=0.05, what="condition"):
    deadline = time.time() + timeout
    value = None
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError("timed out waiting for %s (last seen: %r)" % (what, value))


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def mint_token(secret=JWT_SECRET, username="admin", exp=None, alg="HS256"):
    """A login token made outside the server (expired or foreign ones for the tests)."""
    if exp is None:
        exp = int(time.time()) + 86400
    header = b64url(json.dumps({"alg": alg, "typ": "JWT"}).encode())
    payload = b64url(json.dumps({"username": username, "exp": exp, "iss": "vop-kelvo"}).encode())
    signing = (header + "." + payload).encode()
    sig = b64url(hmac.new(secret.encode(), signing, hashlib.sha256).digest())
    return header + "." + payload + "." + sig


class Response:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers
        self.body = body

    def json(self):
        return json.loads(self.body.decode("utf-8"))

    def text(self):
        return self.body.decode("utf-8")

    def header(self, name):
        for k, v in self.headers:
            if k.lower() == name.lower():
                return v
        return None


class Server:
    def __init__(self, system_ini=None, deploy_ini=None, db_file="shop.db", prefix="spa-it-"):
        self.dir = tempfile.mkdtemp(prefix=prefix)
        self.http_port = free_port()
        self.mqtt_port = free_port()
        self.db_path = os.path.join(self.dir, db_file)
        self.proc = None
        if system_ini is None:
            system_ini = (
                "[DataBase]\nDriver=sqlite\nFile={db}\n[MQTT]\nServerPort={mqtt}\n[HTTP]\nPort={http}\n"
            )
        if system_ini is not False:
            self.write("System.ini", system_ini.format(db=self.db_path, mqtt=self.mqtt_port, http=self.http_port))
        if deploy_ini is None:
            deploy_ini = "[App]\nJwtSecret={jwt}\nAppSecret={app}\n"
        if deploy_ini is not False:
            self.write("Deploy.ini", deploy_ini.format(jwt=JWT_SECRET, app=APP_SECRET))

    def write(self, name, text):
        with open(os.path.join(self.dir, name), "w", encoding="utf-8") as f:
            f.write(text)

    def admin(self, *args):
        return subprocess.run([*ADMIN_CMD, *args], cwd=self.dir, capture_output=True, text=True, timeout=60)

    def add_user(self, name="admin", password="123456", permissions="1,2,3", shop="0101"):
        r = self.admin("add-user", name, password, permissions, shop)
        assert r.returncode == 0, r.stderr
        return r

    def sql(self, statement, params=()):
        """Runs one statement on the server's SQLite file (seeding and inspecting rows)."""
        con = sqlite3.connect(self.db_path, timeout=30)
        try:
            cur = con.execute(statement, params)
            rows = cur.fetchall()
            con.commit()
            return rows
        finally:
            con.close()

    def start(self, *args, env=None, wait=True, preexec_fn=None, command=None):
        full_env = dict(os.environ)
        if env:
            full_env.update(env)
        self.stdout = open(os.path.join(self.dir, "stdout.txt"), "wb")
        self.stderr = open(os.path.join(self.dir, "stderr.txt"), "wb")
        self.proc = subprocess.Popen([*(command or SERVER_CMD), *args], cwd=self.dir, stdout=self.stdout, stderr=self.stderr,
                                     env=full_env, stdin=subprocess.DEVNULL, preexec_fn=preexec_fn)
        if self not in _RUNNING:
            _RUNNING.append(self)
        if wait:
            wait_for(self._ready, what="the server to answer on port %d (stderr: %s)" % (self.http_port, self.err()))
        return self

    def _ready(self):
        if self.proc.poll() is not None:
            raise AssertionError("server exited with %s: %s %s" % (self.proc.returncode, self.out(), self.err()))
        return accepts(self.http_port)

    def wait_exit(self, timeout=30):
        return self.proc.wait(timeout=timeout)

    def run_to_exit(self, *args, timeout=30, env=None):
        self.start(*args, env=env, wait=False)
        return self.wait_exit(timeout)

    def stop(self, sig=signal.SIGTERM):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(sig)
            try:
                self.proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for f in (getattr(self, "stdout", None), getattr(self, "stderr", None)):
            if f:
                f.close()

    def cleanup(self):
        self.stop()
        if self in _RUNNING:
            _RUNNING.remove(self)
        shutil.rmtree(self.dir, ignore_errors=True)

    def _read(self, name):
        try:
            with open(os.path.join(self.dir, name), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return ""

    def out(self):
        return self._read("stdout.txt")

    def err(self):
        return self._read("stderr.txt")

    def log_files(self):
        logs = os.path.join(self.dir, "logs")
        return sorted(os.listdir(logs)) if os.path.isdir(logs) else []

    def request(self, method, path, body=None, headers=None, timeout=30):
        conn = http.client.HTTPConnection("127.0.0.1", self.http_port, timeout=timeout)
        try:
            data = None
            hdrs = dict(headers or {})
            if body is not None:
                data = body if isinstance(body, (bytes, str)) else json.dumps(body)
                hdrs.setdefault("Content-Type", "application/json")
            conn.request(method, path, body=data, headers=hdrs)
            r = conn.getresponse()
            return Response(r.status, r.getheaders(), r.read())
        finally:
            conn.close()

    def get(self, path, token=None, headers=None):
        h = dict(headers or {})
        if token:
            h["Authorization"] = token
        return self.request("GET", path, headers=h)

    def post(self, path, body, token=None):
        h = {"Authorization": token} if token else {}
        return self.request("POST", path, body=body, headers=h)

    def login(self, name="admin", password="123456"):
        from urllib.parse import quote
        r = self.get("/auth?username=%s&password=%s" % (quote(name), quote(password)))
        assert r.status == 200, r.body
        return r.json()["data"]["token"]
