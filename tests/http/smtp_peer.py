#!/usr/bin/python3
"""SMTP peer for the mail tests: Debian's aiosmtpd on loopback behind a
small relay that records every byte the client sends.

Usage: smtp_peer.py OUTPUT_DIR
Prints "PORT <n>" once it listens.  Recipients whose address contains
"refuse" are answered 550.  Each accepted message is written as
OUTPUT_DIR/msg-<n>.txt (first line: the recipients, then the content as
aiosmtpd received it); the client's raw bytes go to OUTPUT_DIR/wire.bin.
"""
import asyncio
import os
import sys

from aiosmtpd.controller import Controller

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from test_ports import free_port  # noqa: E402


class Recorder:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if "refuse" in address:
            return "550 5.1.1 refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        path = os.path.join(self.folder, "msg-%d.txt" % self.count)
        with open(path, "wb") as f:
            f.write((",".join(envelope.rcpt_tos) + "\n").encode())
            f.write(envelope.original_content)
        return "250 Message accepted"


async def relay(folder, smtp_port):
    wire = open(os.path.join(folder, "wire.bin"), "ab", buffering=0)

    async def pipe(reader, writer, record):
        try:
            while True:
                data = await reader.read(65536)
                if not data:
                    break
                if record:
                    wire.write(data)
                writer.write(data)
                await writer.drain()
        except ConnectionError:
            pass
        finally:
            writer.close()

    async def client(reader, writer):
        up_reader, up_writer = await asyncio.open_connection("127.0.0.1", smtp_port)
        await asyncio.gather(pipe(reader, up_writer, True), pipe(up_reader, writer, False))

    server = await asyncio.start_server(client, "127.0.0.1", 0)
    port = server.sockets[0].getsockname()[1]
    print("PORT %d" % port, flush=True)
    async with server:
        await server.serve_forever()


def main():
    folder = sys.argv[1]
    smtp_port = free_port()
    controller = Controller(Recorder(folder), hostname="127.0.0.1", port=smtp_port)
    controller.start()
    try:
        asyncio.run(relay(folder, smtp_port))
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
