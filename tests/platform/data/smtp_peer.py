"""Loopback SMTP server for the mail tests (aiosmtpd, Debian's python3-aiosmtpd).

Listens on 127.0.0.1 on a port the system gives it (bound to port 0, held from then on, so that no
other process can take it in between), prints "READY <port>" once it serves, and records what it
sees as JSON lines in the log file: one {"auth": ...} line per login attempt (whether a password
arrived and whether the connection was encrypted, never the password itself) and one
{"mail": ...} line per accepted message. Ends when its standard input closes or after --lifetime
seconds, whichever comes first.

Options:
  --user U --password P   accept this login (AUTH PLAIN/LOGIN); other logins are refused (535)
  --cert C --key K        offer STARTTLS with this certificate
  --auth-required         refuse mail from clients that have not logged in (530)
"""
import argparse
import json
import socket
import sys
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class BoundController(Controller):
    """A controller serving on a socket bound beforehand: the port stays this server's from the
    bind on, and the controller's own start-up check connects to it."""

    def __init__(self, handler, sock, **kwargs):
        self._sock = sock
        super().__init__(handler, hostname="127.0.0.1", port=sock.getsockname()[1], **kwargs)

    def _create_server(self):
        return self.loop.create_server(self._factory_invoker, sock=self._sock, ssl=self.ssl_context)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--log", required=True)
    ap.add_argument("--user")
    ap.add_argument("--password")
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--auth-required", action="store_true")
    ap.add_argument("--lifetime", type=float, default=120.0)
    args = ap.parse_args()

    lock = threading.Lock()

    def record(entry):
        with lock:
            with open(args.log, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and args.user is not None
              and auth_data.login == args.user.encode()
              and auth_data.password == (args.password or "").encode())
        record({"auth": mechanism,
                "login": auth_data.login.decode("utf-8", "replace")
                if isinstance(auth_data, LoginPassword) else None,
                "password_received": isinstance(auth_data, LoginPassword)
                and bool(auth_data.password),
                "tls": session.ssl is not None,
                "accepted": ok})
        # handled=False lets the server answer 535 itself; handled=True would leave the client
        # waiting for a reply that never comes.
        return AuthResult(success=ok, handled=False)

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            record({"mail": {"from": envelope.mail_from,
                             "to": envelope.rcpt_tos,
                             "content": envelope.content.decode("utf-8", "replace"),
                             "tls": session.ssl is not None,
                             "authenticated": bool(session.authenticated)}})
            return "250 Message accepted for delivery"

    params = {}
    tls = None
    if args.cert:
        import ssl
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(args.cert, args.key)
        params["tls_context"] = tls
    if args.user is not None:
        params["authenticator"] = authenticator
        # Without STARTTLS the server still offers AUTH, so that a client willing to send its
        # password in the clear would be caught doing it.
        params["auth_require_tls"] = tls is not None
    params["auth_required"] = args.auth_required

    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind(("127.0.0.1", 0))
    controller = BoundController(Handler(), sock, **params)
    controller.start()
    print("READY %d" % controller.port, flush=True)

    done = threading.Event()

    def watch_stdin():
        try:
            while sys.stdin.read(1):
                pass
        finally:
            done.set()

    threading.Thread(target=watch_stdin, daemon=True).start()
    done.wait(args.lifetime)
    controller.stop()


if __name__ == "__main__":
    main()
