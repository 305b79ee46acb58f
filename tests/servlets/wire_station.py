#!/usr/bin/env python3
"""A quiz-room station reduced to its score-event messages, written from the
request rules alone (field list, encoding, nonce, signature, proof), so that
the server is checked against the wire format and not against itself.

Input (stdin, JSON):
  {"port": 8080, "secret": "<shared key>",
   "requests": [{"fields": {"bldgroom": ..., "key": ..., "qn": "07", ...},
                 "method": "GET" | "POST",      (default GET)
                 "nonce": "123...",             (default: sixteen random numbers)
                 "tamper": true,                (one character of s1s changed)
                 "expect": "proof" | "any"}]}   (default proof)

Output: one line per request, "<status> <content-length> <proof-ok 0|1>".
Exit status 1 when a request expecting the proof did not get exactly
200 and "sha1sum=" + base64(SHA-1(nonce + secret)) + "\\n".
"""
import base64
import hashlib
import json
import random
import socket
import sys
import urllib.parse

# Signed after the nonce and the secret, in this order; ts, md5 and myip
# travel unsigned.
SIGNED = ["bldgroom", "key", "tk", "tn", "dn", "rm", "rd", "qn", "e", "n",
          "t", "q", "ec", "p1", "p2"]
# The query in the order senders write it; True: the value is URL-encoded.
QUERY = [("bldgroom", True), ("key", False), ("tk", True), ("tn", True),
         ("dn", True), ("rm", True), ("rd", True), ("qn", False),
         ("e", False), ("n", True), ("t", False), ("q", False),
         ("ec", True), ("p1", True), ("p2", True), ("ts", False),
         ("md5", False)]


def narrow(text):
    return text.encode("cp1252", errors="replace")


def b64sha1(data):
    return base64.b64encode(hashlib.sha1(data).digest()).decode("ascii")


def make_nonce():
    return "".join(str(random.randrange(0, 32768)) for _ in range(16))


def build_query(fields, secret, nonce, tamper):
    signed = narrow(nonce) + narrow(secret)
    for name in SIGNED:
        signed += narrow(str(fields.get(name, "")))
    s1s = b64sha1(signed)
    if tamper:
        s1s = ("B" if s1s[0] != "B" else "C") + s1s[1:]
    parts = []
    for name, encoded in QUERY:
        value = narrow(str(fields.get(name, "")))
        if encoded:
            value = urllib.parse.quote_plus(value).encode("ascii")
        parts.append(name.encode() + b"=" + value)
    query = b"&".join(parts)
    if fields.get("myip"):
        query += b"&myip=" + narrow(fields["myip"])
    query += b"&nonce=" + narrow(nonce)
    query += b"&s1s=" + urllib.parse.quote_plus(s1s).encode("ascii")
    return query


def exchange(port, raw):
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.sendall(raw)
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.split(b"\r\n")
    status = int(lines[0].split()[1])
    length = -1
    for line in lines[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    return status, length, body


def main():
    order = json.load(sys.stdin)
    port = order["port"]
    secret = order["secret"]
    failed = False
    for request in order["requests"]:
        nonce = request.get("nonce") or make_nonce()
        query = build_query(request["fields"], secret, nonce,
                            request.get("tamper", False))
        if request.get("method", "GET") == "POST":
            raw = (b"POST /scoreevent HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                   b"Content-Type: application/x-www-form-urlencoded\r\n"
                   b"Content-Length: " + str(len(query)).encode() +
                   b"\r\n\r\n" + query)
        else:
            raw = (b"GET /scoreevent?" + query +
                   b" HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n")
        status, length, body = exchange(port, raw)
        expected = b"sha1sum=" + b64sha1(narrow(nonce) + narrow(secret)).encode() + b"\n"
        proof_ok = status == 200 and body == expected
        if request.get("expect", "proof") == "proof" and not proof_ok:
            failed = True
            sys.stderr.write("request %r: status %d body %r, wanted %r\n"
                             % (request["fields"], status, body, expected))
        print(status, length, 1 if proof_ok else 0, flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
