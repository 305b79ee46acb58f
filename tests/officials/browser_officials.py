#!/usr/bin/python3
"""Drives headless Chromium over its DevTools pipe through the officials'
pages of a running ZVServer: login, registration, the building coordinator
and its chat.  Prints one line per check ("ok ..." or "FAIL ..."); exits 1
when any check failed.

The server runs without windows (no display, whatever the test runs on)
from RUNTIME_DIR with a data folder under APPDATA that this script
prepares: a login secret, a free port, and a tournament file
whose buildings and rooms carry markup and a Windows-1252 name.

usage: browser_officials.py RUNTIME_DIR APPDATA SCREENSHOT_DIR
"""
import base64
import hashlib
import json
import os
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from test_ports import free_port  # noqa: E402

RUNTIME, APPDATA, SHOTS = sys.argv[1], sys.argv[2], sys.argv[3]
SECRET = "Shiloh, 3 & 4"
failures = 0


def start_server():
    data = os.path.join(APPDATA, "Kestavar", "Zorvane")
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(data)
    port = free_port()
    with open(os.path.join(data, "Zorvane.ini"), "w") as ini:
        ini.write("/Http/Port=%d\n/Web/LoginSecret=%s\n" % (port, SECRET))
    database = os.path.join(data, "ZVServer2.sdb")
    shutil.copyfile(os.path.join(RUNTIME, "data", "ZorvaneBlank3.sdb"), database)
    rows = [(b"North", b"North"), (b"North", b"Room 1"), (b"North", b"Room 2"),
            (b"<script>window.zvHacked=1</script>", b"<script>window.zvHacked=1</script>"),
            (b"<script>window.zvHacked=1</script>", b"<script>window.zvHacked=2</script>"),
            (b"Caf\xe9 Hall", b"Caf\xe9 Hall")]
    with sqlite3.connect(database) as db:
        db.executemany("insert into bldgroom values(cast(? as text), cast(? as text))", rows)
    env = dict(os.environ, APPDATA=APPDATA, LOGDIR=APPDATA)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    output_path = os.path.join(APPDATA, "server-output.txt")
    with open(output_path, "wb") as output:
        server = subprocess.Popen([os.path.join(RUNTIME, "ZVServer")], cwd=RUNTIME, env=env,
                                  stdout=output, stderr=subprocess.STDOUT)
    end = time.time() + 60
    while time.time() < end:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return server, port
        except OSError:
            time.sleep(0.1)
    server.kill()
    with open(output_path, errors="replace") as output:
        sys.stderr.write(output.read()[-4000:])
    raise RuntimeError("ZVServer did not listen on port %d" % port)


def check(condition, what):
    global failures
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures += 1


class Browser:
    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="zv-chromium-")
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()

        def pipes():
            os.dup2(to_child_r, 3)
            os.dup2(from_child_w, 4)

        self.proc = subprocess.Popen(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--remote-debugging-pipe", "--user-data-dir=" + self.profile, "about:blank"],
            preexec_fn=pipes, close_fds=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_child_r)
        os.close(from_child_w)
        self.next_id = 0
        self.buffer = b""

    def call(self, method, params=None, session=None, timeout=30):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_child, json.dumps(message).encode() + b"\0")
        end = time.time() + timeout
        while time.time() < end:
            while b"\0" not in self.buffer:
                chunk = os.read(self.from_child, 65536)
                if not chunk:
                    raise RuntimeError("chromium closed its pipe")
                self.buffer += chunk
            raw, self.buffer = self.buffer.split(b"\0", 1)
            reply = json.loads(raw)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(method + ": " + json.dumps(reply["error"]))
                return reply.get("result", {})
        raise RuntimeError(method + ": no answer")

    def tab(self, width=1024, height=768):
        """A page in a browser context of its own (its own cookies)."""
        context = self.call("Target.createBrowserContext")["browserContextId"]
        target = self.call("Target.createTarget", {"url": "about:blank", "browserContextId": context})["targetId"]
        session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        tab = Tab(self, session)
        tab.size(width, height)
        return tab

    def close(self):
        try:
            self.call("Browser.close", timeout=5)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Tab:
    def __init__(self, browser, session):
        self.browser, self.session = browser, session

    def size(self, width, height):
        self.browser.call("Emulation.setDeviceMetricsOverride",
                          {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False}, self.session)

    def eval(self, expression):
        """The value, or None while the page is changing."""
        try:
            result = self.browser.call("Runtime.evaluate", {"expression": expression, "returnByValue": True},
                                       self.session)
        except RuntimeError:
            return None
        if "exceptionDetails" in result:
            return None
        return result.get("result", {}).get("value")

    def wait(self, expression, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            value = self.eval(expression)
            if value:
                return value
            time.sleep(0.05)
        return None

    def go(self, path):
        self.browser.call("Page.navigate", {"url": BASE + path}, self.session)

    def settled(self, pathname, timeout=20):
        """Waits for a loaded page at pathname."""
        return self.wait("document.readyState == 'complete' && location.pathname == %s" % json.dumps(pathname),
                         timeout)

    def log_in(self, user, secret):
        self.eval("document.getElementById('username').value = %s;"
                  "document.getElementById('password').value = %s;"
                  "document.getElementById('login_button').click(); true" % (json.dumps(user), json.dumps(secret)))

    def screenshot(self, name):
        data = self.browser.call("Page.captureScreenshot", {"format": "png"}, self.session)["data"]
        os.makedirs(SHOTS, exist_ok=True)
        with open(os.path.join(SHOTS, name + ".png"), "wb") as out:
            out.write(base64.b64decode(data))


CHALLENGE = "document.getElementById('challenge') ? document.getElementById('challenge').value : ''"

server, port = start_server()
BASE = "http://127.0.0.1:%d" % port
browser = Browser()
try:
    # A first visit to the protected page lands on the login page.
    judge = browser.tab()
    judge.go("/registration")
    check(judge.settled("/login"), "/registration redirects to /login")
    challenge = judge.wait(CHALLENGE)
    check(challenge is not None and len(challenge) == 32, "login page carries a 32-character challenge")
    judge.screenshot("officials_login_1024x768")
    # The page's own SHA-1 script agrees with Python's over block edges and
    # non-ASCII text.
    for text in ["", "abc", "x" * 55, "y" * 56, "z" * 64, "w" * 1000, SECRET + (challenge or ""), "Caf\u00e9 \u20ac"]:
        mine = base64.b64encode(hashlib.sha1(text.encode("utf-8")).digest()).decode()
        page = judge.eval("zvBase64(zvSha1(zvUtf8Bytes(%s)))" % json.dumps(text))
        check(page == mine, "the page's SHA-1 of %d characters" % len(text))
    judge.log_in("Judge1", SECRET)
    check(judge.settled("/registration"), "the configured secret returns to /registration")
    check("Registration" in (judge.eval("document.body.innerText") or ""), "/registration shows Registration")

    # A wrong secret comes back to the login page, still logged out.
    stranger = browser.tab()
    stranger.go("/registration")
    stranger.settled("/login")
    stranger.wait(CHALLENGE)
    stranger.log_in("Judge2", SECRET + "x")
    time.sleep(0.3)
    check(stranger.settled("/login"), "a wrong secret leads to /login")
    stranger.go("/registration")
    check(stranger.settled("/login"), "after a wrong secret /registration still asks for the login")

    # A challenge holding "&" or "'" (escaped in the page) logs in as well.
    found = False
    for attempt in range(20):
        tab = browser.tab()
        tab.go("/registration")
        tab.settled("/login")
        text = tab.wait(CHALLENGE) or ""
        if "&" in text or "'" in text:
            found = True
            tab.log_in("Judge3", SECRET)
            check(tab.settled("/registration"), "a challenge with & or ' logs in: " + text)
            break
    check(found, "a challenge with & or ' came within 20 login pages")

    # The coordinator: the building list, then a building's page, whose room
    # area fills from /bldg_handler.  Names holding markup show as text.
    judge.go("/bldgcoord")
    judge.settled("/bldgcoord")
    links = judge.wait("Array.from(document.querySelectorAll('a')).map(a => a.textContent).join('|')") or ""
    check(links.split("|")[:1] == ["All"], "the building list starts with All: " + links)
    check("North" in links.split("|"), "the building list holds North")
    check("Caf\u00e9 Hall" in links.split("|"), "a Windows-1252 name shows in UTF-8")
    check("<script>window.zvHacked=1</script>" in links.split("|"), "a <script> building name shows as text")
    judge.eval("Array.from(document.querySelectorAll('a')).find(a => a.textContent.startsWith('<script>')).click(); 1")
    judge.wait("location.search.indexOf('bldg=') >= 0 && document.readyState == 'complete'")
    heading = judge.wait("document.querySelector('h2') && document.querySelector('h2').textContent")
    check(heading == "<script>window.zvHacked=1</script>", "the building page's heading is the name as text")
    rooms = judge.wait("document.querySelector('#bldg_area table') && document.getElementById('bldg_area').innerText")
    check(rooms is not None and "<script>window.zvHacked=2</script>" in rooms, "the room area lists the room as text")

    judge.eval("document.getElementById('chat_entry').value = '<img src=x onerror=window.zvHacked=3>';"
               "document.getElementById('chat_button').click(); 1")
    chat = judge.wait("document.getElementById('chat_area').textContent.indexOf('<img') >= 0 && "
                      "document.getElementById('chat_area').textContent")
    check(chat is not None and "Judge1 (" in chat, "a chat line appears as text with its sender")
    check(judge.eval("typeof window.zvHacked") == "undefined", "no name or chat line ran as script")
    # A message that holds a line start of its own stays one line under its
    # poster.
    lines = judge.eval("document.getElementById('chat_area').children.length")
    judge.eval("document.getElementById('chat_entry').value = '<br/>Judge One (9:00): go home';"
               "document.getElementById('chat_button').click(); 1")
    last = judge.wait("document.getElementById('chat_area').children.length > %d && "
                      "document.getElementById('chat_area').lastChild.textContent" % (lines or 0))
    check(judge.eval("document.getElementById('chat_area').children.length") == (lines or 0) + 1 and
          last is not None and last.startswith("Judge1 (") and last.endswith("): <br/>Judge One (9:00): go home"),
          "a chat post holding <br/> shows as one line under its poster: %r" % last)
    judge.screenshot("officials_coordinator_1024x768")
    judge.size(1920, 1080)
    time.sleep(0.2)
    judge.screenshot("officials_coordinator_1920x1080")

    north = browser.tab()
    north.go("/registration")
    north.settled("/login")
    north.wait(CHALLENGE)
    north.log_in("Judge4", SECRET)
    north.settled("/registration")
    north.go("/bldgcoord?bldg=North")
    north.settled("/bldgcoord")
    rooms = north.wait("document.querySelector('#bldg_area table') && document.getElementById('bldg_area').innerText")
    check(rooms is not None and "Room 1" in rooms and "Room 2" in rooms, "North's page lists its rooms")

    # Guessing from one computer is braked: within a minute of five wrong
    # secrets the next login post gets a page that says so.  (Last: this
    # computer cannot log in for that minute.)
    guess = browser.tab()
    braked = None
    for attempt in range(7):
        guess.go("/login")
        guess.settled("/login")
        guess.wait(CHALLENGE)
        guess.log_in("Judge5", "wrong %d" % attempt)
        braked = guess.wait("document.readyState == 'complete' && document.body && "
                            "document.body.innerText.indexOf('Too many failed logins') >= 0 && document.body.innerText",
                            timeout=3)
        if braked:
            break
    check(braked is not None, "the login post after five wrong secrets within a minute is braked")
    guess.screenshot("officials_login_braked_1024x768")
    guess.size(1920, 1080)
    time.sleep(0.2)
    guess.screenshot("officials_login_braked_1920x1080")
finally:
    browser.close()
    server.send_signal(signal.SIGTERM)
    try:
        check(server.wait(timeout=20) == 0, "ZVServer ends with status 0 on SIGTERM")
    except subprocess.TimeoutExpired:
        server.kill()
        check(False, "ZVServer ends on SIGTERM")

sys.exit(1 if failures else 0)
