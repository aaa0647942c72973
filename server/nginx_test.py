"""Two copies of quiltmark-serve behind nginx, its site installed as the README says.

Usage: nginx_test.py QUILTMARK_SERVE NGINX_SITE

A copy of this machine's /etc/nginx (Debian's, with its default site left enabled) in a
temporary folder gets the site in sites-available/quiltmark and its link in
sites-enabled; then only the ports (both sites on one free loopback port, so that the
Host decides), the user, the pid file and the log, cache and temporary paths change,
and the copied files name the copy instead of /etc/nginx. Checks that the site answers
its server_name and the default site any other name, that a picture's second request
comes from nginx's cache, that both copies get requests, and that no request is lost
while one copy stops.
"""
import grp
import http.client
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_process import ServeProcess, free_port, wait_for_port  # noqa: E402

SERVE, SITE = sys.argv[1], sys.argv[2]
NGINX = shutil.which("nginx") or "/usr/sbin/nginx"
STOCK = "/etc/nginx"


def substitute(path, pattern, replacement, count=1):
    """Replaces pattern in the file, which must hold it count times (0: any number)."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text, found = re.subn(pattern, replacement, text, flags=re.MULTILINE)
    if found == 0 or (count and found != count):
        raise AssertionError(f"{path}: {found} lines like {pattern!r}, not {count or 'some'}")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def install_stock_layout(folder, site, port, upstreams):
    """The copy of /etc/nginx in folder/etc-nginx with the site enabled; its nginx.conf."""
    etc = os.path.join(folder, "etc-nginx")
    shutil.copytree(STOCK, etc, symlinks=True)
    # Links into /etc/nginx (sites-enabled/default) point into the copy instead.
    for top, _, names in os.walk(etc):
        for name in names:
            link = os.path.join(top, name)
            if os.path.islink(link) and os.readlink(link).startswith(STOCK + "/"):
                target = etc + os.readlink(link)[len(STOCK):]
                os.remove(link)
                os.symlink(target, link)
    # As the README installs it.
    shutil.copy(site, os.path.join(etc, "sites-available", "quiltmark"))
    os.symlink(os.path.join(etc, "sites-available", "quiltmark"),
               os.path.join(etc, "sites-enabled", "quiltmark"))

    conf = os.path.join(etc, "nginx.conf")
    substitute(conf, r"^user \S+;", "user {} {};".format(
        pwd.getpwuid(os.getuid()).pw_name, grp.getgrgid(os.getgid()).gr_name))
    substitute(conf, r"^pid \S+;", f"pid {folder}/nginx.pid;")
    substitute(conf, r"^error_log \S+;", f"error_log {folder}/error.log;")
    substitute(conf, r"^(\s*)access_log \S+;", rf"\g<1>access_log {folder}/access.log;")
    # The temporary folders are built into Debian's nginx (/var/lib/nginx), not set.
    temp = os.path.join(folder, "temp")
    os.mkdir(temp)
    temporaries = "".join(f"\n\t{kind}_temp_path {temp}/{kind};"
                          for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
    substitute(conf, r"^http \{", "http {" + temporaries)
    substitute(conf, re.escape(STOCK) + "/", etc + "/", count=0)

    default = os.path.join(etc, "sites-available", "default")
    substitute(default, r"^\s*listen 80 default_server;", f"\tlisten 127.0.0.1:{port} default_server;")
    substitute(default, r"^\s*listen \[::\]:80 default_server;\n", "")

    quiltmark = os.path.join(etc, "sites-available", "quiltmark")
    for stock_port, upstream in zip((8081, 8082), upstreams):
        substitute(quiltmark, rf"^(\s*server )127\.0\.0\.1:{stock_port}", rf"\g<1>127.0.0.1:{upstream}")
    substitute(quiltmark, r"^(\s*listen )80;", rf"\g<1>127.0.0.1:{port};")
    substitute(quiltmark, r"^\s*listen \[::\]:80;\n", "")
    with open(quiltmark, encoding="utf-8") as f:
        cache = re.search(r"^proxy_cache_path (\S+) ", f.read(), re.MULTILINE).group(1)
    # nginx makes the cache's last folder only.
    if not os.path.isdir(os.path.dirname(cache)):
        raise AssertionError(f"{site}: nginx cannot make {cache}: no folder {os.path.dirname(cache)}")
    substitute(quiltmark, "^proxy_cache_path " + re.escape(cache),
               "proxy_cache_path " + os.path.join(folder, "cache"))
    return conf


class BehindNginx(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="quiltmark-nginx-")
        cls.copies = [ServeProcess(SERVE, "--threads", "2", "--access-log",
                                   os.path.join(cls.folder, f"copy{i}.log")) for i in range(2)]
        with open(SITE, encoding="utf-8") as f:
            cls.host = re.search(r"^\s*server_name (\S+);", f.read(), re.MULTILINE).group(1)
        cls.port = free_port()
        conf = install_stock_layout(cls.folder, SITE, cls.port, [copy.port for copy in cls.copies])
        command = [NGINX, "-c", conf, "-e", os.path.join(cls.folder, "error.log")]
        subprocess.run(command + ["-t", "-q"], check=True)
        cls.nginx = subprocess.Popen(command + ["-g", "daemon off;"], stdin=subprocess.DEVNULL)
        wait_for_port(cls.port)

    @classmethod
    def tearDownClass(cls):
        cls.nginx.send_signal(signal.SIGQUIT)
        try:
            cls.nginx.wait(10)
        except subprocess.TimeoutExpired:
            cls.nginx.kill()
        for copy in cls.copies:
            copy.__exit__()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def get(self, path, port=None, connection=None, host=None):
        """GET path from nginx, for the site's name unless another host is given."""
        own = connection is None
        if own:
            connection = http.client.HTTPConnection("127.0.0.1", port or self.port, timeout=10)
        try:
            connection.request("GET", path, headers={"Host": host or self.host})
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            if own:
                connection.close()

    def test_1_the_second_request_comes_from_the_cache(self):
        path = "/text/cached%20name.png?size=48"
        status, headers, first = self.get(path)
        self.assertEqual(status, 200)
        self.assertEqual(headers["X-Cache-Status"], "MISS")
        status, headers, second = self.get(path)
        self.assertEqual(status, 200)
        self.assertEqual(headers["X-Cache-Status"], "HIT")
        self.assertEqual(second, first)
        self.assertEqual(headers["Content-Type"], "image/png")
        self.assertEqual(headers["Cache-Control"], "public, max-age=31536000, immutable")
        # What nginx keeps is what a copy makes.
        self.assertEqual(self.get(path, port=self.copies[1].port)[2], first)
        # The health check always asks a copy.
        for _ in range(2):
            status, headers, body = self.get("/healthz")
            self.assertEqual((status, body), (200, b"ok\n"))
            self.assertNotEqual(headers.get("X-Cache-Status"), "HIT")

    def test_0_the_host_chooses_the_site(self):
        status, headers, body = self.get("/healthz")
        self.assertEqual((status, body), (200, b"ok\n"))
        # Any other name gets Debian's default site, which has no such file.
        for host in ("localhost", f"127.0.0.1:{self.port}", "other." + self.host):
            status, headers, body = self.get("/healthz", host=host)
            self.assertEqual(status, 404, host)
            self.assertNotIn("X-Cache-Status", headers, host)

    def test_2_both_copies_serve(self):
        for value in range(20):
            self.assertEqual(self.get(f"/{value}.svg?size=16")[0], 200)
        # The copies write their logs within a second.
        deadline = time.monotonic() + 5
        for i in range(2):
            while True:
                with open(os.path.join(self.folder, f"copy{i}.log"), encoding="utf-8") as f:
                    served = [line for line in f if ".svg?size=16 " in line]
                if served or time.monotonic() > deadline:
                    break
                time.sleep(0.1)
            self.assertGreater(len(served), 0, f"copy {i} got none of the requests")

    def test_3_stopping_a_copy_loses_no_request(self):
        results, failures = [], []
        started = threading.Event()

        def client(first):
            connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
            try:
                for value in range(first, first + 150):
                    if value == first + 30:
                        started.set()
                    try:
                        status, headers, body = self.get(f"/{value}.png?size=24", connection=connection)
                    except (OSError, http.client.HTTPException) as error:
                        failures.append(f"{value}: {error!r}")
                        connection.close()
                        continue
                    results.append((value, status, body))
            finally:
                connection.close()

        threads = [threading.Thread(target=client, args=(1000 * (i + 1),)) for i in range(4)]
        for thread in threads:
            thread.start()
        started.wait(30)
        self.assertEqual(self.copies[0].stop(signal.SIGTERM), 0, self.copies[0].error_text())
        done_at_stop = len(results)
        for thread in threads:
            thread.join()
        self.assertEqual(failures, [])
        self.assertEqual(len(results), 600)
        self.assertLess(done_at_stop, 600, "the copy stopped after the last request")
        self.assertEqual([r for r in results if r[1] != 200], [])
        # The pictures are whole and right: the remaining copy makes the same bytes.
        for value, status, body in results[::37]:
            self.assertEqual(self.get(f"/{value}.png?size=24", port=self.copies[1].port)[2], body)


if __name__ == "__main__":
    if not os.access(NGINX, os.X_OK):
        sys.exit(f"nginx is missing ({NGINX}): scripts/install-deps.sh installs nginx-light")
    unittest.main(argv=sys.argv[:1], verbosity=2)
