"""Two copies of quiltmark-serve behind nginx with deploy/quiltmark-nginx.conf.

Usage: nginx_test.py QUILTMARK_SERVE NGINX_CONF

nginx runs as this user, in one process, with its prefix, temporary folders, cache and
logs in a temporary folder, on a free loopback port; only the lines of the configuration
marked "here:" are changed. Checks that a picture's second request comes from nginx's
cache, that both copies get requests, and that no request is lost while one copy stops.
"""
import http.client
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_process import ServeProcess, free_port, wait_for_port  # noqa: E402

SERVE, CONF = sys.argv[1], sys.argv[2]
NGINX = shutil.which("nginx") or "/usr/sbin/nginx"


def replace_once(text, pattern, replacement):
    result, count = re.subn(pattern, replacement, text, count=1, flags=re.MULTILINE)
    if count != 1:
        raise AssertionError(f"{CONF} has no line like {pattern!r}")
    return result


class BehindNginx(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="quiltmark-nginx-")
        cls.copies = [ServeProcess(SERVE, "--threads", "2", "--access-log",
                                   os.path.join(cls.folder, f"copy{i}.log")) for i in range(2)]
        cls.port = free_port()
        with open(CONF, encoding="utf-8") as f:
            site = f.read()
        site = replace_once(site, r"^(\s*server )127\.0\.0\.1:8081", rf"\g<1>127.0.0.1:{cls.copies[0].port}")
        site = replace_once(site, r"^(\s*server )127\.0\.0\.1:8082", rf"\g<1>127.0.0.1:{cls.copies[1].port}")
        site = replace_once(site, r"^(\s*listen )80;", rf"\g<1>127.0.0.1:{cls.port};")
        site = replace_once(site, r"^\s*listen \[::\]:80;\n", "")
        site = replace_once(site, r"/var/cache/nginx/quiltmark", os.path.join(cls.folder, "cache"))
        with open(os.path.join(cls.folder, "quiltmark.conf"), "w", encoding="utf-8") as f:
            f.write(site)
        temp = os.path.join(cls.folder, "temp")
        os.mkdir(temp)
        with open(os.path.join(cls.folder, "nginx.conf"), "w", encoding="utf-8") as f:
            f.write(f"""
daemon off;
master_process off;
pid {cls.folder}/nginx.pid;
error_log {cls.folder}/error.log warn;
events {{ worker_connections 256; }}
http {{
    access_log off;
    client_body_temp_path {temp}/body;
    proxy_temp_path {temp}/proxy;
    fastcgi_temp_path {temp}/fastcgi;
    uwsgi_temp_path {temp}/uwsgi;
    scgi_temp_path {temp}/scgi;
    include {cls.folder}/quiltmark.conf;
}}
""")
        command = [NGINX, "-p", cls.folder, "-c", os.path.join(cls.folder, "nginx.conf"),
                   "-e", os.path.join(cls.folder, "error.log")]
        subprocess.run(command + ["-t", "-q"], check=True)
        cls.nginx = subprocess.Popen(command, stdin=subprocess.DEVNULL)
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

    def get(self, path, port=None, connection=None):
        own = connection is None
        if own:
            connection = http.client.HTTPConnection("127.0.0.1", port or self.port, timeout=10)
        try:
            connection.request("GET", path)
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

    def test_2_both_copies_serve(self):
        for value in range(20):
            self.assertEqual(self.get(f"/{value}.svg?size=16")[0], 200)
        for i in range(2):
            with open(os.path.join(self.folder, f"copy{i}.log"), encoding="utf-8") as f:
                served = [line for line in f if ".svg?size=16 " in line]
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
