"""The server's start-up, login, token guard and HTTP frame, against the real binary."""
import http.server
import json
import os
import socket
import threading
import time
import unittest

from harness import APP_SECRET, JWT_SECRET, Server, free_port, mint_token, wait_for


class ApiFrame(unittest.TestCase):
    """One running server shared by the tests that only read."""

    @classmethod
    def setUpClass(cls):
        cls.server = Server()
        cls.server.add_user("admin", "123456", "1,2,3", "0101")
        cls.server.add_user("收银员", "密码12", "9", "0101")
        cls.server.start(env={"SPA_FAULT_ROUTE": "1"})
        cls.token = cls.server.login()

    @classmethod
    def tearDownClass(cls):
        cls.server.cleanup()

    def test_login_answers_token_permissions_and_rebate(self):
        r = self.server.get("/auth?username=admin&password=123456")
        self.assertEqual(r.status, 200)
        body = r.json()
        self.assertEqual(list(body), ["code", "data", "msg"])
        self.assertEqual(body["code"], 200)
        self.assertEqual(body["msg"], "ok")
        self.assertEqual(list(body["data"]), ["token", "popedomValue", "maxRebate"])
        self.assertEqual(body["data"]["popedomValue"], "1,2,3")
        self.assertEqual(body["data"]["maxRebate"], 1)

    def test_login_with_chinese_name_and_password(self):
        r = self.server.get("/auth?username=%E6%94%B6%E9%93%B6%E5%91%98&password=%E5%AF%86%E7%A0%8112")
        self.assertEqual(r.status, 200, r.body)
        self.assertEqual(r.json()["data"]["popedomValue"], "9")

    def test_login_failures(self):
        cases = [
            ("/auth?username=admin&password=wrong", {"code": 401, "data": {}, "msg": "Token鉴权失败"}),
            ("/auth?username=nobody&password=123456", {"code": 401, "data": {}, "msg": "Token鉴权失败"}),
            ("/auth?username=admin", {"code": 401, "data": None, "msg": "请求参数错误"}),
            ("/auth?password=123456", {"code": 401, "data": None, "msg": "请求参数错误"}),
            ("/auth?username=" + "a" * 51 + "&password=1", {"code": 401, "data": None, "msg": "请求参数错误"}),
        ]
        for path, want in cases:
            with self.subTest(path=path):
                r = self.server.get(path)
                self.assertEqual(r.status, 401)
                self.assertEqual(r.json(), want)

    def test_access_log_leaves_out_the_query(self):
        self.server.get("/auth?username=admin&password=topsecret")
        wait_for(lambda: "/auth" in self.server.out(), what="access log line")
        self.assertNotIn("topsecret", self.server.out())
        self.assertNotIn("topsecret", self.server.err())
        for name in self.server.log_files():
            with open(os.path.join(self.server.dir, "logs", name), encoding="utf-8") as f:
                self.assertNotIn("topsecret", f.read())

    def test_token_guard(self):
        cases = [
            ({}, {"code": 400, "data": None, "msg": "请求参数错误"}),
            ({"Authorization": ""}, {"code": 400, "data": None, "msg": "请求参数错误"}),
            ({"Authorization": mint_token(secret="another secret")}, {"code": 20001, "data": None, "msg": "Token鉴权失败"}),
            ({"Authorization": "Bearer " + self.token}, {"code": 20001, "data": None, "msg": "Token鉴权失败"}),
            ({"Authorization": "not.a.token"}, {"code": 20001, "data": None, "msg": "Token鉴权失败"}),
            ({"Authorization": mint_token(exp=int(time.time()) - 1)}, {"code": 20002, "data": None, "msg": "Token已超时"}),
        ]
        for headers, want in cases:
            with self.subTest(headers=list(headers)):
                r = self.server.get("/api/v1/auth-all", headers=headers)
                self.assertEqual(r.status, 401)
                self.assertEqual(r.json(), want)

    def test_valid_tokens_pass(self):
        for token in (self.token, mint_token()):
            r = self.server.get("/api/v1/auth-all", token=token)
            self.assertEqual(r.status, 200)
            users = r.json()["data"]
            admin = next(u for u in users if u["userName"] == "admin")
            self.assertEqual(list(admin), ["userName", "password", "popedomValue", "usefulState", "maxRebate",
                                           "roleName", "shopId"])
            self.assertEqual(admin["shopId"], "0101")
            self.assertRegex(admin["password"], "^[0-9A-F]+$")  # stored enciphered, answered as stored

    def test_options_answers_everywhere(self):
        for path in ("/api/v1/auth-all", "/nowhere", "/auth"):
            with self.subTest(path=path):
                plain = self.server.request("OPTIONS", path)
                self.assertEqual(plain.status, 200)
                self.assertEqual(plain.body, b'"Options Request!"')
                self.assertIsNone(plain.header("Access-Control-Allow-Origin"))
                cors = self.server.request("OPTIONS", path, headers={"Origin": "http://desk"})
                self.assertEqual(cors.status, 200)
                self.assertEqual(cors.header("Access-Control-Allow-Origin"), "*")
                self.assertEqual(cors.header("Access-Control-Allow-Credentials"), "false")
                self.assertEqual(cors.header("Access-Control-Max-Age"), "172800")

    def test_unknown_path_is_404_with_cors_headers(self):
        r = self.server.get("/api/v9/nothing", headers={"Origin": "x"})
        self.assertEqual(r.status, 404)
        self.assertEqual(r.header("Access-Control-Allow-Origin"), "*")
        self.assertEqual(self.server.get("/api/z8/not-built-yet").status, 404)

    def test_fault_is_500_and_serving_goes_on(self):
        r = self.server.get("/debug/fault")
        self.assertEqual(r.status, 500)
        self.assertEqual(r.body, b"")
        self.assertEqual(self.server.get("/api/v1/auth-all", token=self.token).status, 200)
        wait_for(lambda: "deliberate fault" in self.server.err(), what="the fault on standard error")

    def test_logs_page(self):
        r = self.server.get("/logs")
        self.assertEqual(r.status, 200)
        self.assertTrue(r.header("Content-Type").startswith("text/plain"))
        text = r.text()
        self.assertTrue(text.startswith("Hello 凯沃服务器 版本0.1.6 \n"))
        self.assertIn("==========客户端版本号：0.1.6", text)
        self.assertIn("HTTP服务已启动 端口::%d" % self.server.http_port, text)

    def test_log_line_shape(self):
        name = self.server.log_files()[0]
        self.assertRegex(name, r"^log\d{8}\.log$")
        with open(os.path.join(self.server.dir, "logs", name), encoding="utf-8") as f:
            first = f.readline().rstrip("\n").split("\t")
        self.assertRegex(first[0], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\+0800$")
        self.assertEqual(first[1], "info")
        self.assertRegex(first[2], r"^[\w/]+\.cpp:\d+$")
        self.assertEqual(first[3], "==========客户端版本号：0.1.6")


class StartUp(unittest.TestCase):
    def setUp(self):
        self.servers = []

    def tearDown(self):
        for s in self.servers:
            s.cleanup()

    def new(self, **kw):
        s = Server(**kw)
        self.servers.append(s)
        return s

    def test_second_instance_exits_and_first_keeps_serving(self):
        first = self.new()
        first.add_user()
        first.start()
        second = self.new()
        second.write("System.ini", "[DataBase]\nDriver=sqlite\nFile=%s\n[MQTT]\nServerPort=%d\n[HTTP]\nPort=%d\n"
                     % (second.db_path, free_port(), first.http_port))
        self.assertEqual(second.run_to_exit(), 1)
        self.assertIn("程序已经在本机运行，请勿重复运行！", second.out())
        self.assertIn("bind: Address already in use", second.out())  # the reason, not "Success"
        self.assertEqual(first.get("/auth?username=admin&password=123456").status, 200)

    def test_missing_system_ini(self):
        s = self.new(system_ini=False)
        self.assertEqual(s.run_to_exit(), 1)
        self.assertIn("打开system.ini出错:", s.out())

    def test_unusable_settings_stop_the_start(self):
        cases = [
            ("[DataBase]\nFile=nodatabase\n", "has no database name"),
            ("[DataBase]\nFile=db01,abc:Shop\n", "port that is not a number"),
            # A line that is neither a section nor key=value names the file, the line and the key before it.
            ("[DataBase]\nDriver=sqlite\nFile={db}\nsqlite\n",
             "./System.ini line 4 (in [DataBase], after key File): neither a [section] nor a key=value line"),
            ("[DataBase\nFile={db}\n", "./System.ini line 1: a section without \"]\""),
        ]
        for ini, why in cases:
            with self.subTest(why=why):
                s = self.new(system_ini=ini)
                self.assertEqual(s.run_to_exit(), 1)
                self.assertIn("打开system.ini出错:", s.out())
                self.assertIn(why, s.out())

    def test_deploy_ini_lines_of_any_length(self):
        # A signed address far past 200 characters is read whole; a value wrapped onto a second
        # line stops the start at that line, without repeating it (it may be part of a secret).
        signed = "https://cloud.example.com/ver?" + "&".join("k%d=%s" % (i, "v" * 40) for i in range(8))
        ok = self.new(deploy_ini="[App]\nJwtSecret={jwt}\nAppSecret={app}\n[Cloud]\nShortUrlBase=%s\n" % signed)
        ok.add_user()
        ok.start()
        self.assertEqual(ok.get("/auth?username=admin&password=123456").status, 200)
        token = "eyJhbGciOiJIUzI1NiJ9." + "eyJ0ZW5hbnQiOiJUMDAxIn0" * 19 + ".c2lnbmF0dXJl"
        wrapped = self.new(deploy_ini="[App]\nJwtSecret={jwt}\nAppSecret={app}\n[Cloud]\nVersionToken=%s\n%s\n"
                                      % (token[:200], token[200:]))
        self.assertEqual(wrapped.run_to_exit(), 1)
        self.assertIn("打开Deploy.ini出错:./Deploy.ini line 6 (in [Cloud], after key VersionToken): neither a [section] "
                      "nor a key=value line", wrapped.out())
        self.assertNotIn(token[200:], wrapped.out())

    def test_missing_secrets_stop_the_start(self):
        for deploy in (False, "[App]\nJwtSecret=only-this\n"):
            s = self.new(deploy_ini=deploy)
            self.assertEqual(s.run_to_exit(), 1)
            self.assertIn("AppSecret", s.out())

    def test_unknown_flag_prints_usage_and_exits_2(self):
        s = self.new()
        self.assertEqual(s.run_to_exit("-nosuchflag"), 2)
        self.assertIn("flag provided but not defined: -nosuchflag", s.err())
        self.assertIn("Keepalive (sec)", s.err())

    def test_database_that_cannot_be_opened(self):
        s = self.new(system_ini="[DataBase]\nDriver=sqlite\nFile=/nonexistent/dir/shop.db\n")
        self.assertEqual(s.run_to_exit(), 1)
        self.assertIn("打开数据源数据库错误, the error is ", s.out())
        self.assertIn("连接不到本地数据库服务器: ", s.out())

    def test_sql_server_unreachable_keeps_the_password_out_of_the_log(self):
        s = self.new(system_ini="[DataBase]\nFile=127.0.0.1,%d:Shop\nUserName=shopuser\nPassword=pw-Do-Not-Log\n"
                     % free_port())
        self.assertEqual(s.run_to_exit(timeout=60), 1)
        self.assertIn("连接不到本地数据库服务器: ", s.out())
        self.assertNotIn("pw-Do-Not-Log", s.out() + s.err())

    def test_sql_server_path_opens_through_the_named_odbc_driver(self):
        # The SQL Server path end to end as far as a machine without SQL Server allows: the
        # connection string goes through the ODBC driver manager (unixODBC; Wine's odbc32 under
        # Wine) to the driver named in OdbcDriver, here the SQLite ODBC driver, and the start's
        # "SELECT 1" runs on it. (That driver reads the braces around the database name as part
        # of the file name, so the file is named relative to the working folder.)
        for driver, status in (("SQLite3", None), ("NoSuchOdbcDriver", 1)):
            with self.subTest(driver=driver):
                s = self.new(system_ini="[DataBase]\nDriver=mssql\nOdbcDriver=%s\nFile=127.0.0.1:odbc.db\n"
                             "[MQTT]\nServerPort={mqtt}\n[HTTP]\nPort={http}\n" % driver)
                if status is None:
                    s.start()
                    self.assertEqual(s.get("/openapi.json").status, 200)
                    self.assertNotIn("连接不到本地数据库服务器", s.out())
                else:
                    self.assertEqual(s.run_to_exit(timeout=60), status)
                    self.assertIn("连接不到本地数据库服务器: ", s.out())

    def test_debug_mode_writes_no_log_file(self):
        s = self.new()
        s.start("-debug")
        self.assertIn("客户端版本号", s.out())
        s.stop()
        self.assertEqual(s.log_files(), [])

    def test_empty_database_file_gets_the_schema(self):
        s = self.new()
        open(s.db_path, "wb").close()
        s.add_user()
        s.start()
        tables = {r[0] for r in s.sql("SELECT name FROM sqlite_master WHERE type='table'")}
        self.assertTrue({"T_USER", "T_SYSTEM"} <= tables)


class ReportSink(http.server.BaseHTTPRequestHandler):
    received = []

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        ReportSink.received.append((self.path, dict(self.headers), json.loads(body)))
        self.send_response(200)
        self.end_headers()
        self.wfile.write(b"{}")

    def log_message(self, *args):
        pass


class ErrorReports(unittest.TestCase):
    def test_failed_service_call_is_logged_and_reported(self):
        sink = http.server.HTTPServer(("127.0.0.1", 0), ReportSink)
        threading.Thread(target=sink.serve_forever, daemon=True).start()
        dsn = "http://publickey@127.0.0.1:%d/42" % sink.server_address[1]
        s = Server(deploy_ini="[App]\nJwtSecret={jwt}\nAppSecret={app}\nErrorReportDsn=" + dsn + "\n")
        try:
            s.add_user()
            s.start()
            token = s.login()
            s.sql("DROP TABLE T_USER")
            r = s.get("/api/v1/auth-all", token=token)
            self.assertEqual(r.status, 500)
            body = r.json()
            self.assertEqual(body["code"], 500)
            self.assertEqual(body["msg"], "fail")
            self.assertIn("T_USER", body["data"])
            wait_for(lambda: ReportSink.received, what="the error report")
            path, headers, event = ReportSink.received[0]
            self.assertEqual(path, "/api/42/store/")
            self.assertIn("sentry_key=publickey", headers["X-Sentry-Auth"])
            self.assertEqual(event["tags"], {"ServiceName": "authService.GetAll", "TenantID": "", "ShopCode": "",
                                             "Version": "0.1.6"})
            self.assertIn("T_USER", event["message"])
            wait_for(lambda: "authService.GetAll" in s.out() and '"错误"' in s.out(), what="the error log line")
        finally:
            s.cleanup()
            sink.shutdown()
            sink.server_close()


if __name__ == "__main__":
    unittest.main()
