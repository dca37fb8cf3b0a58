#!/usr/bin/python3
"""Prints when each change notice on the given topics arrives, one "TOPIC SECONDS" line each
(time.monotonic(), the same clock in every process of this machine), until standard input closes.

    /usr/bin/python3 bench/notice_clock.py MQTT_PORT TOPIC...

bench/shop_day.py runs it beside its terminals: the load client runs hundreds of terminals on one
thread, where a notice waits its turn behind the others' work, while here nothing else runs.
"""
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "integration"))

from notices import Subscriber  # noqa: E402


def main():
    port, topics = int(sys.argv[1]), sys.argv[2:]
    lock = threading.Lock()

    def arrived(topic):
        line = "%s %.6f\n" % (topic, time.monotonic())
        with lock:
            sys.stdout.write(line)
            sys.stdout.flush()

    subscribers = []
    for topic in topics:
        s = Subscriber(port, topic, qos=0)
        s.c.on_message = lambda c, u, m: arrived(m.topic)
        subscribers.append(s)
    print("ready", flush=True)
    sys.stdin.read()
    for s in subscribers:
        s.close()


if __name__ == "__main__":
    main()
