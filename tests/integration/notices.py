"""A terminal's view of the broker for the tests: a paho client that records what arrives on
one topic filter, with the waits the tests share, and a one-off publisher."""
import queue
import threading
import time

import paho.mqtt.client as mqtt


class Subscriber:
    """Records (topic, payload) of every message on the filter, from the SUBACK on."""

    def __init__(self, port, topic="/vop/workerstate", transport="tcp", qos=1):
        self.msgs = queue.Queue()
        self.subscribed = threading.Event()
        self.c = mqtt.Client(client_id="", clean_session=True, protocol=mqtt.MQTTv311, transport=transport)
        if transport == "websockets":
            self.c.ws_set_options(path="/mqtt", headers={"Origin": "http://desk"})
        self.c.on_connect = lambda c, u, f, rc: c.subscribe(topic, qos)
        self.c.on_subscribe = lambda c, u, mid, granted: self.subscribed.set()
        self.c.on_message = lambda c, u, m: self.msgs.put((m.topic, m.payload))
        self.c.connect("127.0.0.1", port, 30)
        self.c.loop_start()
        if not self.subscribed.wait(15):
            raise AssertionError("no SUBACK")

    def payload(self, timeout=30):
        """The next message's payload; queue.Empty when none came in time."""
        return self.msgs.get(timeout=timeout)[1]

    def expect_refresh(self, timeout=30):
        topic, payload = self.msgs.get(timeout=timeout)
        assert (topic, payload) == ("/vop/workerstate", b"refresh"), (topic, payload)

    def drain(self):
        """Forgets what has arrived so far."""
        while not self.msgs.empty():
            self.msgs.get_nowait()

    def drain_quiet(self, quiet=0.5):
        """Forgets what arrives until nothing came for `quiet` seconds."""
        while True:
            try:
                self.msgs.get(timeout=quiet)
            except queue.Empty:
                return

    def wait_topics(self, topics, timeout=30):
        """Waits until a message arrived on each topic; returns the topics seen."""
        seen, deadline = set(), time.monotonic() + timeout
        while not topics <= seen and time.monotonic() < deadline:
            try:
                seen.add(self.msgs.get(timeout=0.5)[0])
            except queue.Empty:
                pass
        return seen

    def no_notice(self, seconds=3):
        """True when nothing arrives for `seconds`."""
        try:
            self.msgs.get(timeout=seconds)
            return False
        except queue.Empty:
            return True

    def close(self):
        self.c.loop_stop()
        self.c.disconnect()


def publish(port, topic, payload):
    c = mqtt.Client(client_id="", clean_session=True, protocol=mqtt.MQTTv311)
    c.connect("127.0.0.1", port, 30)
    c.loop_start()
    c.publish(topic, payload, qos=1).wait_for_publish()
    c.loop_stop()
    c.disconnect()
