#!/usr/bin/env python3
"""A loopback MES for the tests: takes POSTed results, answers as told.

  mes_sink.py FOLDER [--fail N --fail-status CODE] [--status CODE]
              [--port PORT] [--delay SECONDS]

Prints its port on the first line of stdout. Every request is logged to
FOLDER/requests.jsonl (method, path, the headers that matter, status
answered); every message it accepts is stored as FOLDER/held/<Idempotency-Key>.json,
once: a key it already holds is answered 200 and not stored again.
The first N requests are answered CODE (default 503); the rest --status
(default 200). --port listens on that port (an address results were queued
for while nothing answered there); --delay holds every answer that long.
"""
import argparse
import http.server
import json
import os
import sys
import threading
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--fail", type=int, default=0)
    parser.add_argument("--fail-status", type=int, default=503)
    parser.add_argument("--status", type=int, default=200)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--delay", type=float, default=0.0)
    args = parser.parse_args()
    held = os.path.join(args.folder, "held")
    os.makedirs(held, exist_ok=True)
    log_path = os.path.join(args.folder, "requests.jsonl")
    lock = threading.Lock()
    state = {"requests": 0}

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *unused):
            pass

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            key = self.headers.get("Idempotency-Key", "")
            if args.delay > 0:
                time.sleep(args.delay)
            with lock:
                state["requests"] += 1
                status = args.fail_status if state["requests"] <= args.fail else args.status
                duplicate = False
                if 200 <= status < 300 and key:
                    target = os.path.join(held, os.path.basename(key) + ".json")
                    duplicate = os.path.exists(target)
                    if not duplicate:
                        with open(target, "wb") as out:
                            out.write(body)
                with open(log_path, "a") as log:
                    log.write(json.dumps({
                        "method": "POST", "path": self.path, "key": key,
                        "authorization": self.headers.get("Authorization", ""),
                        "contentType": self.headers.get("Content-Type", ""),
                        "status": status, "duplicate": duplicate}) + "\n")
            self.send_response(status)
            self.send_header("Content-Length", "0")
            self.end_headers()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
