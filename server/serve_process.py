"""quiltmark-serve started on a free loopback port, for the tests written in Python."""
import os
import re
import signal
import socket
import subprocess
import tempfile
import time


class ServeProcess:
    """Runs quiltmark-serve --listen 127.0.0.1:0 with more arguments until stop()."""

    def __init__(self, program, *arguments):
        self.errors = tempfile.NamedTemporaryFile(prefix="quiltmark-serve-", suffix=".txt")
        self.process = subprocess.Popen([program, "--listen", "127.0.0.1:0", *arguments],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self.errors)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            match = re.search(r"serving on http://127\.0\.0\.1:(\d+)/", self.error_text())
            if match:
                self.port = int(match.group(1))
                self.url = f"http://127.0.0.1:{self.port}"
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.02)
        self.stop()
        raise RuntimeError("quiltmark-serve did not start: " + self.error_text())

    def error_text(self):
        with open(self.errors.name, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stop(self, sig=signal.SIGTERM, timeout=10):
        """Sends the signal and returns the exit status (killing it after the timeout)."""
        if self.process.poll() is None:
            self.process.send_signal(sig)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop(signal.SIGKILL)
        self.errors.close()


def free_port():
    """A loopback port that nothing listened on a moment ago."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"nothing listens on port {port}")
