#!/usr/bin/python3
"""Interoperability scenarios against our broker, driven by python3-paho-mqtt.

Usage: mqtt_paho_scenarios.py SCENARIO --port P [--ws] [--tls CA_FILE]
Prints PASS and exits 0, or prints the failure and exits 1. Every wait is bounded.
"""
import argparse
import queue
import sys
import threading
import uuid

import paho.mqtt.client as mqtt

WAIT = 10.0


class Fail(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Fail(what)


class Client:
    def __init__(self, args, client_id="", clean=True, will=None, keepalive=30):
        self.msgs = queue.Queue()
        self.connected = threading.Event()
        self.gone = threading.Event()
        self.subacks = {}
        self.suback_event = threading.Condition()
        self.rc = None
        self.session_present = None
        transport = "websockets" if args.ws or args.tls else "tcp"
        self.c = mqtt.Client(client_id=client_id, clean_session=clean, protocol=mqtt.MQTTv311, transport=transport)
        if transport == "websockets":
            self.c.ws_set_options(path="/mqtt")
        if args.tls:
            self.c.tls_set(ca_certs=args.tls)
        if will:
            self.c.will_set(*will)
        self.c.on_connect = self._on_connect
        self.c.on_message = self._on_message
        self.c.on_subscribe = self._on_subscribe
        self.c.on_disconnect = self._on_disconnect
        self.c.connect(args.host, args.port, keepalive)
        self.c.loop_start()
        check(self.connected.wait(WAIT), "no CONNACK")

    def _on_connect(self, c, userdata, flags, rc):
        self.rc = rc
        self.session_present = bool(flags.get("session present"))
        self.connected.set()

    def _on_message(self, c, userdata, m):
        self.msgs.put((m.topic, m.payload, m.qos, bool(m.retain)))

    def _on_subscribe(self, c, userdata, mid, granted):
        with self.suback_event:
            self.subacks[mid] = list(granted)
            self.suback_event.notify_all()

    def _on_disconnect(self, c, userdata, rc):
        self.gone.set()
        c.loop_stop()  # no automatic reconnect: the scenarios decide

    def subscribe(self, topics):
        res, mid = self.c.subscribe(topics)
        check(res == mqtt.MQTT_ERR_SUCCESS, "subscribe not sent")
        with self.suback_event:
            check(self.suback_event.wait_for(lambda: mid in self.subacks, WAIT), "no SUBACK")
            return self.subacks[mid]

    def unsubscribe(self, topic):
        done = threading.Event()
        self.c.on_unsubscribe = lambda *a: done.set()
        self.c.unsubscribe(topic)
        check(done.wait(WAIT), "no UNSUBACK")

    def publish(self, topic, payload, qos=0, retain=False):
        info = self.c.publish(topic, payload, qos, retain)
        info.wait_for_publish(WAIT)
        check(info.is_published(), "publish not completed: %s" % topic)

    def expect(self, what="a message"):
        try:
            return self.msgs.get(timeout=WAIT)
        except queue.Empty:
            raise Fail("timed out waiting for " + what)

    def expect_only_marker(self, publisher, marker):
        """Publishes a marker and checks it is the next thing that arrives."""
        publisher.publish(marker, b"marker", 1)
        got = self.expect("the marker")
        check(got[0] == marker, "unexpected message before the marker: %r" % (got,))

    def close(self):
        self.c.disconnect()
        self.gone.wait(WAIT)
        self.c.loop_stop()

    def drop(self):
        """Vanishes without DISCONNECT, as a crashed terminal would."""
        self.c.loop_stop()
        self.c.socket().close()


def uid():
    return uuid.uuid4().hex[:8]


def qos_levels(args):
    t = "q/" + uid()
    sub = Client(args)
    pub = Client(args)
    for sq in (0, 1, 2):
        for pq in (0, 1, 2):
            topic = "%s/%d%d" % (t, sq, pq)
            check(sub.subscribe([(topic, sq)]) == [sq], "granted QoS")
            pub.publish(topic, b"m", pq)
            got = sub.expect(topic)
            check(got[0] == topic and got[2] == min(sq, pq), "QoS %d->%d gave %r" % (pq, sq, got))
    sub.close()
    pub.close()


def retained(args):
    t = "ret/" + uid()
    pub = Client(args)
    pub.publish(t, b"kept", 1, retain=True)
    late = Client(args)
    check(late.subscribe([(t, 1)]) == [1], "granted")
    got = late.expect("the retained message")
    check(got == (t, b"kept", 1, True), "retained delivery %r" % (got,))
    # Delivered live, the retain flag is cleared.
    pub.publish(t, b"live", 1, retain=True)
    got = late.expect("the live message")
    check(got[1] == b"live" and not got[3], "live delivery %r" % (got,))
    # An empty retained payload clears the topic.
    pub.publish(t, b"", 1, retain=True)
    late.expect("the clearing message")
    later = Client(args)
    later.subscribe([(t, 1), ("mark/" + t, 1)])
    later.expect_only_marker(pub, "mark/" + t)
    for c in (pub, late, later):
        c.close()


def zero_length_id(args):
    t = "z/" + uid()
    a = Client(args, client_id="")
    b = Client(args, client_id="")  # each gets its own generated id: no takeover
    a.subscribe([(t, 1)])
    b.publish(t, b"hello", 1)
    check(a.expect()[1] == b"hello", "payload")
    check(not a.gone.is_set(), "first client was disconnected by the second")
    a.close()
    b.close()


def offline_queue(args):
    cid = "off-" + uid()
    t = "off/" + uid()
    sub = Client(args, client_id=cid, clean=False)
    sub.subscribe([(t, 1)])
    sub.close()
    pub = Client(args)
    for i in range(3):
        pub.publish(t, b"%d" % i, 1)
    pub.publish(t, b"zero", 0)  # QoS 0 is not kept for absent clients
    back = Client(args, client_id=cid, clean=False)
    check(back.session_present, "session present flag")
    got = [back.expect("queued %d" % i)[1] for i in range(3)]
    check(got == [b"0", b"1", b"2"], "queued messages %r" % got)
    back.expect_only_marker(pub, t)
    back.close()
    pub.close()


def overlapping(args):
    t = "ov/" + uid()
    sub = Client(args)
    check(sub.subscribe([(t + "/+", 0), (t + "/#", 2)]) == [0, 2], "granted")
    pub = Client(args)
    pub.publish(t + "/x", b"one", 2)
    got = sub.expect()
    check(got[1] == b"one" and got[2] == 2, "one copy at the highest QoS: %r" % (got,))
    sub.expect_only_marker(pub, t + "/marker")
    sub.close()
    pub.close()


def subscribe_failure(args):
    t = "sf/" + uid()
    sub = Client(args)
    # paho refuses bad filters itself; a careless client would send them.
    sub.c._filter_wildcard_len_check = lambda f: mqtt.MQTT_ERR_SUCCESS
    granted = sub.subscribe([(t + "/#/x", 0), (t + "/ok", 1), ("a+b", 0)])
    check(granted == [128, 1, 128], "granted %r" % granted)
    sub.close()


def dollar_topics(args):
    u = uid()
    wild = Client(args)
    wild.subscribe([("#", 0), ("+/" + u, 0)])
    exact = Client(args)
    exact.subscribe([("$app/#", 0)])
    pub = Client(args)
    pub.publish("$app/" + u, b"d", 1)
    got = exact.expect("the $ topic")
    check(got[0] == "$app/" + u, "$ subscriber got %r" % (got,))
    wild.expect_only_marker(pub, "m/" + u)
    for c in (wild, exact, pub):
        c.close()


def unsubscribe(args):
    t = "un/" + uid()
    sub = Client(args)
    sub.subscribe([(t + "/a", 1), (t + "/m", 1)])
    sub.unsubscribe(t + "/a")
    pub = Client(args)
    pub.publish(t + "/a", b"x", 1)
    sub.expect_only_marker(pub, t + "/m")
    sub.close()
    pub.close()


def will_message(args):
    t = "will/" + uid()
    watcher = Client(args)
    watcher.subscribe([(t + "/#", 1)])
    polite = Client(args, will=(t + "/polite", b"bye", 1, False))
    polite.close()
    crashed = Client(args, will=(t + "/crashed", b"gone", 1, False))
    crashed.drop()
    got = watcher.expect("the will")
    check(got[0] == t + "/crashed" and got[1] == b"gone", "will %r" % (got,))
    watcher.close()


def takeover(args):
    cid = "tk-" + uid()
    t = "tk/" + uid()
    first = Client(args, client_id=cid)
    second = Client(args, client_id=cid)
    check(first.gone.wait(WAIT), "first connection was not closed")
    second.subscribe([(t, 1)])
    pub = Client(args)
    pub.publish(t, b"x", 1)
    check(second.expect()[1] == b"x", "second connection serves")
    second.close()
    pub.close()


SCENARIOS = {f.__name__: f for f in (qos_levels, retained, zero_length_id, offline_queue, overlapping,
                                     subscribe_failure, dollar_topics, unsubscribe, will_message, takeover)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("scenario", choices=sorted(SCENARIOS))
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--ws", action="store_true")
    ap.add_argument("--tls")
    args = ap.parse_args()
    try:
        SCENARIOS[args.scenario](args)
    except Fail as e:
        print("FAIL:", e)
        sys.exit(1)
    print("PASS")
    sys.exit(0)


if __name__ == "__main__":
    main()
