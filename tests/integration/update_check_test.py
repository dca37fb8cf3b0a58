"""The version check at start-up, against a stand-in version service over HTTPS on loopback.

The stand-in only ever offers the running version (or nothing), so the server binary under
test is never replaced; replacement itself is tested on copies in the cloud unit tests.
"""
import json
import os
import shutil
import socket
import subprocess
import tempfile
import unittest

from harness import APP_SECRET, CLOUD_HOST, JWT_SECRET, Server, wait_for

DOUBLE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "unit", "cloud", "https_double.py")
KIND = "凯沃服务器"
# The version service's token as deployments get it: a signed JWT of 471 characters, kept whole
# by the Deploy.ini reader (an INI line is not limited in length).
VERSION_TOKEN = "Bearer eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9." + "eyJ0ZW5hbnQiOiJUMDAxIn0" * 17 + ".c2lnbmF0dXJl" + "x" * 30
assert len(VERSION_TOKEN) - len("Bearer ") == 471


class CloudDouble:
    def __init__(self, plain=False, port=0):
        self.dir = tempfile.mkdtemp(prefix="spa-cloud-")
        args = ["/usr/bin/python3", DOUBLE, "--dir", self.dir, "--port", str(port)]
        if plain:
            args.append("--plain")
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = self.proc.stdout.readline().decode()
        assert line.startswith("PORT "), line
        self.port = int(line.split()[1])
        self.ca = os.path.join(self.dir, "ca.pem")

    def offer(self, entries, code=0, msg=""):
        with open(os.path.join(self.dir, "version.json"), "w", encoding="utf-8") as f:
            json.dump({"code": code, "msg": msg, "data": entries}, f, ensure_ascii=False)

    def queries(self):
        try:
            with open(os.path.join(self.dir, "version_requests.log"), encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def close(self):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def same_version_entry():
    return {"uid": "1", "clientUID": "T001", "kind": KIND, "updateVer": "0.1.6", "updateURL": "https://127.0.0.1:1/x",
            "updateDate": None, "checkSum": "", "updateMessage": ""}


class VersionCheckAtStart(unittest.TestCase):
    def setUp(self):
        self.cloud = CloudDouble()
        self.cloud.offer([same_version_entry()])
        deploy = ("[App]\nJwtSecret={jwt}\nAppSecret={app}\n[Cloud]\nVersionUrl=https://%s:%d/\n"
                  "VersionToken=%s\nCaFile=%s\n") % (CLOUD_HOST, self.cloud.port, VERSION_TOKEN, self.cloud.ca)
        self.server = Server(deploy_ini=deploy)

    def tearDown(self):
        self.server.cleanup()
        self.cloud.close()

    def test_checks_once_at_start_with_the_tenant_and_token(self):
        # A first start creates the database; the tenant number is then set as the shop has it.
        self.server.start()
        wait_for(lambda: self.cloud.queries(), what="the first version query")
        self.assertIn("取不到数据库中租户号信息！ 无法完成自动升级", self.server.out())
        self.assertIn("tenantid=&kind=", self.cloud.queries()[0]["path"])
        self.server.stop()
        self.server.sql("INSERT INTO T_SYSTEM (F_ID, F_VALUE) VALUES ('TenantID', 'T001')")
        before = len(self.cloud.queries())
        self.server.start()
        wait_for(lambda: len(self.cloud.queries()) > before, what="the version query of the second start")
        # The first check runs beside the start, so its comparison may come before or after the
        # lines that say the periodic task is set up.
        started = ("版本对比", "----------软件更新任务已开启 耗时:", "| [ added ] taskName [UpdateVersion] duration=[1800] ")
        wait_for(lambda: all(line in self.server.out() for line in started), what="the comparison and task lines")
        q = self.cloud.queries()[-1]
        self.assertEqual(q["path"], "/reg-rest/api/v1/client-app-version?tenantid=T001&kind=%E5%87%AF%E6%B2%83"
                                    "%E6%9C%8D%E5%8A%A1%E5%99%A8")
        self.assertIn(["Authorization", VERSION_TOKEN], q["headers"])
        out = self.server.out()
        self.assertIn("----------软件更新任务已开启 耗时:", out)
        self.assertIn('"服务器版本": "0.1.6", "当前版本": "0.1.6"', out)
        self.assertIn("| [ added ] taskName [UpdateVersion] duration=[1800] ", out)
        self.assertNotIn("开始自动更新", out)
        self.assertNotIn(VERSION_TOKEN[len("Bearer "):][:40], out)

    def test_a_failing_version_service_leaves_the_api_serving(self):
        self.cloud.offer(None, code=1, msg="维护中")
        self.server.start()
        wait_for(lambda: "调用取文件版本rest失败！:维护中" in self.server.out(), what="the failed check line")
        self.assertIn("检测是否有更新文件出错：", self.server.out())
        self.assertEqual(self.server.get("/auth?username=x&password=y").status, 401)


class VersionCheckSettings(unittest.TestCase):
    def test_without_a_version_address_the_check_is_off(self):
        s = Server()
        try:
            s.start()
            wait_for(lambda: "软件更新任务未开启" in s.out(), what="the line saying the check is off")
        finally:
            s.cleanup()

    def test_debug_mode_asks_the_local_machine_every_15_seconds(self):
        try:
            with socket.socket() as probe:
                probe.bind(("127.0.0.1", 8088))
        except OSError:
            self.skipTest("127.0.0.1:8088 is taken on this machine")
        try:
            cloud = CloudDouble(plain=True, port=8088)
        except AssertionError:
            self.skipTest("127.0.0.1:8088 was taken meanwhile")
        s = Server()
        try:
            cloud.offer([same_version_entry()])
            s.start("-debug")
            wait_for(lambda: cloud.queries(), what="the debug-mode query on 127.0.0.1:8088")
            self.assertTrue(cloud.queries()[0]["path"].startswith("/api/v1/client-app-version?tenantid=&kind="))
            wait_for(lambda: "[UpdateVersion] duration=[15]" in s.out(), what="the 15-second schedule line")
        finally:
            s.cleanup()
            cloud.close()


if __name__ == "__main__":
    unittest.main()
