#!/usr/bin/env python3
"""A software-update site on loopback for the update tests.

Usage: update_site.py ROOT.  Prints the port it listens on, then serves
ROOT/<path> for GET /<path>:
  <path>            whole, with Content-Length
  <path>.nolength   whole, without a Content-Length header
  <path>.short      announces 100 bytes more than it sends, then closes
  <path>.extra      announces its length, then sends 4096 bytes more
Anything else is 404.
"""
import http.server
import os
import sys

ROOT = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        name = os.path.join(ROOT, self.path.lstrip("/"))
        for suffix in ("", ".nolength", ".short", ".extra"):
            if os.path.isfile(name + suffix):
                with open(name + suffix, "rb") as f:
                    body = f.read()
                break
        else:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        if suffix == ".short":
            self.send_header("Content-Length", str(len(body) + 100))
        elif suffix != ".nolength":
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        if suffix == ".extra":
            self.wfile.write(b"X" * 4096)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
