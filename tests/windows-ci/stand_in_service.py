#!/usr/bin/env python3
"""The service's stand-in for the hosted Windows check: HTTPS on 127.0.0.1:443 with a certificate the runner
trusts, a small dashboard at /dashboard, and one line per request (method, path, user agent) in a log the
workflow waits on. Stops by itself after --lifetime seconds."""
import argparse
import http.server
import ssl
import threading

PAGE = b"""<!doctype html><html lang="es"><meta charset="utf-8"><title>Panel</title>
<body style="font-family:sans-serif;background:#f5f5f7"><h1>Panel de prueba</h1>
<p>Servicio de prueba del flujo de Windows.</p></body></html>"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--lifetime", type=float, default=600)
    options = parser.parse_args()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            with open(options.log, "a", encoding="utf-8") as log:
                log.write(f"GET {self.path} {self.headers.get('User-Agent', '')}\n")
            if self.path.split("?")[0] == "/dashboard":
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(PAGE)))
                self.end_headers()
                self.wfile.write(PAGE)
            else:
                self.send_error(404)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 443), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.cert, options.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Timer(options.lifetime, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
