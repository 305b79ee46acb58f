#!/usr/bin/python3
# A tournament server's chat on loopback for the help-chat tests.  Every
# request path is appended to <folder>/requests.log.  The answer to
# "/chat_handler" follows <folder>/mode: "ok" sends <folder>/chat.txt,
# "short" announces ten bytes more than it sends, "stall" waits until
# <folder>/release exists (at most 20 s) before answering.  Prints its port.
import os
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

folder = sys.argv[1]


def read(name, default=b""):
    try:
        with open(os.path.join(folder, name), "rb") as f:
            return f.read()
    except OSError:
        return default


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def do_GET(self):
        with open(os.path.join(folder, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        mode = read("mode", b"ok").strip().decode()
        if mode == "stall":
            deadline = time.time() + 20
            while not os.path.exists(os.path.join(folder, "release")) and time.time() < deadline:
                time.sleep(0.05)
        body = read("chat.txt")
        self.send_response(200, "OK")
        self.send_header("Content-Type", "text/html")
        extra = 10 if mode == "short" else 0
        self.send_header("Content-Length", str(len(body) + extra))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def log_message(self, *args):
        pass


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
