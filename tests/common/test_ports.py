"""A loopback port for a test's server, taken from outside the range the
kernel hands out for outgoing connections and for port 0.  A server that
binds its port some seconds after it was chosen (the server program waits
before its first listening attempt) would otherwise meet another test's
connection holding it."""
import os
import random
import socket
import time


def free_port():
    low, high = 32768, 60999
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low, high = (int(x) for x in f.read().split())
    except (OSError, ValueError):
        pass
    first, last = (10000, low - 1) if low > 12000 else (high + 1, 65535)
    if first > last:
        return kernel_picked_port()
    pick = random.Random(os.getpid() ^ time.monotonic_ns())
    for _ in range(200):
        port = pick.randint(first, last)
        with socket.socket() as s:
            try:
                s.bind(("", port))
            except OSError:
                continue
            return port
    return kernel_picked_port()


def kernel_picked_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]

