"""The broker inside the real server: start-up line, notices over TCP and the WebSocket
bridge, a taken port, and the exit on a signal."""
import os
import signal
import socket
import unittest

from notices import Subscriber, publish  # noqa: F401 (imported by other tests)
from harness import UNDER_WINE, Server, accepts, free_port, wait_for




class BrokerInServer(unittest.TestCase):
    def setUp(self):
        self.servers = []

    def tearDown(self):
        for s in self.servers:
            s.cleanup()

    def new(self):
        s = Server()
        self.servers.append(s)
        return s

    def test_start_line_and_notices_over_tcp_and_websocket(self):
        s = self.new()
        ws_port = free_port()
        s.start("-wsaddr=127.0.0.1:%d" % ws_port)
        self.assertIn("准备开启MQTT服务:%d" % s.mqtt_port, s.err())
        wait_for(lambda: self._accepts(ws_port), what="the WebSocket bridge")
        tcp = Subscriber(s.mqtt_port, "/vop/#")
        ws = Subscriber(ws_port, "/vop/workerstate", transport="websockets")
        try:
            publish(s.mqtt_port, "/vop/workerstate", b"refresh")
            self.assertEqual(tcp.msgs.get(timeout=15), ("/vop/workerstate", b"refresh"))
            self.assertEqual(ws.msgs.get(timeout=15), ("/vop/workerstate", b"refresh"))
        finally:
            tcp.close()
            ws.close()

    def test_taken_mqtt_port_leaves_the_api_serving(self):
        with socket.socket() as blocker:
            blocker.bind(("0.0.0.0", 0))
            blocker.listen()
            s = Server(system_ini="[DataBase]\nDriver=sqlite\nFile={db}\n[MQTT]\nServerPort=%d\n[HTTP]\nPort={http}\n"
                       % blocker.getsockname()[1])
            self.servers.append(s)
            s.add_user()
            s.start()
            self.assertEqual(s.get("/auth?username=admin&password=123456").status, 200)
            self.assertIsNone(s.proc.poll())

    def test_signals_end_the_process_with_status_0(self):
        for sig, name in ((signal.SIGINT, "interrupt"), (signal.SIGTERM, "terminated")):
            with self.subTest(signal=name):
                if UNDER_WINE and sig == signal.SIGTERM:
                    # Windows has no SIGTERM: Wine ends the process at once. Its own stops (the
                    # console, the service manager) are in windows_test.py.
                    continue
                s = self.new()
                s.start()
                s.proc.send_signal(sig)
                self.assertEqual(s.wait_exit(), 0)
                self.assertIn("Existing due to trapped signal; " + name, s.out())

    def test_processor_profile_is_written_and_stopped_on_the_signal(self):
        s = self.new()
        profile = os.path.join(s.dir, "cpu.prof")
        s.start("-cpuprofile=" + profile)
        s.proc.send_signal(signal.SIGINT)
        self.assertEqual(s.wait_exit(), 0)
        self.assertIn("Stopping profile", s.out())
        self.assertTrue(os.path.exists(profile))

    def test_profile_file_that_cannot_be_created_stops_the_start(self):
        s = self.new()
        self.assertEqual(s.run_to_exit("-cpuprofile=/nonexistent/dir/cpu.prof"), 1)

    @staticmethod
    def _accepts(port):
        return accepts(port)


if __name__ == "__main__":
    unittest.main()
