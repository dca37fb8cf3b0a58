"""A stand-in for the chain's cloud services over HTTPS on 127.0.0.1, for the cloud tests.

Started by a test with a working directory: it makes a throwaway certificate authority and a
server certificate there with the openssl command (plus a second, unrelated authority the
client must not accept), listens on a free loopback port and prints "PORT <n>".

Routes:
  /answer/<status>?body=<text>&type=<content type>   that status with that body
  /echo                                              the request as JSON
  /stall                                             never answers
  /stall-download                                    starts a large body, then stops sending
  /files/<name>                                      the file <dir>/<name>
  .../client-app-version?...                         <dir>/version.json; the request is
                                                     appended to <dir>/version_requests.log
"""
import argparse
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse


def make_certs(d):
    def run(*args):
        subprocess.run(["openssl", *args], cwd=d, check=True, capture_output=True, timeout=60)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    for name in ("ca", "other-ca"):
        run("req", "-x509", *ec, "-keyout", name + ".key", "-out", name + ".pem", "-days", "2",
            "-subj", "/CN=spa throwaway " + name,
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", "-new", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(d, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state_dir = "."

    def log_message(self, *args):
        pass

    def _body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def _send(self, status, body, ctype="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _handle(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        body = self._body()
        if url.path.startswith("/answer/"):
            status = int(url.path.split("/")[2])
            text = query.get("body", [""])[0].encode()
            ctype = query.get("type", ["application/json"])[0]
            if status == 204:
                self.send_response(204)
                self.end_headers()
                return
            self._send(status, text, ctype)
        elif url.path == "/echo":
            echo = {"method": self.command, "path": self.path,
                    "headers": [[k, v] for k, v in self.headers.items()], "body": body.decode("utf-8", "replace")}
            self._send(200, json.dumps(echo, ensure_ascii=False).encode())
        elif url.path == "/stall":
            time.sleep(120)
        elif url.path == "/stall-download":
            self.send_response(200)
            self.send_header("Content-Length", "1000000")
            self.end_headers()
            self.wfile.write(b"x" * 10)
            self.wfile.flush()
            time.sleep(120)
        elif url.path.startswith("/files/"):
            name = os.path.basename(url.path[len("/files/"):])
            try:
                with open(os.path.join(self.state_dir, name), "rb") as f:
                    data = f.read()
            except OSError:
                self._send(404, b"no such file", "text/plain")
                return
            self._send(200, data, "application/octet-stream")
        elif url.path.endswith("/client-app-version"):
            record = {"method": self.command, "path": self.path,
                      "headers": [[k, v] for k, v in self.headers.items()]}
            with open(os.path.join(self.state_dir, "version_requests.log"), "a", encoding="utf-8") as f:
                f.write(json.dumps(record, ensure_ascii=False) + "\n")
            try:
                with open(os.path.join(self.state_dir, "version.json"), "rb") as f:
                    data = f.read()
            except OSError:
                data = b'{"code":0,"msg":"","data":[]}'
            self._send(200, data)
        else:
            self._send(404, b"not found", "text/plain")

    do_GET = _handle
    do_POST = _handle


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--plain", action="store_true", help="serve plain HTTP")
    p.add_argument("--port", type=int, default=0)
    a = p.parse_args()
    Handler.state_dir = a.dir
    server = http.server.ThreadingHTTPServer(("127.0.0.1", a.port), Handler)
    server.daemon_threads = True
    if not a.plain:
        make_certs(a.dir)
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(os.path.join(a.dir, "server.pem"), os.path.join(a.dir, "server.key"))
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    # Ends with its parent: the test closes our standard input when it is done.
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
