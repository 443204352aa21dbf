#!/usr/bin/python3
"""A tiny HTTPS server for the updater tests, on 127.0.0.1 with the test's own certificate.

usage: update_server.py CERT KEY ROUTES_JSON [PORT]
Listens on PORT (default: a free one), prints the port, then serves until standard input closes (or 300 s pass). ROUTES_JSON, reread on
every request, maps a path to {"status": N, "file": PATH | "body": TEXT, "delay": SECONDS,
"location": URL (a Location header), "stall_after": BYTES (then the body stops coming until the
client gives up), "no_length": true (no Content-Length: the body ends when the connection closes)}.
Each request's path and Accept header are appended to ROUTES_JSON + ".log".
"""
import http.server
import json
import ssl
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        routes_path = self.server.routes_path
        with open(routes_path + ".log", "a") as log:
            log.write(json.dumps({"path": self.path, "accept": self.headers.get("Accept", "")}) + "\n")
        try:
            with open(routes_path) as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}
        route = routes.get(self.path)
        if route is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        time.sleep(route.get("delay", 0))
        if "file" in route:
            with open(route["file"], "rb") as f:
                body = f.read()
        else:
            body = route.get("body", "").encode()
        status = route.get("status", 200)
        self.send_response(status)
        if "location" in route:
            self.send_header("Location", route["location"])
        if status != 204 and not route.get("no_length"):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if status == 204:
            return
        stall_after = route.get("stall_after")
        if stall_after is None:
            self.wfile.write(body)
            return
        self.wfile.write(body[:stall_after])
        self.wfile.flush()
        # Holds the connection open without sending more, until the client hangs up.
        self.connection.settimeout(0.2)
        deadline = time.time() + 120
        while time.time() < deadline:
            try:
                if not self.connection.recv(1):
                    break
            except TimeoutError:
                continue
            except (OSError, ValueError):
                break

    def log_message(self, *args):
        pass


def main():
    cert, key, routes = sys.argv[1:4]
    port = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    server.routes_path = routes
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    deadline = time.time() + 300
    reader = threading.Thread(target=sys.stdin.read, daemon=True)
    reader.start()
    while reader.is_alive() and time.time() < deadline:
        reader.join(0.2)
    server.shutdown()


if __name__ == "__main__":
    main()
