#!/usr/bin/python3
"""The resident memory of quiltmark-serve under clients that ask for large pictures and
never read them, and after they have gone.

Starts quiltmark-serve with its default settings (and any arguments given after the
program), keeps CONNECTIONS connections open that each send PIPELINED requests for
another 1024 px BMP and read nothing (a connection the service closes is opened again),
for ATTACK seconds, then closes them all and waits AFTER seconds more. The service's
resident memory is read twice a second. Prints the largest figure during the attack, the
largest after it and the last one, against the goal: under 128 MB throughout.

Usage: bench/serve_memory.py BUILD_DIR/server/quiltmark-serve [ARGUMENTS...]
Environment: CONNECTIONS (200), PIPELINED (4), ATTACK (60), AFTER (60), SIZE (1024).
"""
import os
import select
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server"))
from serve_process import ServeProcess  # noqa: E402

GOAL_MB = 128


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def threads(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


class Attacker:
    """Connections that ask for large pictures and read none of them."""

    def __init__(self, port, count, pipelined, size):
        self.port, self.pipelined, self.size = port, pipelined, size
        self.next_value = 0
        self.sockets = [self.connect() for _ in range(count)]
        self.reopened = 0

    def connect(self):
        s = socket.socket()
        # A small receive window: what the service sends stays in the service.
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.connect(("127.0.0.1", self.port))
        requests = []
        for _ in range(self.pipelined):
            # Values spread over the 32-bit range, each asked once.
            value = (self.next_value * 2654435761) % 2**32
            value -= 2**32 if value >= 2**31 else 0
            self.next_value += 1
            requests.append(f"GET /{value}.bmp?size={self.size} HTTP/1.1\r\nHost: a\r\n\r\n")
        try:
            s.sendall("".join(requests).encode())
        except OSError:
            pass
        return s

    def reopen_closed(self):
        poller = select.poll()
        for s in self.sockets:
            poller.register(s, select.POLLRDHUP)
        closed = {fd for fd, events in poller.poll(0)
                  if events & (select.POLLRDHUP | select.POLLHUP | select.POLLERR)}
        for index, s in enumerate(self.sockets):
            if s.fileno() in closed:
                s.close()
                self.sockets[index] = self.connect()
                self.reopened += 1

    def close(self):
        for s in self.sockets:
            s.close()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    connections = int(os.environ.get("CONNECTIONS", 200))
    pipelined = int(os.environ.get("PIPELINED", 4))
    attack = float(os.environ.get("ATTACK", 60))
    after = float(os.environ.get("AFTER", 60))
    size = int(os.environ.get("SIZE", 1024))
    with ServeProcess(sys.argv[1], *sys.argv[2:]) as server:
        pid = server.process.pid
        idle = resident_mb(pid)
        attacker = Attacker(server.port, connections, pipelined, size)
        during = 0.0
        end = time.monotonic() + attack
        while time.monotonic() < end:
            time.sleep(0.5)
            during = max(during, resident_mb(pid))
            attacker.reopen_closed()
        reopened = attacker.reopened
        most_threads = threads(pid)
        attacker.close()
        afterwards = 0.0
        end = time.monotonic() + after
        while time.monotonic() < end:
            time.sleep(0.5)
            afterwards = max(afterwards, resident_mb(pid))
        last = resident_mb(pid)
        status = server.stop()
    print(f"quiltmark-serve {' '.join(sys.argv[2:]) or '(default settings)'}: {connections} "
          f"connections asking {pipelined} {size} px BMPs each and reading nothing for "
          f"{attack:.0f} s ({reopened} closed by the service and opened again), "
          f"{most_threads} threads; exit status {status}")
    print()
    print("| resident memory | MB | goal |")
    print("|---|---:|---|")
    print(f"| idle, before | {idle:.1f} | |")
    print(f"| largest during the attack | {during:.1f} | under {GOAL_MB} |")
    print(f"| largest in the {after:.0f} s after | {afterwards:.1f} | under {GOAL_MB} |")
    print(f"| at the end | {last:.1f} | |")


if __name__ == "__main__":
    main()
