"""A fake of the chain's cloud services over HTTPS on 127.0.0.1, for tests.

It records every request (method, path with query, headers, body) and answers each one from
the test's script: a list of answers per method and path (status, body, content type, delay).
A path can have several answers; they are used in order and the last one repeats.

The certificate authority and the server certificate are made at start with the openssl
command in the fake's directory; clients trust <dir>/ca.pem (the server's Deploy.ini
[Cloud] CaFile, or VopRemoteService::ca_file in unit tests).

Services live in SERVICES, a route table keyed by path prefix. A request under a known prefix
with no scripted answer gets 500 {"message": "fake cloud: no answer for METHOD PATH"}; a path
under no prefix gets 404. To fake another service (payment gateway, link shortener), add its
prefixes there.

Used two ways:
  - in Python tests: `with FakeCloud() as cloud: cloud.script("GET", "/x", body={...})`;
    the answers and the record live in this process.
  - as a program (C++ tests): `python3 fake_cloud.py --dir D` prints "PORT <n>" once it
    listens and ends when its standard input closes. Tests script it over the same HTTPS
    port: POST /__fake__/script with {"method", "path", "answers": [answer...]},
    POST /__fake__/reset, GET /__fake__/requests (the record as a JSON list). Control
    requests are not recorded.

An answer is {"status": 200, "json": value} or {"status": 502, "text": "<html>..",
"type": "text/html"}, plus "delay" (seconds before answering; a delay past the client's
time-out shows its time-out). Status 204 answers without a body; {"drop": true} closes the
connection after reading the request, without any answer (a lost answer).

In Python tests a path can instead be handled by a function (`FakeCloud.handle`), which gets
the recorded request and returns an answer (or None: the connection is closed unanswered).
`FakeGateway` uses that to be a payment gateway with state: it charges, answers queries about
and refunds orders by their number, and can hold a request (and tell the test it arrived) so
that a test can stop the server at a chosen moment.
"""
import argparse
import http.server
import json
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

from harness import CLOUD_HOST

# Route table: service name -> the path prefixes it answers. A base address with a path
# (https://host/member/) is handled by scripting the full path.
SERVICES = {
    "membership": ["/v2/client/", "/mercury/money-log/", "/ticket/", "/hang-up", "/check-out/update",
                   "/consume", "/v2/supplement/"],
    "payment gateway": ["/api/spay/v1/", "/api/terminal/", "/api/ticket/"],
    "link shortener": ["/short-url/"],
}

CONTROL = "/__fake__/"


def make_certs(d):
    def run(*args):
        subprocess.run(["openssl", *args], cwd=d, check=True, capture_output=True, timeout=60)

    # RSA, not ECDSA: Wine's certificate chain check rejects an ECDSA signature whose r or s has
    # a leading zero byte (about one certificate in a hundred), which the Windows build under
    # Wine then reports as "CertGetCertificateChain error mask: 0x00000008".
    key = ["-newkey", "rsa:2048", "-nodes"]
    run("req", "-x509", *key, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=spa fake cloud ca",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", "-new", *key, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(d, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


def answer(status=200, json_body=None, text=None, content_type=None, delay=0.0):
    """One scripted answer; json_body is any JSON value, text a raw body."""
    a = {"status": status, "delay": delay}
    if text is not None:
        a["text"] = text
        a["type"] = content_type or "text/plain; charset=utf-8"
    else:
        a["json"] = json_body
        a["type"] = content_type or "application/json;charset=UTF-8"
    return a


# The error shapes the cloud answers with.
def error_message(message, status=500):
    return answer(status, {"timestamp": "2020-01-01T00:00:00.000+0000", "status": status,
                           "error": "Internal Server Error", "message": message, "path": "/"})


def dropped():
    """No answer at all: the connection closes once the request is read."""
    return {"drop": True}


def error_string(message, status=400):
    return answer(status, message)


def html_502():
    return answer(502, text="<html><body><h1>502 Bad Gateway</h1></body></html>", content_type="text/html")


def unauthorized():
    return answer(401, {"message": "token 已失效"})


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.scripts = {}   # (METHOD, path) -> [answer, ...]
        self.used = {}      # (METHOD, path) -> answers used so far
        self.requests = []  # every recorded request, in arrival order
        self.handlers = {}  # (METHOD, path without query) -> function(request) -> answer or None

    def reset(self):
        with self.lock:
            self.scripts.clear()
            self.used.clear()
            self.requests.clear()
            self.handlers.clear()

    def handler(self, method, path):
        with self.lock:
            return self.handlers.get((method, path.split("?", 1)[0]))

    def script(self, method, path, answers):
        with self.lock:
            self.scripts[(method.upper(), path)] = list(answers)
            self.used[(method.upper(), path)] = 0

    def next_answer(self, method, path):
        key = (method, path)
        with self.lock:
            answers = self.scripts.get(key)
            if answers is None:
                plain = path.split("?", 1)[0]
                key = (method, plain)
                answers = self.scripts.get(key)
            if not answers:
                return None
            i = min(self.used[key], len(answers) - 1)
            self.used[key] += 1
            return answers[i]


def known_path(path):
    # Prefixes may follow a base path of the service (https://host/member/v2/client/...).
    plain = path.split("?", 1)[0]
    return any(p in plain for ps in SERVICES.values() for p in ps)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = None  # set per server

    def log_message(self, *args):
        pass

    def _body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def _send(self, status, body, ctype):
        self.send_response(status)
        if status == 204:
            self.end_headers()
            return
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _control(self, body):
        st = self.state
        op = urllib.parse.urlsplit(self.path).path[len(CONTROL):]
        if op == "script":
            order = json.loads(body)
            st.script(order["method"], order["path"], order["answers"])
            self._send(200, b"{}", "application/json")
        elif op == "reset":
            st.reset()
            self._send(200, b"{}", "application/json")
        elif op == "requests":
            with st.lock:
                data = json.dumps(st.requests, ensure_ascii=False).encode()
            self._send(200, data, "application/json")
        else:
            self._send(404, b"unknown control", "text/plain")

    def _handle(self):
        body = self._body()
        if self.path.startswith(CONTROL):
            self._control(body)
            return
        st = self.state
        record = {"method": self.command, "path": self.path, "headers": {k: v for k, v in self.headers.items()},
                  "body": body.decode("utf-8", "replace")}
        with st.lock:
            st.requests.append(record)
        handler = st.handler(self.command, self.path)
        if handler is not None:
            a = handler(record)
            if a is None:
                a = dropped()
        else:
            a = st.next_answer(self.command, self.path)
        if a is not None and a.get("drop"):
            self.close_connection = True
            return
        if a is None:
            if known_path(self.path):
                msg = "fake cloud: no answer for %s %s" % (self.command, self.path)
                self._send(500, json.dumps({"message": msg}, ensure_ascii=False).encode(), "application/json")
            else:
                self._send(404, b"not found", "text/plain")
            return
        if a.get("delay"):
            time.sleep(float(a["delay"]))
        if "text" in a:
            data = a["text"].encode()
        else:
            data = json.dumps(a.get("json"), ensure_ascii=False).encode()
        try:
            self._send(int(a.get("status", 200)), data, a.get("type", "application/json"))
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass  # the client gave up (time-out tests)

    do_GET = _handle
    do_POST = _handle
    do_PUT = _handle
    do_DELETE = _handle


def serve(directory, port=0):
    """Makes the certificates in directory and starts serving; returns (server, state)."""
    make_certs(directory)
    state = State()
    handler = type("BoundHandler", (Handler,), {"state": state})
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    server.daemon_threads = True
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(directory, "server.pem"), os.path.join(directory, "server.key"))
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    return server, state


class FakeCloud:
    """In-process fake for Python tests."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="spa-fake-cloud-")
        self.server, self.state = serve(self.dir)
        self.port = self.server.server_address[1]
        self.base = "https://%s:%d" % (CLOUD_HOST, self.port)
        self.ca_file = os.path.join(self.dir, "ca.pem")
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def script(self, method, path, *answers, **one):
        """script("GET", "/v2/client/v/7", answer(200, {...})) or script(..., status=.., json_body=..)."""
        self.state.script(method, path, list(answers) if answers else [answer(**one)])

    def handle(self, method, path, fn):
        """Answers METHOD path with fn(request) (an answer, or None for no answer at all)."""
        with self.state.lock:
            self.state.handlers[(method.upper(), path)] = fn

    def requests(self, path=None):
        with self.state.lock:
            rs = list(self.state.requests)
        return [r for r in rs if path is None or r["path"] == path]

    def reset(self):
        self.state.reset()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class FakeGateway:
    """A payment gateway with state on a FakeCloud (scan-pay, query, refund under /api/spay/v1/).

    orders: order number -> {"fen": amount, "status": "IN_PROG" | "CREATED" | "PAID" | "REFUNDED",
    "charges": scan-pays taken, "refunds": refunds made, "polls": IN_PROG answers still to give}.
    charge_mode: "paid" (paid at once), "in_progress" (IN_PROGRESS, then PAID after
    in_progress_polls queries), "created" (IN_PROGRESS, then "CREATED" until pay_now) or
    "refuse" (FAIL 余额不足, nothing charged).
    hold: None, or one of
      "charge-unreceived"  the scan-pay is held and then dropped unanswered, never charged (as if
                           it had not reached the gateway);
      "charge-answer"      the order is charged, then its answer is held;
      "refund-answer"      the refund is made, then its answer is held.
    `held` is set when a held request has arrived; `release` lets it go on."""

    def __init__(self, cloud):
        self.lock = threading.Lock()
        self.orders = {}
        self.charge_mode = "paid"
        self.in_progress_polls = 0
        self.hold = None
        self.held = threading.Event()
        self.release = threading.Event()
        cloud.handle("POST", "/api/spay/v1/scanpay", self._scanpay)
        cloud.handle("POST", "/api/spay/v1/query", self._query)
        cloud.handle("POST", "/api/spay/v1/refund", self._refund)

    @staticmethod
    def _answer(code, data=None, des=""):
        return answer(200, {"result_code": "200", "error_code": "", "error_code_des": "",
                            "body": {"result_code": code, "error_code": "", "error_code_des": des, "data": data or {}}})

    def _wait(self):
        self.held.set()
        self.release.wait(120)

    def _scanpay(self, request):
        req = json.loads(request["body"])
        sn = req["client_order_sn"]
        if self.hold == "charge-unreceived":
            self._wait()
            return None
        with self.lock:
            if self.charge_mode == "refuse":
                return self._answer("FAIL", des="余额不足")
            o = self.orders.setdefault(sn, {"fen": int(req["total_free"]), "status": None, "charges": 0,
                                            "refunds": 0, "polls": 0})
            o["charges"] += 1
            if self.charge_mode == "in_progress":
                o["status"], o["polls"] = "IN_PROG", self.in_progress_polls
            elif self.charge_mode == "created":
                o["status"] = "CREATED"
            else:
                o["status"] = "PAID"
            status = o["status"]
        if self.hold == "charge-answer":
            self._wait()
        if status in ("IN_PROG", "CREATED"):
            return self._answer("IN_PROGRESS", {"status": "IN_PROG", "client_order_sn": sn})
        return self._answer("SUCCESS", {"status": "SUCCESS", "order_status": "PAID", "client_order_sn": sn})

    def _query(self, request):
        sn = json.loads(request["body"])["client_order_sn"]
        with self.lock:
            o = self.orders.get(sn)
            if o is None:
                return self._answer("FAIL", des="交易不存在")
            if o["status"] == "IN_PROG":
                if o["polls"] > 0:
                    o["polls"] -= 1
                    return self._answer("SUCCESS", {"status": "IN_PROG", "order_status": "", "client_order_sn": sn})
                o["status"] = "PAID"
            return self._answer("SUCCESS", {"status": "SUCCESS", "order_status": o["status"], "client_order_sn": sn})

    def _refund(self, request):
        req = json.loads(request["body"])
        sn = req["client_order_sn"]
        with self.lock:
            o = self.orders.get(sn)
            if o is None:
                return self._answer("FAIL", des="交易不存在")
            if o["status"] == "PAID":
                if int(req["refund_free"]) != o["fen"]:
                    return self._answer("FAIL", des="退款金额不符")
                o["status"] = "REFUNDED"
                o["refunds"] += 1
            elif o["status"] != "REFUNDED":
                return self._answer("FAIL", des="订单处理中")
        if self.hold == "refund-answer":
            self._wait()
        return self._answer("SUCCESS", {"status": "SUCCESS", "order_status": "REFUNDED", "client_order_sn": sn})

    def pay_now(self, sn=None):
        """An order still in progress (the only one when sn is None) is paid by the customer now."""
        with self.lock:
            if sn is None:
                (sn,) = self.orders.keys()
            self.orders[sn]["status"], self.orders[sn]["polls"] = "PAID", 0

    def snapshot(self):
        with self.lock:
            return {sn: dict(o) for sn, o in self.orders.items()}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--port", type=int, default=0)
    a = p.parse_args()
    server, _ = serve(a.dir, a.port)
    print("PORT %d" % server.server_address[1], flush=True)
    # Ends with its parent: the test closes our standard input when it is done.
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
