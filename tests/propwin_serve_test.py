#!/usr/bin/python3
"""propwin serve in a real browser: headless Chromium driven over WebDriver (python3-selenium)
against the page on a free port, each case on a fresh copy of the sample movie; and what the
server refuses, asked over plain HTTP.

    /usr/bin/python3 tests/propwin_serve_test.py --propwin build/native/bin/propwin

Exits 77 (skipped, for CTest) after the HTTP cases when Chromium, its driver or Selenium is not
installed; scripts/install-deps.sh installs them.
"""
import argparse
import http.client
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import propwin_browser  # noqa: E402

PROPWIN = None  # set by main()
TIME_FACTOR = 1  # set by main(): how much longer the library takes in this build (sanitizers)

try:
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
    HAVE_SELENIUM = True
except ImportError:
    HAVE_SELENIUM = False
BROWSER_MISSING = ([] if HAVE_SELENIUM else ["python3-selenium"]) + [
    name for name, path in zip(("chromium", "chromium-driver"), propwin_browser.find_chromium()) if not path]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def propwin(*arguments):
    run = subprocess.run([PROPWIN, *arguments], capture_output=True, text=True, timeout=60)
    return run.returncode, run.stdout + run.stderr


def png_size(data):
    """The width and height of a PNG file's bytes (its IHDR chunk)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
    assert data[12:16] == b"IHDR"
    return struct.unpack(">II", data[16:24])


def half_black_png():
    """An 8 x 8 grey PNG file's bytes, its left half black: a mask unlike the sample's."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + bytes([0] * 4 + [255] * 4) for _ in range(8))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def sample_with_a_large_mask():
    """The sample movie with its video track (track 1) of natural size 8192 x 8192, masked whole."""
    document = json.loads(read(os.path.join(ROOT, "examples", "sample-movie.json")))
    track = document["tracks"][0]
    track["area"]["naturalWidth"] = track["area"]["naturalHeight"] = 8192
    track["clipRegion"] = [[0, 0, 8192, 8192]]
    return document


class ServedMovie:
    """propwin serve on a copy of the sample movie (or of `document`), ended as SIGTERM ends it.
    `url` is the URL it printed, with the run's token; `base` the bare one."""

    def __init__(self, case, environment=None, document=None, arguments=(), through_link=False):
        self.folder = tempfile.mkdtemp(prefix="propwin-serve-")
        self.file = os.path.join(self.folder, "movie.json")
        if through_link:  # served as sl/movie.json, sl a link to the folder a
            os.makedirs(os.path.join(self.folder, "a"))
            os.symlink("a", os.path.join(self.folder, "sl"))
            self.file = os.path.join(self.folder, "sl", "movie.json")
        if document is None:
            shutil.copyfile(os.path.join(ROOT, "examples", "sample-movie.json"), self.file)
        else:
            with open(self.file, "w") as f:
                json.dump(document, f)
        self.original = read(self.file)
        self.process, self.url = propwin_browser.start_serve(
            PROPWIN, [self.file, *arguments], environment=None if environment is None else {**os.environ, **environment})
        self.base, self.secret = self.url.split("?token=")
        self.host = self.base.split("/")[2]
        self.cookie = "propwin-%s=%s" % (self.host.rsplit(":", 1)[1], self.secret)
        self.case = case

    def stop(self):
        code, output = propwin_browser.stop_serve(self.process)
        shutil.rmtree(self.folder, ignore_errors=True)
        self.case.assertEqual(code, 0, output)
        self.case.assertIn("propwin serve: stopped", output)
        self.case.assertNotIn(self.secret, output, "the token is printed once, in the URL")

    def token(self):
        return self.secret

    def ask(self, method, path, body=None, headers=None, cookie=True):
        """(HTTP status, body) of a request, with the cookie the first visit sets unless `cookie`
        is false; a JSON body is parsed. A body of bytes is sent as it is."""
        data = None if body is None else body if isinstance(body, bytes) else json.dumps(body).encode()
        headers = dict(headers or {})
        if cookie:
            headers.setdefault("Cookie", self.cookie)
        request = urllib.request.Request(self.base.rstrip("/") + path, data=data, method=method, headers=headers)
        try:
            with urllib.request.urlopen(request) as response:
                status, payload, kind = response.status, response.read(), response.headers.get("Content-Type", "")
        except urllib.error.HTTPError as e:
            status, payload, kind = e.code, e.read(), e.headers.get("Content-Type", "")
        return status, (json.loads(payload) if kind.startswith("application/json") else payload)


class OverHttp(unittest.TestCase):
    """What the server refuses, and the notices of an edit, without a browser."""

    def setUp(self):
        self.served = ServedMovie(self)
        self.addCleanup(self.served.stop)

    def test_requests_from_elsewhere_or_without_the_token_are_refused(self):
        s = self.served
        token = s.token()
        edit = {"target": 1, "panel": "visl", "row": "cust/widt", "value": "100"}
        host = s.host
        for headers, says in [
            ({"X-Propwin-Token": token, "Origin": "http://evil.example"}, "http://evil.example"),
            ({"X-Propwin-Token": token, "Host": "evil.example"}, "evil.example"),
            ({"X-Propwin-Token": token, "Host": "evil.example:" + host.split(":")[1]}, "evil.example"),
            ({"Origin": "http://" + host}, "token"),
            ({"X-Propwin-Token": "0" * 32, "Origin": "http://" + host}, "token"),
        ]:
            with self.subTest(headers=headers):
                status, body = s.ask("POST", "/api/set", edit, headers)
                self.assertEqual(status, 403, body)
                self.assertIn(says, body["error"])
        status, body = s.ask("GET", "/api/state", headers={"Host": "attacker.example:80"})
        self.assertEqual(status, 403)
        status, body = s.ask("POST", "/api/save", {}, {"X-Propwin-Token": token, "Origin": "http://evil.example"})
        self.assertEqual(status, 403)
        self.assertEqual(read(s.file), s.original, "a refused request changed the file")
        # The page's own edit, from its own origin with its token, goes through.
        status, body = s.ask("POST", "/api/set", edit, {"X-Propwin-Token": token, "Origin": "http://" + host})
        self.assertEqual(status, 200, body)
        self.assertTrue(body["ok"], body)

    def test_every_request_needs_the_token_which_the_first_visit_exchanges_for_a_cookie(self):
        s = self.served
        edit = {"target": 1, "panel": "visl", "row": "cust/widt", "value": "100"}
        origin = {"Origin": "http://" + s.host}
        wrong = "0" * len(s.secret)
        for method, path, body in [("GET", "/", None), ("GET", "/api/state", None), ("GET", "/api/panel/1/visl", None),
                                   ("GET", "/picture/1/visl/mask.png", None), ("GET", "/api/state?token=" + s.secret, None),
                                   ("POST", "/api/set", edit), ("POST", "/api/save", {})]:
            for headers in [origin, {**origin, "Cookie": s.cookie.split("=")[0] + "=" + wrong},
                            {**origin, "Cookie": "other=" + s.secret}, {**origin, "X-Propwin-Token": wrong},
                            {**origin, "X-Propwin-Token": s.secret[:-1]}]:
                with self.subTest(method=method, path=path, headers=headers):
                    status, answer = s.ask(method, path, body, headers, cookie=False)
                    self.assertEqual(status, 403, answer)
                    self.assertIn("token", answer["error"])
        self.assertEqual(read(s.file), s.original)

        def visit(path, headers=None):
            connection = http.client.HTTPConnection(s.host, timeout=10)
            connection.request("GET", path, headers=headers or {})
            response = connection.getresponse()
            answer = (response.status, dict(response.getheaders()), response.read())
            connection.close()
            return answer

        status, headers, _ = visit("/?token=" + wrong)
        self.assertEqual(status, 403)
        self.assertNotIn("Set-Cookie", headers)
        status, headers, _ = visit("/?token=" + s.secret)
        self.assertEqual(status, 303)
        self.assertEqual(headers["Location"], "/")
        attributes = [a.strip() for a in headers["Set-Cookie"].split(";")]
        self.assertEqual(attributes[0], s.cookie)
        self.assertEqual(sorted(attributes[1:]), ["HttpOnly", "Path=/", "SameSite=Strict"])
        # The cookie opens the page and its reads; the header alone does too.
        status, headers, page = visit("/", {"Cookie": "a=1; " + s.cookie + "; b=2"})
        self.assertEqual(status, 200)
        self.assertIn(b"<html", page)
        for headers in [{}, {"Cookie": "", "X-Propwin-Token": s.secret}]:
            status, answer = s.ask("GET", "/api/state", headers=headers, cookie=not headers)
            self.assertEqual(status, 200, answer)
        # An edit names the token in its header besides the cookie.
        status, answer = s.ask("POST", "/api/set", edit, origin)
        self.assertEqual(status, 403, answer)
        status, answer = s.ask("POST", "/api/set", edit, {**origin, "X-Propwin-Token": s.secret})
        self.assertEqual(status, 200, answer)

    def test_targets_and_scales_out_of_range_or_with_junk_are_refused(self):
        s = self.served
        token = {"X-Propwin-Token": s.token()}
        for target in [4294967297, 2 ** 32, 2 ** 63, 2 ** 64 - 1, -1, -4294967295, 1.0, "1", None]:
            with self.subTest(target=target):
                edit = {"target": target, "panel": "visl", "row": "cust/widt", "value": "100"}
                status, answer = s.ask("POST", "/api/set", edit, token)
                self.assertEqual(status, 400, answer)
                edit = {"target": target, "kind": "auth", "text": "x"}
                status, answer = s.ask("POST", "/api/annotation", edit, token)
                self.assertEqual(status, 400, answer)
        for path in ["/api/panel/4294967297/visl", "/api/panel/-1/visl", "/api/panel/+1/visl", "/api/panel/%201/visl",
                     "/api/panel/1x/visl", "/api/panel/0x1/visl", "/picture/4294967297/visl/mask.png",
                     "/picture/1/visl/mask.png?scale=2x", "/picture/1/visl/mask.png?scale=+2",
                     "/picture/1/visl/mask.png?scale=", "/picture/1/visl/mask.png?scale=4294967298"]:
            with self.subTest(path=path):
                status, answer = s.ask("GET", path)
                self.assertEqual(status, 400, answer)
        self.assertEqual(read(s.file), s.original)
        status, answer = s.ask("GET", "/api/state")
        self.assertFalse(answer["unsaved"], "no refused edit reached the movie")

    def test_a_picture_is_held_to_the_size_limit_of_a_drawing(self):
        large = ServedMovie(self, document=sample_with_a_large_mask())
        self.addCleanup(large.stop)
        # (server, scale, status, size): the sample's mask is 320 x 240; 8192 x 8192 at scale 8
        # would be 65536 x 65536 pixels; every case is answered at once (what remains is the
        # component's get of the mask, about a second for 8192 x 8192), and the server goes on.
        for served, scale, status, size in [
            (self.served, 1, 200, (320, 240)), (self.served, 2, 200, (640, 480)), (self.served, 8, 200, (2560, 1920)),
            (self.served, 9, 400, None), (self.served, 0, 400, None),
            (large, 8, 400, None), (large, 2, 400, None), (large, 16, 400, None), (large, 8, 400, None),
            (self.served, 1, 200, (320, 240)),
        ]:
            with self.subTest(large=served is large, scale=scale):
                started = time.monotonic()
                got, answer = served.ask("GET", "/picture/1/visl/mask.png?scale=%d" % scale)
                self.assertLess(time.monotonic() - started, 1.5 * TIME_FACTOR, "answered at once")
                self.assertEqual(got, status, answer)
                if size:
                    self.assertEqual(png_size(answer), size)
                else:
                    self.assertIn("scale", answer["error"])
        status, answer = large.ask("GET", "/api/state")
        self.assertEqual(status, 200, "the server keeps serving")

    def test_bodies_are_held_to_the_limit_and_slow_clients_leave_the_page_available(self):
        s = self.served
        host, port = s.host.rsplit(":", 1)
        head = ("POST /api/set HTTP/1.1\r\nHost: %s\r\nOrigin: http://%s\r\nX-Propwin-Token: %s\r\n"
                "Content-Type: application/json\r\n" % (s.host, s.host, s.secret))

        def status_of(raw):
            with socket.create_connection((host, int(port)), timeout=10) as connection:
                try:
                    connection.sendall(raw)
                except OSError:
                    pass  # the server may close before the body is all sent
                reply = b""
                while b"\r\n" not in reply:
                    chunk = connection.recv(4096)
                    if not chunk:
                        break
                    reply += chunk
            return int(reply.split(b" ")[1]) if reply.startswith(b"HTTP/1.1 ") else None

        chunk = b"x" * 65536
        for name, raw, statuses in [
            ("chunked", head.encode() + b"Transfer-Encoding: chunked\r\n\r\n" + (b"10000\r\n" + chunk + b"\r\n") * 8 + b"0\r\n\r\n",
             (400, 411, 413)),
            ("chunked, any case", head.encode() + b"transfer-encoding: Chunked\r\n\r\n1\r\n{\r\n0\r\n\r\n",
             (400, 411, 413)),
            ("past 64K", head.encode() + b"Content-Length: 70000\r\n\r\n" + b" " * 70000, (413,)),
        ]:
            with self.subTest(body=name):
                self.assertIn(status_of(raw), statuses)
        self.assertEqual(read(s.file), s.original)

        # Thirty clients that send one byte of their request every two seconds.
        stop = threading.Event()
        slow = [socket.create_connection((host, int(port)), timeout=10) for _ in range(30)]

        def trickle():
            request = b"GET /api/state HTTP/1.1\r\nHost: " + s.host.encode() + b"\r\n"
            for byte in request:
                for connection in slow:
                    try:
                        connection.send(bytes([byte]))
                    except OSError:
                        pass
                if stop.wait(2):
                    return

        sender = threading.Thread(target=trickle)
        sender.start()
        try:
            time.sleep(0.5)
            for _ in range(3):
                started = time.monotonic()
                connection = http.client.HTTPConnection(host, int(port), timeout=2 * TIME_FACTOR)
                connection.request("GET", "/api/state", headers={"Cookie": s.cookie})
                self.assertEqual(connection.getresponse().status, 200)
                connection.close()
                self.assertLess(time.monotonic() - started, 1.5 * TIME_FACTOR)
                time.sleep(1)
        finally:
            stop.set()
            sender.join()
            for connection in slow:
                connection.close()

    def test_what_does_not_exist_is_404_and_nothing_reaches_the_file_system(self):
        s = self.served
        token = {"X-Propwin-Token": s.token()}
        for method, path, body, says in [
            ("GET", "/api/panel/9/visl", None, "no panel visl on target 9"),
            ("GET", "/api/panel/1/nope", None, "no panel nope"),
            ("GET", "/picture/1/visl/widt.png", None, "no picture property"),
            ("GET", "/picture/2/visl/mask.png", None, "holds no picture"),
            ("GET", "/etc/passwd", None, "no such page"),
            ("POST", "/api/set", {"target": 1, "panel": "visl", "row": "cust/zzzz", "value": "1"}, "no property"),
            ("POST", "/api/annotation", {"target": 0, "kind": "Titel", "text": "x"}, "unknown annotation kind"),
        ]:
            with self.subTest(path=path):
                status, answer = s.ask(method, path, body, token)
                self.assertEqual(status, 404, answer)
                self.assertIn(says, answer["error"])
        # A mask from an image file names a file to read: the page sends the image's bytes instead.
        image = os.path.join(ROOT, "examples", "mask.png")
        status, answer = s.ask("POST", "/api/set", {"target": 1, "panel": "visl", "row": "mskf", "value": image}, token)
        self.assertEqual(status, 403, answer)
        status, answer = s.ask("POST", "/api/set", {"target": 1, "panel": "visl"}, token)
        self.assertEqual(status, 400, answer)
        self.assertEqual(read(s.file), s.original)

    def test_a_mask_is_made_from_the_bytes_the_page_sends_and_no_copy_is_left(self):
        s = self.served
        headers = {"X-Propwin-Token": s.token(), "Content-Type": "application/octet-stream"}
        copies = lambda: sorted(n for n in os.listdir(tempfile.gettempdir()) if n.startswith("propwin-mask-"))
        before_copies = copies()
        _, before = s.ask("GET", "/picture/1/visl/mask.png")
        image = half_black_png()
        # (query, body, HTTP status, ok, what the answer says)
        for query, body, status, ok, says in [
            ("target=1&name=notes.txt", b"plain words", 200, False, "notes.txt is not taken: notes.txt: no importer reads it"),
            ("target=1&name=empty.png", b"", 400, None, "none were sent"),
            ("name=mask.png", image, 400, None, "target"),
            ("target=0&name=mask.png", image, 404, None, "no panel visl on target 0"),
            ("target=1&name=half.png", image, 200, True, None),
        ]:
            with self.subTest(query=query):
                got, answer = s.ask("POST", "/api/mask?" + query, body, headers)
                self.assertEqual(got, status, answer)
                if ok is not None:
                    self.assertEqual(answer["ok"], ok, answer)
                if says:
                    self.assertIn(says, answer.get("reason", answer["error"]))
        self.assertEqual(copies(), before_copies, "the server's copy of an image is removed after the set")
        _, after = s.ask("GET", "/picture/1/visl/mask.png")
        self.assertNotEqual(after, before, "the mask is the image's")
        status, answer = s.ask("POST", "/api/save", {}, {"X-Propwin-Token": s.token()})
        self.assertEqual(status, 200, answer)
        self.assertNotEqual(read(s.file), s.original)
        self.assertNotIn(b"propwin-mask-", read(s.file), "the movie keeps the mask, not the name of the copy")

    def test_the_notices_of_an_edit_are_applied_as_the_window_applies_them(self):
        s = self.served
        token = {"X-Propwin-Token": s.token()}

        def edit(target, panel, row, value):
            status, answer = s.ask("POST", "/api/set", {"target": target, "panel": panel, "row": row, "value": value}, token)
            self.assertEqual(status, 200, answer)
            self.assertTrue(answer["ok"], answer)
            rows = {r["id"]: r for r in answer["panel"]["rows"]}
            return [(n["event"], n.get("control")) for n in answer["notices"]], rows

        # The mode menu is disabled while the movie does not conform, and enabled again.
        notices, rows = edit(0, "misc", "cust/conf", "false")
        self.assertIn(("dsab", "apmd"), notices)
        self.assertFalse(rows["apmd"]["enabled"])
        notices, rows = edit(0, "misc", "cust/conf", "true")
        self.assertIn(("enab", "apmd"), notices)
        self.assertTrue(rows["apmd"]["enabled"])
        # The level's controls are hidden out of the mode that has a level.
        notices, rows = edit(1, "visl", "cust/trns", "0")
        self.assertIn(("hide", "trnl"), notices)
        self.assertFalse(rows["trnl"]["shown"])
        notices, rows = edit(1, "visl", "cust/trns", "32")
        self.assertIn(("show", "trnl"), notices)
        self.assertTrue(rows["trnl"]["shown"])
        # A reload names the stale rows, which are read again, and empties the list.
        notices, rows = edit(1, "visl", "cust/widt", "100")
        self.assertIn(("rlds", None), notices)
        self.assertEqual(rows["widt"]["text"], "100 px")
        self.assertEqual(rows["stal"]["value"], [])

    def test_a_save_that_fails_part_way_leaves_the_file_whole(self):
        full = ServedMovie(self, {"KINETROPE_FULL_DISK_AFTER": "100"})  # the disk fills after 100 bytes
        self.addCleanup(full.stop)
        token = {"X-Propwin-Token": full.token()}
        status, answer = full.ask("POST", "/api/set", {"target": 1, "panel": "visl", "row": "widt", "value": "100"}, token)
        self.assertTrue(answer["ok"], answer)
        status, answer = full.ask("POST", "/api/save", {}, token)
        self.assertEqual(status, 500, answer)
        self.assertIn("left as it was", answer["error"])
        self.assertEqual(read(full.file), full.original)
        self.assertEqual(os.listdir(full.folder), ["movie.json"], "nothing is left beside the movie")

    def test_a_save_refuses_a_file_changed_on_disk_and_reloads_or_overwrites_it_on_request(self):
        # How the file changes after serve loaded it: another propwin's edit, a rewrite in place,
        # a link on the way to it retargeted at another file (which the save must not replace).
        def outside_set(s):
            code, output = propwin("set", s.file, "anno", "name", "OUTSIDE")
            self.assertEqual(code, 0, output)

        def rewrite(s):
            with open(s.file, "ab") as f:
                f.write(b"\n")

        def retarget(s):
            os.makedirs(os.path.join(s.folder, "b"))
            with open(os.path.join(s.folder, "b", "movie.json"), "wb") as f:
                f.write(b"victim: not a movie\n")
            os.remove(os.path.join(s.folder, "sl"))
            os.symlink("b", os.path.join(s.folder, "sl"))

        cases = [("an outside propwin set", False, outside_set, "reload"),
                 ("a rewrite in place", False, rewrite, "overwrite"),
                 ("a retargeted link", True, retarget, None)]
        for name, through_link, change, choice in cases:
            with self.subTest(name):
                s = ServedMovie(self, through_link=through_link)
                self.addCleanup(s.stop)
                token = {"X-Propwin-Token": s.token()}
                status, answer = s.ask("POST", "/api/set", {"target": 1, "panel": "visl", "row": "widt", "value": "100"}, token)
                self.assertTrue(answer["ok"], answer)
                change(s)
                on_disk = read(s.file)
                status, answer = s.ask("POST", "/api/save", {}, token)
                self.assertEqual(status, 409, answer)
                self.assertTrue(answer["changed"], answer)
                self.assertIn("changed on disk since it was opened", answer["error"])
                self.assertEqual(read(s.file), on_disk, "the other change is kept")
                if choice == "reload":
                    status, answer = s.ask("POST", "/api/reload", {}, token)
                    self.assertEqual(status, 200, answer)
                    self.assertIn("OUTSIDE", json.dumps(s.ask("GET", "/api/state", None, token)[1]))
                    s.ask("POST", "/api/set", {"target": 1, "panel": "visl", "row": "widt", "value": "100"}, token)
                    status, answer = s.ask("POST", "/api/save", {}, token)
                    self.assertEqual(status, 200, answer)
                    self.assertIn(b"OUTSIDE", read(s.file), "both edits are in the file")
                    self.assertNotEqual(read(s.file), on_disk)
                elif choice == "overwrite":
                    status, answer = s.ask("POST", "/api/save", {"overwrite": True}, token)
                    self.assertEqual(status, 200, answer)
                    self.assertNotEqual(read(s.file), on_disk)
                    s.ask("POST", "/api/set", {"target": 1, "panel": "visl", "row": "widt", "value": "120"}, token)
                    status, answer = s.ask("POST", "/api/save", {}, token)  # the file is the page's again
                    self.assertEqual(status, 200, answer)
                else:
                    self.assertEqual(read(os.path.join(s.folder, "a", "movie.json")), s.original)

    def test_a_bad_movie_or_a_port_in_use_is_a_clear_error_and_no_server(self):
        folder = tempfile.mkdtemp(prefix="propwin-serve-")
        self.addCleanup(shutil.rmtree, folder, True)
        broken = os.path.join(folder, "broken.json")
        with open(broken, "w") as f:
            f.write('{"format": "kinetrope-movie", "version": 1, "tracks": [')
        unknown = os.path.join(folder, "unknown.json")
        sample = json.loads(read(os.path.join(ROOT, "examples", "sample-movie.json")))
        sample["colour"] = "blue"
        with open(unknown, "w") as f:
            json.dump(sample, f)
        for movie, says in [(broken, "broken.json"), (unknown, "colour"), (os.path.join(folder, "none.json"), "none.json")]:
            with self.subTest(movie=movie):
                code, output = propwin("serve", movie, "--port", "0")
                self.assertEqual(code, 3, output)
                self.assertIn(says, output)
                self.assertNotIn("http://", output)
        port = self.served.host.rsplit(":", 1)[1]
        code, output = propwin("serve", "--port", port)
        self.assertEqual(code, 7, output)
        self.assertIn("the port is in use", output)
        code, output = propwin("serve", "--port", "70000")
        self.assertEqual(code, 2, output)


class StartingAndEnding(unittest.TestCase):
    """The address propwin serve prints and accepts; Ctrl-C with and without unsaved edits."""

    def start(self, *arguments):
        """propwin serve on a copy of the sample, its output going to a file; (process, url, output)."""
        folder = tempfile.mkdtemp(prefix="propwin-serve-")
        self.addCleanup(shutil.rmtree, folder, True)
        movie = os.path.join(folder, "movie.json")
        shutil.copyfile(os.path.join(ROOT, "examples", "sample-movie.json"), movie)
        log = open(os.path.join(folder, "output"), "w+")
        self.addCleanup(log.close)
        process = subprocess.Popen([PROPWIN, "serve", movie, "--port", "0", *arguments], stdout=log, stderr=log)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))

        def output():
            log.seek(0)
            return log.read()

        found = self.until(lambda: re.search(r"http://\S+:\d+/\?token=[0-9a-f]+", output()), output)
        return process, found.group(0), output

    def until(self, condition, output, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = condition()
            if found:
                return found
            time.sleep(0.05)
        self.fail("not seen in time: " + output())

    def test_the_address_printed_is_the_one_accepted_and_other_machines_are_named_for_others(self):
        # (--listen, the host of the printed URL, whether other machines are said to reach it)
        for listen, host, warned in [("127.0.0.1", "127.0.0.1", False), ("127.0.0.2", "127.0.0.2", False),
                                     ("::1", "[::1]", False), ("0.0.0.0", "0.0.0.0", True)]:
            with self.subTest(listen=listen):
                process, url, output = self.start("--listen", listen)
                self.assertTrue(url.startswith("http://" + host + ":"), url)
                self.assertEqual("other machines may reach" in output(), warned, output())
                address, port = url.split("/")[2].rsplit(":", 1)
                connection = http.client.HTTPConnection(address.strip("[]") if listen != "0.0.0.0" else "127.0.0.1",
                                                        int(port), timeout=10)
                # The Host a browser sends for the URL (http.client sends it bracketed too).
                connection.request("GET", "/" + url.split("/", 3)[3], headers={"Host": address + ":" + port})
                response = connection.getresponse()
                response.read()
                self.assertEqual(response.status, 303)
                cookie = response.getheader("Set-Cookie").split(";")[0]
                connection.request("GET", "/api/state", headers={"Host": address + ":" + port, "Cookie": cookie})
                response = connection.getresponse()
                self.assertEqual(response.status, 200, response.read())
                response.read()
                connection.close()
                process.terminate()
                self.assertEqual(process.wait(10), 0, output())

    def test_ctrl_c_with_unsaved_edits_says_what_is_unsaved_and_asks_again(self):
        # (edits, saved after them, whether the first Ctrl-C asks again)
        for edits, saved, asks in [([], False, False), ([("cust/widt", "160")], True, False),
                                   ([("cust/widt", "160"), ("cust/trnl", "7")], False, True)]:
            with self.subTest(edits=edits, saved=saved):
                process, url, output = self.start()
                base, secret = url.split("?token=")
                host = base.split("/")[2]
                headers = {"X-Propwin-Token": secret, "Origin": "http://" + host, "Content-Type": "application/json"}

                def post(path, body):
                    connection = http.client.HTTPConnection(host, timeout=10)
                    connection.request("POST", path, json.dumps(body), headers)
                    answer = json.loads(connection.getresponse().read())
                    connection.close()
                    return answer

                for row, value in edits:
                    self.assertTrue(post("/api/set", {"target": 1, "panel": "visl", "row": row, "value": value})["ok"])
                if saved:
                    self.assertTrue(post("/api/save", {})["ok"])
                process.send_signal(signal.SIGINT)
                if not asks:
                    self.assertEqual(process.wait(10), 0, output())
                    self.assertIn("propwin serve: stopped", output())
                    continue
                self.until(lambda: "Ctrl-C again" in output(), output)
                said = output()
                self.assertIn("unsaved edits", said)
                for row, value in edits:
                    self.assertIn("target 1 visl %s = \"%s\"" % (row, value), said)
                time.sleep(0.3)
                self.assertIsNone(process.poll(), "the first Ctrl-C does not end it")
                self.assertEqual(post("/api/set", {"target": 1, "panel": "visl", "row": "cust/widt", "value": "170"})["ok"], True)
                process.send_signal(signal.SIGINT)
                self.assertEqual(process.wait(10), 0, output())
                self.assertIn("propwin serve: stopped", output())


AXE = os.path.join(ROOT, "tools", "propwin", "serve", "test-deps", "node_modules", "axe-core", "axe.min.js")
AXE_MISSING = not os.path.exists(AXE)
# Focusable controls of the page as the keyboard reaches them: shown, enabled, in document order.
FOCUSABLE = """
return [...document.querySelectorAll('button, input, select, textarea, summary, a[href], [tabindex]')]
  .filter(e => !e.disabled && e.tabIndex >= 0 && e.getClientRects().length > 0 &&
               getComputedStyle(e).visibility !== 'hidden');
"""


@unittest.skipIf(BROWSER_MISSING, "not installed: " + " ".join(BROWSER_MISSING))
class InTheBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.driver, cls.profile = propwin_browser.start_browser(1280, 1000)

    @classmethod
    def tearDownClass(cls):
        propwin_browser.stop_browser(cls.driver, cls.profile)

    def setUp(self):
        propwin_browser.clear_viewport(self.driver)
        self.served = ServedMovie(self)
        self.addCleanup(self.served.stop)
        self.driver.get(self.served.url)
        self.wait(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready"))

    def wait(self, condition, timeout=20):
        return WebDriverWait(self.driver, timeout).until(condition)

    def show(self, target):
        """Selects the target in the list of the movie and its tracks, as a user does."""
        button = self.driver.find_element(By.CSS_SELECTOR, '[data-select="%d"]' % target)
        if button.get_attribute("aria-current") != "true":
            button.click()
        self.wait(lambda d: d.find_element(By.CSS_SELECTOR, 'section.target[data-target="%d"]' % target).is_displayed())

    def panel(self, target, component):
        self.show(target)
        return self.driver.find_element(By.CSS_SELECTOR, 'details.panel[data-target="%d"][data-panel="%s"]' % (target, component))

    def row(self, target, component, name):
        return self.panel(target, component).find_element(By.CSS_SELECTOR, '[data-row="%s"]' % name)

    def value(self, target, component, name):
        """The value of a row as the page shows it: in its field with its unit, its checkbox, its
        menu, or its words (read in one step: a live panel is drawn anew every second)."""
        return self.driver.execute_script("""
            const r = document.querySelector(arguments[0]);
            if (!r) return null;
            const field = r.querySelector('.control input[type=text]');
            if (field) return (field.value + ' ' + (r.querySelector('.unit') || {textContent: ''}).textContent).trim();
            const box = r.querySelector('input[type=checkbox]');
            if (box) return box.checked ? 'true' : 'false';
            const menu = r.querySelector('select');
            if (menu) return menu.selectedOptions[0].textContent;
            return r.querySelector('.value').textContent;""",
            'details.panel[data-target="%d"][data-panel="%s"] [data-row="%s"]' % (target, component, name))

    def message(self, target, component):
        return self.panel(target, component).find_element(By.CSS_SELECTOR, "[data-message]").text

    def row_message(self, target, component, name):
        return self.panel(target, component).find_element(By.CSS_SELECTOR, '[data-row-message="%s"]' % name).text

    def field(self, target, component, name):
        return self.row(target, component, name).find_element(By.CSS_SELECTOR, ".control input[type=text]")

    def type_and_enter(self, target, component, name, text):
        field = self.field(target, component, name)
        field.clear()
        field.send_keys(text + Keys.ENTER)
        self.settled()

    def settled(self):
        """Waits until the page has the answer of what was clicked and has shown it."""
        self.wait(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-busy") is None)

    def leaving_asks(self):
        """Whether the page would ask before it is closed: its beforeunload handler cancels the event."""
        return self.driver.execute_script(
            "const e = new Event('beforeunload', {cancelable: true}); window.dispatchEvent(e); return e.defaultPrevented;")

    def click(self, element):
        element.click()
        self.settled()

    def save(self):
        self.click(self.driver.find_element(By.ID, "save"))
        return self.driver.find_element(By.ID, "status").text

    def targets(self):
        return [int(b.get_attribute("data-select")) for b in self.driver.find_elements(By.CSS_SELECTOR, "[data-select]")]

    def test_the_page_lists_every_panel_the_window_view_shows_with_its_rows(self):
        code, output = propwin("--json", "--movie", self.served.file)
        self.assertEqual(code, 0, output)
        document = json.loads(output)
        self.assertEqual(len(document["panels"]), 8)
        sections = {s.get_attribute("data-title"): s for s in self.driver.find_elements(By.CSS_SELECTOR, "section.target")}
        for entry in document["panels"]:
            with self.subTest(panel=entry["component"], target=entry["target"]):
                self.assertIn(entry["target"], sections)
                shown = sections[entry["target"]].find_element(By.CSS_SELECTOR, 'details[data-panel="%s"]' % entry["component"])
                names = [r.get_attribute("data-row") for r in shown.find_elements(By.CSS_SELECTOR, "[data-row]")]
                self.assertEqual(names, [r["class"] + "/" + r["id"] for r in entry["properties"]])
        # The movie and each track by name and kind; each panel under its name.
        listed = [b.text.replace("\n", " ") for b in self.driver.find_elements(By.CSS_SELECTOR, "[data-select]")]
        self.assertEqual(listed[:3], ["Movie", "Video track 1, video", "Inset video track 2, video"])
        self.assertIn("Sound track 3, sound", listed)
        titles = [s.text for s in self.panel(1, "visl").find_elements(By.XPATH, "./summary")]
        self.assertEqual(titles, ["Visual settings"])
        self.show(0)
        self.assertEqual([p.find_element(By.TAG_NAME, "summary").text
                          for p in self.driver.find_elements(By.CSS_SELECTOR, 'section[data-target="0"] details.panel')],
                         ["Annotations", "Resources", "Movie settings"])
        # Values in the form a user reads them.
        self.assertEqual(self.value(1, "visl", "cust/widt"), "320 px")
        self.assertEqual(self.row(1, "visl", "cust/test").find_element(By.CSS_SELECTOR, ".value").text,
                         "this property is not supported")
        annotations = self.panel(0, "anno").find_element(By.CSS_SELECTOR, ".annotations").text
        self.assertIn("Copyright © 2024 sample footage", annotations)
        hint = self.panel(5, "hint").find_element(By.CSS_SELECTOR, ".hint-lines").text
        self.assertIn("Payload type H264/90000", hint)
        menu = Select(self.row(1, "misc", "cust/altt").find_element(By.TAG_NAME, "select"))
        self.assertEqual(menu.first_selected_option.text, "Inset video")
        for target in self.targets():
            with self.subTest(target=target):
                self.show(target)
                text = self.driver.find_element(By.TAG_NAME, "main").text
                self.assertNotIn("null", text)
                self.assertNotIn("4294967295", text)

    def test_rows_read_under_their_labels_with_their_codes_one_toggle_away(self):
        labels = [e.text for e in self.panel(1, "visl").find_elements(By.CSS_SELECTOR, "[data-row] .label, [data-row] button")
                  if e.is_displayed()]
        for label in ["Preserve aspect ratio", "Width", "Height", "Units", "Mask", "Transfer mode", "Opacity level",
                      "Turn clockwise", "Mirror horizontally", "Reset orientation", "Invert mask", "Remove mask"]:
            self.assertIn(label, labels)
        width = self.row(1, "visl", "cust/widt")
        self.assertNotIn("cust/", self.panel(1, "visl").text, "the codes are not shown at first")
        self.assertIn("cust/widt", width.find_element(By.CSS_SELECTOR, ".label").get_attribute("title"), "a hover shows them")
        self.driver.find_element(By.ID, "show-codes").click()
        self.assertEqual(width.find_element(By.CSS_SELECTOR, ".codes").text, "cust/widt \u00b7 fixd \u00b7 get set")
        self.assertIn("Copyright cprt © 2024 sample footage", self.panel(0, "anno").find_element(By.CSS_SELECTOR, ".annotations").text)
        self.assertIn("pprp/ctrl", self.panel(0, "misc").text, "the window's own rows are shown with the codes")
        self.driver.find_element(By.ID, "show-codes").click()
        self.assertFalse(self.row(1, "visl", "cust/widt").find_element(By.CSS_SELECTOR, ".codes").is_displayed())

    def test_controls_fit_the_values(self):
        # (row, what its control is)
        for target, component, name, control in [
            (1, "visl", "cust/paro", "input[type=checkbox]"), (0, "misc", "cust/conf", "input[type=checkbox]"),
            (1, "visl", "cust/unit", "select"), (1, "misc", "cust/altt", "select"), (1, "misc", "cust/chpt", "select"),
            (0, "misc", "cust/apmd", "select"), (1, "visl", "cust/widt", "input[type=text]"),
            (1, "visl", "cust/trnl", "input[type=range]"), (1, "visl", "cust/roCW", "button"), (1, "visl", "cust/mskx", "button"),
            (1, "xfrm", "cust/rocw", "button"),
        ]:
            with self.subTest(row=name, target=target):
                element = self.row(target, component, name).find_element(By.CSS_SELECTOR, control)
                self.assertTrue(element.is_displayed())
        level = self.row(1, "visl", "cust/trnl").find_element(By.CSS_SELECTOR, "input[type=range]")
        self.assertEqual((level.get_attribute("min"), level.get_attribute("max")), ("0", "65535"))
        alternates = [o.text for o in Select(self.row(1, "misc", "cust/altt").find_element(By.TAG_NAME, "select")).options]
        self.assertEqual(alternates[0], "None")
        # The unit beside a size follows the unit row.
        Select(self.row(1, "visl", "cust/unit").find_element(By.TAG_NAME, "select")).select_by_visible_text("percent")
        self.settled()
        self.assertEqual(self.value(1, "visl", "cust/widt"), "100 %")
        self.assertEqual(self.value(1, "visl", "cust/unit"), "percent")
        # A checkbox applies as it is clicked, a menu as it is chosen, a button as it is pressed.
        self.click(self.row(1, "visl", "cust/paro").find_element(By.CSS_SELECTOR, "input[type=checkbox]"))
        self.assertEqual(self.value(1, "visl", "cust/paro"), "false")
        self.type_and_enter(1, "visl", "cust/widt", "50")
        self.assertEqual((self.value(1, "visl", "cust/widt"), self.value(1, "visl", "cust/hght")), ("50 %", "100 %"),
                         "unlocked, the height stays")
        Select(self.row(1, "misc", "cust/altt").find_element(By.TAG_NAME, "select")).select_by_visible_text("None")
        self.settled()
        self.assertEqual(self.value(1, "misc", "cust/altt"), "None")
        self.click(self.row(1, "visl", "cust/mskx").find_element(By.TAG_NAME, "button"))
        self.assertEqual(self.value(1, "visl", "cust/mask"), "none")
        self.assertIn("saved to", self.save())
        self.assertEqual(propwin("get", self.served.file, "visl", "cust/widt"), (0, "160.0\n"))
        self.assertEqual(propwin("get", self.served.file, "visl", "cust/mask"), (0, "null\n"))
        self.assertEqual(propwin("get", self.served.file, "misc", "cust/altt", "--track", "1"), (0, "4294967295\n"))

    def test_a_mask_is_chosen_from_an_image_file(self):
        chooser = self.row(1, "visl", "cust/mskf").find_element(By.CSS_SELECTOR, "input[type=file]")
        # The mask as the page draws it: the pixels of its picture, as the browser decoded them.
        pixels = lambda d: d.execute_script("""
            const i = document.querySelector('details[data-target="1"] img[data-picture=mask]');
            if (!i || !i.complete || !i.naturalWidth) return null;
            const c = document.createElement('canvas'); c.width = i.naturalWidth; c.height = i.naturalHeight;
            const g = c.getContext('2d'); g.drawImage(i, 0, 0);
            return Array.from(g.getImageData(0, 0, c.width, c.height).data.filter((_, k) => k % 4 == 0)).join('');""")
        drawn = self.wait(pixels)
        folder = tempfile.mkdtemp(prefix="propwin-chosen-")
        self.addCleanup(shutil.rmtree, folder, True)
        words, image = os.path.join(folder, "notes.txt"), os.path.join(folder, "half.png")
        with open(words, "w") as f:
            f.write("not a picture")
        with open(image, "wb") as f:
            f.write(half_black_png())
        chooser.send_keys(words)
        self.settled()
        self.assertIn("notes.txt is not taken: notes.txt: no importer reads it", self.row_message(1, "visl", "cust/mskf"))
        self.assertEqual(self.wait(pixels), drawn)
        chooser = self.row(1, "visl", "cust/mskf").find_element(By.CSS_SELECTOR, "input[type=file]")
        chooser.send_keys(image)
        self.settled()
        self.assertEqual(self.row_message(1, "visl", "cust/mskf"), "")
        self.wait(lambda d: pixels(d) not in (None, drawn))
        self.assertIn("saved to", self.save())
        self.assertNotEqual(read(self.served.file), self.served.original)

    def test_enter_applies_and_the_focus_stays_on_the_control(self):
        field = self.field(1, "visl", "cust/widt")
        field.clear()
        field.send_keys("160" + Keys.ENTER)
        self.settled()
        self.assertEqual(self.value(1, "visl", "cust/widt"), "160 px")
        self.assertEqual(self.value(1, "visl", "cust/hght"), "120 px", "the aspect lock keeps the ratio")
        self.assertIn("reload (rlds): stale list [ sizw sizh offh offv ]", self.message(1, "visl"))
        focused = self.driver.switch_to.active_element
        self.assertEqual(focused.get_attribute("id"), self.field(1, "visl", "cust/widt").get_attribute("id"))
        # Typed on from there: the next Enter applies again.
        focused.send_keys(Keys.BACKSPACE * 3 + "200" + Keys.ENTER)
        self.settled()
        self.assertEqual(self.value(1, "visl", "cust/hght"), "150 px")
        button = self.row(1, "visl", "cust/roCW").find_element(By.TAG_NAME, "button")
        self.click(button)
        self.assertEqual(self.driver.switch_to.active_element.text, "Turn clockwise")

    def test_the_host_calls_of_the_last_edit_are_in_a_drawer_under_the_panel(self):
        self.assertEqual(self.panel(1, "visl").find_elements(By.CSS_SELECTOR, "details.calls"), [], "no edit, no calls")
        self.type_and_enter(1, "visl", "cust/widt", "160")
        drawer = self.panel(1, "visl").find_element(By.CSS_SELECTOR, 'details.calls[data-calls="1/visl"]')
        self.assertIsNone(drawer.get_attribute("open"), "the drawer starts closed")
        self.click(drawer.find_element(By.TAG_NAME, "summary"))
        text = self.panel(1, "visl").find_element(By.CSS_SELECTOR, "details.calls pre").text
        calls = lambda text: [re.sub(r"^\s*\d+ ", "", line) for line in text.splitlines() if re.match(r"^\s*\d+ ", line)]
        lines = calls(text)
        self.assertRegex(lines[0], r"^> GetPropertyInfo\(instance=instance#\d+, class='cust', id='widt'\) -> 0")
        self.assertRegex(lines[1], r"^> SetProperty\(instance=instance#\d+, class='cust', id='widt', size=4, value=160\) -> 0$")
        self.assertIn("HostSetObjectProperty(", text)
        self.assertIn("id='hght', type='ui32', size=4, value=120", text, "the aspect lock's height reaches the host")
        # The panel stays open: what it still holds are the four numbers of its stale list.
        self.assertRegex(text.rstrip().splitlines()[-1], r"^held at the end: (number#\d+ \(created by call \d+\)(, |$)){4}")
        self.assertIn("(%d)" % len(lines), drawer.find_element(By.TAG_NAME, "summary").text)
        # The same calls as propwin trace prints for the same edit, object names aside.
        code, traced = propwin("trace", self.served.file, "visl", "--track", "1", "set", "cust/widt", "160")
        self.assertEqual(code, 0, traced)
        names = lambda line: re.sub(r"#\d+", "#", line)
        cli = calls(traced)
        start = next(i for i, line in enumerate(cli) if "GetPropertyInfo" in line and "id='widt'" in line)
        self.assertEqual([names(l) for l in cli[start:start + len(lines)]], [names(l) for l in lines])
        # Drawn anew by the next edit, the drawer stays as the user left it and shows that edit.
        self.type_and_enter(1, "visl", "cust/widt", "200")
        drawer = self.panel(1, "visl").find_element(By.CSS_SELECTOR, "details.calls")
        self.assertIsNotNone(drawer.get_attribute("open"))
        self.assertIn("value=200) -> 0", drawer.find_element(By.TAG_NAME, "pre").text)

    def test_an_edit_of_the_display_width_is_saved(self):
        self.type_and_enter(1, "visl", "cust/widt", "160")
        self.assertEqual(read(self.served.file), self.served.original, "an edit alone does not save")
        self.assertTrue(self.leaving_asks(), "leaving the page with the edit unsaved asks first")
        self.assertIn("saved to", self.save())
        self.assertFalse(self.leaving_asks())
        self.assertEqual(propwin("get", self.served.file, "visl", "cust/widt"), (0, "160.0\n"))
        self.assertEqual(propwin("get", self.served.file, "visl", "cust/hght"), (0, "120.0\n"))

    def test_the_page_opened_from_the_printed_url_holds_no_edit_to_lose(self):
        self.assertEqual(self.driver.current_url, self.served.base, "the token is exchanged and left out of the URL")
        self.assertFalse(self.leaving_asks())
        self.assertEqual(self.driver.get_cookies()[0]["httpOnly"], True)

    def test_a_quarter_turn_changes_the_size_fields(self):
        self.click(self.row(1, "visl", "cust/roCW").find_element(By.TAG_NAME, "button"))
        self.assertEqual(self.value(1, "visl", "cust/widt"), "240 px")
        self.assertEqual(self.value(1, "visl", "cust/hght"), "320 px")

    def test_an_annotation_is_added_and_cleared(self):
        edit = self.panel(0, "anno").find_element(By.CSS_SELECTOR, ".annotation-edit")
        Select(edit.find_element(By.NAME, "kind")).select_by_value("auth")
        edit.find_element(By.NAME, "text").send_keys("Ada Lovelace" + Keys.ENTER)
        self.settled()
        added = lambda d: self.panel(0, "anno").find_elements(By.CSS_SELECTOR, 'tr[data-kind="auth"]')
        self.assertTrue(added(self.driver), self.message(0, "anno"))
        self.assertIn("Author Ada Lovelace", self.panel(0, "anno").find_element(By.CSS_SELECTOR, ".annotations").text)
        self.save()
        code, listed = propwin("get", self.served.file, "anno")
        self.assertIn("Ada Lovelace", listed)
        self.assertIn("Title", listed, "the other annotations are kept")
        self.click(self.panel(0, "anno").find_element(By.CSS_SELECTOR, 'tr[data-kind="auth"] button'))
        self.assertFalse(added(self.driver), self.message(0, "anno"))
        self.assertIn("saved to", self.save())
        self.assertNotIn("Ada Lovelace", propwin("get", self.served.file, "anno")[1])

    def test_a_control_the_panel_disables_is_disabled_on_the_page(self):
        self.click(self.row(0, "misc", "cust/conf").find_element(By.CSS_SELECTOR, "input[type=checkbox]"))
        self.assertIn("disabled apmd", self.message(0, "misc"))
        self.assertFalse(self.row(0, "misc", "cust/apmd").find_element(By.TAG_NAME, "select").is_enabled())
        self.assertEqual(self.value(0, "misc", "cust/conf"), "false")

    def test_a_channel_is_given_a_role_by_name(self):
        roles = lambda: [(r.find_element(By.TAG_NAME, "td").text,
                          Select(r.find_element(By.NAME, "role")).first_selected_option.text)
                         for r in self.panel(3, "taud").find_elements(By.CSS_SELECTOR, ".channels tr[data-channel]")]
        self.assertEqual(roles(), [("channel 1", "Left"), ("channel 2", "Right")])
        first = self.panel(3, "taud").find_element(By.CSS_SELECTOR, 'tr[data-channel="1"]')
        Select(first.find_element(By.NAME, "role")).select_by_visible_text("Center")
        self.settled()
        self.assertEqual(roles(), [("channel 1", "Center"), ("channel 2", "Right")])
        self.assertIn("channel 1: Center, channel 2: Right", self.value(3, "taud", "cust/chnl"))
        self.assertIn("saved to", self.save())
        self.assertIn("channel 1   Center (3)", propwin("get", self.served.file, "taud", "--track", "3")[1])

    def test_a_refused_edit_says_why_beside_the_row_and_leaves_the_file_unchanged(self):
        for name, text, says in [
            ("cust/widt", "wide", '"wide" is not taken: not a number (valid: 1 to 32767 px)'),
            ("cust/widt", "0", '"0" is not taken: the component does not take this value (valid: 1 to 32767 px)'),
            ("cust/trnl", "70000", '"70000" is not taken: above 65535 (valid: 0 to 65535)'),
            ("cust/test", "5", '"5" is not taken: this property is not supported'),
        ]:
            with self.subTest(row=name, text=text):
                self.type_and_enter(1, "visl", name, text)
                self.assertEqual(self.row_message(1, "visl", name), says)
                self.assertIn("error", self.panel(1, "visl").find_element(
                    By.CSS_SELECTOR, '[data-row-message="%s"]' % name).get_attribute("class"))
                self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"),
                                 self.field(1, "visl", name).get_attribute("id"), "the focus stays")
                reason = self.panel(1, "visl").find_element(By.CSS_SELECTOR, '[data-row-message="%s"]' % name)
                self.assertIn(reason.get_attribute("id"), self.field(1, "visl", name).get_attribute("aria-describedby").split(),
                              "the field is described by the reason")
        self.assertEqual(self.value(1, "visl", "cust/widt"), "320 px")
        self.assertIn("left alone", self.save())
        self.assertEqual(read(self.served.file), self.served.original)
        self.type_and_enter(1, "visl", "cust/widt", "300")
        self.assertEqual(self.row_message(1, "visl", "cust/widt"), "", "an edit that is taken clears the reason")

    def test_rows_the_target_cannot_have_say_where_they_apply(self):
        for target, names, says in [(0, ["cust/alts", "cust/altt", "cust/chps", "cust/chpt"], "applies to tracks"),
                                    (1, ["cust/ctrl", "cust/fopn", "cust/conf", "cust/apmd"], "applies to the movie")]:
            for name in names:
                with self.subTest(target=target, row=name):
                    self.assertEqual(self.value(target, "misc", name), says)
                    self.assertEqual(self.row(target, "misc", name).find_elements(By.CSS_SELECTOR, "input, select, button"), [])
            self.assertNotIn("status", self.panel(target, "misc").text)

    def test_the_mask_and_the_graphs_load_as_pngs_of_their_size(self):
        image = self.panel(1, "visl").find_element(By.CSS_SELECTOR, 'img[data-picture="mask"]')
        self.wait(lambda d: d.execute_script("return arguments[0].complete && arguments[0].naturalWidth", image))
        size = self.driver.execute_script("return [arguments[0].naturalWidth, arguments[0].naturalHeight]", image)
        self.assertEqual(size, [320, 240])
        status, data = self.served.ask("GET", "/picture/1/visl/mask.png")
        self.assertEqual(status, 200)
        self.assertEqual(png_size(data), (320, 240))
        # The streaming panel's graphs: of the size propwin render draws them (twice that on the
        # page), and read again every second while the panel is open, from its own sampler.
        strm = self.driver.find_element(By.CSS_SELECTOR, 'details.panel[data-panel="strm"]')
        target = strm.get_attribute("data-target")
        strm = self.panel(int(target), "strm")
        self.assertIsNone(strm.get_attribute("open"), "a live panel starts closed")
        strm.find_element(By.TAG_NAME, "summary").click()
        for graph in ("drgf", "plgf", "bsgf"):
            with self.subTest(graph=graph):
                folder = tempfile.mkdtemp(prefix="propwin-graph-")
                self.addCleanup(shutil.rmtree, folder, True)
                code, output = propwin("render", "strm", graph, "--png", os.path.join(folder, "g.png"))
                self.assertEqual(code, 0, output)
                expected = png_size(read(os.path.join(folder, "g.png")))
                status, data = self.served.ask("GET", "/picture/%s/strm/%s.png" % (target, graph))
                self.assertEqual(status, 200, data)
                self.assertEqual(png_size(data), expected)
                shown = lambda d: d.execute_script(
                    "const i = document.querySelector('details[data-panel=strm] img[data-picture=%s]');"
                    "return i && i.complete ? [i.naturalWidth, i.naturalHeight] : null;" % graph)
                self.assertEqual(self.wait(shown), [2 * expected[0], 2 * expected[1]])
        current = lambda d: self.value(int(target), "strm", "cust/drct")
        first = current(self.driver)
        self.wait(lambda d: current(d) != first, 6)
        source = lambda d: d.execute_script(
            "return document.querySelector('details[data-panel=strm] img[data-picture=drgf]').src")
        before = source(self.driver)
        self.wait(lambda d: source(d) != before, 6)

    def test_at_phone_width_the_page_fits_and_rows_stack(self):
        propwin_browser.set_viewport(self.driver, 390, 844, mobile=True)
        self.assertIn("width=device-width", self.driver.find_element(
            By.CSS_SELECTOR, 'meta[name="viewport"]').get_attribute("content"))
        for target in self.targets():
            with self.subTest(target=target):
                self.show(target)
                widths = self.driver.execute_script(
                    "return [document.documentElement.scrollWidth, document.documentElement.clientWidth]")
                self.assertEqual(widths, [390, 390], "no horizontal scroll")
        label = self.row(1, "visl", "cust/widt").find_element(By.CSS_SELECTOR, ".label").rect
        field = self.field(1, "visl", "cust/widt").rect
        self.assertLessEqual(label["y"] + label["height"], field["y"] + 1, "the label above its field")

    def test_the_tab_key_follows_the_page(self):
        self.show(1)
        expected = self.driver.execute_script(FOCUSABLE)
        self.assertGreater(len(expected), 20)
        self.driver.execute_script("arguments[0].focus()", expected[0])
        reached = []
        for _ in expected:
            reached.append(self.driver.switch_to.active_element)
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
        describe = "return arguments[0].map(e => e.tagName + '#' + e.id + ' ' + (e.textContent || '').trim().slice(0, 20))"
        self.assertEqual(self.driver.execute_script(describe, reached), self.driver.execute_script(describe, expected))
        # In the order they are drawn: down the list of targets, then down the panels.
        main = [e.rect for e in reached if self.driver.execute_script("return !!arguments[0].closest('main')", e)]
        for before, after in zip(main, main[1:]):
            self.assertGreaterEqual(after["y"] + after["height"], before["y"], "a control above the one before it")

    @unittest.skipIf(AXE_MISSING, "not installed: axe-core (scripts/install-deps.sh installs it)")
    def test_no_accessibility_violations_at_levels_a_and_aa(self):
        source = read(AXE).decode()
        # With an edit made, so that the drawer of its host calls is checked too, open.
        self.type_and_enter(1, "visl", "cust/widt", "160")
        self.click(self.panel(1, "visl").find_element(By.CSS_SELECTOR, "details.calls > summary"))
        for width, mobile in [(1280, False), (390, True)]:
            propwin_browser.set_viewport(self.driver, width, 900, mobile=mobile)
            for target in self.targets():
                with self.subTest(width=width, target=target):
                    self.show(target)
                    # The page's policy lets no script in but its own; WebDriver's are not held to it.
                    self.driver.execute_script(source + "\nwindow.axe = axe;")
                    violations = self.driver.execute_async_script("""
                        const done = arguments[arguments.length - 1];
                        window.axe.run(document, {runOnly: {type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa']}})
                          .then(r => done(r.violations.map(v => v.id + ': ' + v.help + ' ' +
                                                           v.nodes.map(n => n.target.join(' ')).join(', '))))
                          .catch(e => done(['axe failed: ' + e]));""")
                    self.assertEqual(violations, [])


def main():
    global PROPWIN, TIME_FACTOR
    parser = argparse.ArgumentParser()
    parser.add_argument("--propwin", required=True)
    parser.add_argument("--time-factor", type=float, default=1)
    args, rest = parser.parse_known_args()
    PROPWIN = os.path.abspath(args.propwin)
    TIME_FACTOR = args.time_factor
    result = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    missing = BROWSER_MISSING + (["axe-core"] if AXE_MISSING else [])
    if missing:
        print("propwin_serve_test.py: browser cases were skipped: not installed: " + " ".join(missing)
              + " (scripts/install-deps.sh installs them)")
        sys.exit(77)


if __name__ == "__main__":
    main()
