"""What only the Windows build does, run under Wine: a shop folder and picture folder with
Chinese names, the console's stop, the replacement of the running .exe by a newer one, and the
Windows service's install, stop and removal.

Each test runs its own copy of spa-server.exe in a folder of its own, since the picture folder
and the replaced file sit beside the executable.
"""
import hashlib
import os
import shutil
import signal
import subprocess
import unittest

from harness import CLOUD_HOST, SERVER_CMD, UNDER_WINE, Server, accepts, wait_for
from update_check_test import KIND, VERSION_TOKEN, CloudDouble


@unittest.skipUnless(UNDER_WINE, "the Windows build's own behaviour, run with SPA_SERVER_CMD='wine .../spa-server.exe'")
class WindowsServer(unittest.TestCase):
    def setUp(self):
        self.cloud = None
        self.server = Server(prefix="spa-店铺 一号-", deploy_ini=self.deploy_ini())
        self.exe = os.path.join(self.server.dir, "spa-server.exe")
        shutil.copyfile(SERVER_CMD[-1], self.exe)
        self.command = [*SERVER_CMD[:-1], self.exe]

    def deploy_ini(self):
        return None

    def tearDown(self):
        self.server.cleanup()
        if self.cloud:
            self.cloud.close()

    def log_text(self):
        logs = os.path.join(self.server.dir, "logs")
        text = ""
        for name in self.server.log_files():
            with open(os.path.join(logs, name), encoding="utf-8", errors="replace") as f:
                text += f.read()
        return text


class ChineseFolders(WindowsServer):
    def test_pictures_logs_and_console_in_a_chinese_folder(self):
        pictures = os.path.join(self.server.dir, "图片", "大广告图")
        os.makedirs(pictures)
        with open(os.path.join(pictures, "泡脚.png"), "wb") as f:
            f.write(b"\x89PNG picture")
        self.server.start(command=self.command)

        r = self.server.get("/all_expansion_images")
        self.assertEqual(r.status, 200, r.body)
        images = r.json()["data"]
        self.assertEqual([(i["name"], i["category"]) for i in images], [("泡脚.png", "big")], r.text())

        # The log file and the console both carry the Chinese texts in UTF-8.
        wait_for(lambda: "HTTP服务已启动" in self.log_text(), what="the start-up line in the log file")
        self.assertIn("[HTTP-debug]", self.server.out())
        self.assertIn("准备开启MQTT服务", self.server.err())

    def test_ctrl_c_stops_cleanly(self):
        self.server.start(command=self.command)
        self.server.proc.send_signal(signal.SIGINT)
        self.assertEqual(self.server.wait_exit(30), 0)
        self.assertIn("Existing due to trapped signal; interrupt", self.log_text())


class SelfReplacement(WindowsServer):
    def deploy_ini(self):
        self.cloud = CloudDouble()
        return ("[App]\nJwtSecret={jwt}\nAppSecret={app}\n[Cloud]\nVersionUrl=https://%s:%d/\n"
                "VersionToken=%s\nCaFile=%s\n") % (CLOUD_HOST, self.cloud.port, VERSION_TOKEN, self.cloud.ca)

    def test_the_running_exe_is_moved_aside_and_the_new_one_put_in_its_place(self):
        # The "new version" is another copy of the same program with a marker appended, so the
        # test can tell the files apart; it downloads over HTTPS checked by Windows' TLS
        # against the CaFile.
        with open(SERVER_CMD[-1], "rb") as f:
            new_bytes = f.read() + b"\0new build"
        with open(os.path.join(self.cloud.dir, "spa-server-9.9.9.exe"), "wb") as f:
            f.write(new_bytes)
        self.cloud.offer([{"uid": "1", "clientUID": "", "kind": KIND, "updateVer": "9.9.9",
                           "updateURL": "https://%s:%d/files/spa-server-9.9.9.exe" % (CLOUD_HOST, self.cloud.port),
                           "updateDate": None, "checkSum": hashlib.sha256(new_bytes).hexdigest(),
                           "updateMessage": ""}])
        self.server.start(command=self.command)
        wait_for(lambda: "替换   凯沃服务器 完成" in self.server.out() + self.log_text(), timeout=60,
                 what="the replacement (out: %s)" % self.server.out()[-2000:])

        with open(self.exe, "rb") as f:
            self.assertEqual(f.read(), new_bytes)
        old = [n for n in os.listdir(self.server.dir) if n.startswith("spa-server.exe.old")]
        self.assertEqual(len(old), 1, os.listdir(self.server.dir))
        # The old image keeps running and serving until the next start.
        self.assertEqual(self.server.get("/all_expansion_images").status, 200)


class Service(WindowsServer):
    def setUp(self):
        super().setUp()
        # Wine ends its services once no ordinary program runs in the prefix (Windows keeps them
        # running without anyone logged in): a command prompt waiting on its input stands for
        # the logged-in shop machine while the test runs.
        self.prompt = subprocess.Popen([*SERVER_CMD[:-1], "cmd"], stdin=subprocess.PIPE,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.prompt.wait, 30)
        self.addCleanup(self.prompt.stdin.close)
        self.wine("-service", "uninstall")  # a service an interrupted run left registered

    def wine(self, *args):
        return subprocess.run([*SERVER_CMD[:-1], self.exe, *args], cwd="/", capture_output=True, timeout=120)

    def test_install_start_stop_and_remove(self):
        installed = self.wine("-service", "install")
        self.addCleanup(lambda: self.wine("-service", "uninstall"))
        self.assertEqual(installed.returncode, 0, installed.stderr.decode(errors="replace"))
        self.assertIn(b"installed and started", installed.stdout)
        # Started by the service manager in the system folder, it reads its settings beside the .exe.
        wait_for(lambda: accepts(self.server.http_port), timeout=60, what="the service's HTTP port")
        self.assertEqual(self.server.get("/all_expansion_images").status, 200)

        removed = self.wine("-service", "uninstall")
        self.assertEqual(removed.returncode, 0, removed.stderr.decode(errors="replace"))
        self.assertIn(b"stopped and removed", removed.stdout)
        self.assertFalse(accepts(self.server.http_port))
        self.assertIn("Existing due to trapped signal; service stop", self.log_text())


if __name__ == "__main__":
    unittest.main()
