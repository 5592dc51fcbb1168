#!/usr/bin/env python3
"""The account service's transport under the attacks that need no account, against the
real executable on 127.0.0.1, bounded in count and time (about 25 s in all).

1. A body over the limit is refused before it is read: compressed bodies (brotli-labelled,
   gzip of hundreds of MiB of zeros, eight at once), chunked ones, one without a length
   until close, and a Content-Length over the bound each get their refusal (415, 411, 413)
   while the attacker is still sending, never a dropped connection; peak memory (VmHWM)
   stays within 64 MiB of idle; every refusal and every other answer made outside the
   handlers carries the same security headers as the service's own answers.
2. Slow clients do not take the service down: while one address holds hundreds of slow
   connections (headers a line a second, a body a few bytes a second, TLS connections that
   never shake hands), a prober from another address is answered within 1 s every time;
   the slow ones are held to the per-address cap (and a bounded queue behind it) and
   closed by the whole-request deadline.
   In plain HTTP and in the direct HTTPS mode.

usage: conta_transport_test.py LOUSAVIVA_CONTA
"""

import http.client
import os
import shutil
import socket
import ssl
import sys
import tempfile
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "test_servers"))
import conta_harness as h  # noqa: E402
import lousaviva_test_server as ts  # noqa: E402

MIB = 1024 * 1024
ATTACKER = "127.0.0.2"   # loopback has the whole of 127/8: a second address for the attacker
PROBER = "127.0.0.1"
SAFETY = ("Content-Security-Policy", "X-Frame-Options", "X-Content-Type-Options", "Referrer-Policy", "Cache-Control")
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def vm_hwm_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def read_answer(sock, seconds):
    """(status, headers as a dict with lower-case names, body) of one answer, or None."""
    sock.settimeout(seconds)
    data = b""
    deadline = time.monotonic() + seconds
    try:
        while b"\r\n\r\n" not in data and time.monotonic() < deadline:
            chunk = sock.recv(65536)
            if not chunk:
                break
            data += chunk
    except OSError:
        pass
    if b"\r\n\r\n" not in data:
        return None
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    parts = lines[0].split(" ")
    if len(parts) < 2 or not parts[1].isdigit():
        return None
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return int(parts[1]), headers, body


def has_safety_headers(headers):
    return all(name.lower() in headers for name in SAFETY) and headers.get("x-frame-options") == "DENY"


def connect(port, source=ATTACKER, timeout=5):
    s = socket.socket()
    s.settimeout(timeout)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    return s


class Sender(threading.Thread):
    """Sends a head, then the body's pieces, until they end or the service stops taking them."""

    def __init__(self, sock, head, pieces):
        super().__init__(daemon=True)
        self.sock, self.head, self.pieces = sock, head, pieces
        self.sent = 0

    def run(self):
        try:
            self.sock.sendall(self.head)
            for piece in self.pieces:
                self.sock.sendall(piece)
                self.sent += len(piece)
        except OSError:
            pass


def gzip_of_zeros(total, piece=MIB):
    """Pieces of one gzip stream of `total` zero bytes (about a thousandth of that in all)."""
    z = zlib.compressobj(9, zlib.DEFLATED, 31)
    zeros = bytes(piece)
    out = []
    for _ in range(total // piece):
        out.append(z.compress(zeros))
    out.append(z.flush())
    return b"".join(out)


def pieces_of(data, size=65536):
    for at in range(0, len(data), size):
        yield data[at:at + size]


def chunked(pieces):
    for part in pieces:
        yield b"%x\r\n" % len(part) + part + b"\r\n"
    yield b"0\r\n\r\n"


def endless(piece, total):
    for _ in range(total // len(piece)):
        yield piece


def head(method, path, *fields):
    lines = [f"{method} {path} HTTP/1.1", "Host: 127.0.0.1", "User-Agent: Lousaviva/1.4.0", *fields]
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


def attack(port, name, request_head, pieces, expected):
    """One body attack: its refusal must arrive while the body is still being sent."""
    sock = connect(port)
    sender = Sender(sock, request_head, pieces)
    started = time.monotonic()
    sender.start()
    answer = read_answer(sock, 10)
    elapsed = time.monotonic() - started
    status = answer[0] if answer else None
    check(status == expected and elapsed < 3,
          f"{name}: {expected} before the body is read (got {status} after {elapsed:.1f} s, "
          f"{sender.sent // 1024} KiB sent)")
    if answer:
        check(has_safety_headers(answer[1]), f"{name}: the {status} carries the security headers")
    sock.close()
    sender.join(5)


def body_attacks(service):
    port = service.port
    pid = service.process.pid
    # Idle, after a first ordinary answer.
    warm = connect(port, PROBER)
    warm.sendall(head("GET", "/conta/estilo.css"))
    read_answer(warm, 5)
    warm.close()
    idle = vm_hwm_kib(pid)

    json_type = "Content-Type: application/json; charset=utf-8"
    # 421 bytes said to be brotli: refused from the head alone (the body never needs to come).
    attack(port, "brotli body of 421 bytes", head("POST", "/api/app/bot/ia", json_type, "Content-Encoding: br",
                                                 "Content-Length: 421"), [], 415)
    big_gzip = gzip_of_zeros(512 * MIB)
    attack(port, f"gzip body of {len(big_gzip) // 1024} KiB (512 MiB of zeros), chunked",
           head("POST", "/api/app/bot/ia", json_type, "Content-Encoding: gzip", "Transfer-Encoding: chunked"),
           chunked(pieces_of(big_gzip)), 415)
    attack(port, "plain chunked body of 256 MiB",
           head("POST", "/api/app/bot/ia", json_type, "Transfer-Encoding: chunked"),
           chunked(endless(b"x" * (4 * MIB), 256 * MIB)), 411)
    attack(port, "256 MiB body without a length, Connection: close",
           head("POST", "/api/app/bot/ia", json_type, "Connection: close"), endless(bytes(4 * MIB), 256 * MIB), 411)
    attack(port, "Content-Length of 200 MiB", head("POST", "/api/app/bot/ia", json_type, "Content-Length: %d" % (200 * MIB)),
           [], 413)
    attack(port, "64 KiB + 1 byte", head("POST", "/api/app/login/iniciar", json_type, "Content-Length: 65537"), [], 413)

    # Eight gzip bodies of 59 KiB (about 60 MiB of zeros each) at once.
    small_gzip = gzip_of_zeros(60 * MIB)[: 59 * 1024]
    socks = []
    for _ in range(8):
        s = connect(port)
        s.sendall(head("POST", "/api/app/bot/ia", json_type, "Content-Encoding: gzip",
                       "Content-Length: %d" % len(small_gzip)) + small_gzip)
        socks.append(s)
    statuses = [(read_answer(s, 10) or (None,))[0] for s in socks]
    for s in socks:
        s.close()
    check(statuses == [415] * 8, f"eight gzip bodies of 59 KiB at once: 415 each ({statuses})")

    grown = (vm_hwm_kib(pid) - idle) / 1024
    check(grown < 64, f"peak memory through the body attacks: idle + {grown:.1f} MiB (under 64 MiB)")

    # What the handlers never see still answers in the service's form.
    for name, raw, expected in (
        ("a request line that is not HTTP", b"GARBAGE\r\n\r\n", 400),
        ("a header without a colon", b"GET /conta/ HTTP/1.1\r\nHost: x\r\nbroken\r\n\r\n", 400),
        ("an unknown method", head("BREW", "/conta/entrar"), 405),
        ("a path that does not exist", head("GET", "/nada/../../etc/passwd"), 404),
        ("HTTP/2 spoken as text", b"GET / HTTP/2.0\r\n\r\n", 505),
        ("a head of 64 KiB", head("GET", "/conta/", "X-Long: " + "a" * 65536), 431),
    ):
        s = connect(port)
        try:
            s.sendall(raw)
        except OSError:
            pass
        answer = read_answer(s, 5)
        s.close()
        status = answer[0] if answer else None
        check(status == expected and answer is not None and has_safety_headers(answer[1]),
              f"{name}: {expected} with the security headers (got {status})")

    # An ordinary body, also behind "Expect: 100-continue", is still served.
    body = b'{"produto":"lousaviva","maquina":"transporte-0123456789","versao":"1.4.0"}'
    s = connect(port, PROBER)
    s.sendall(head("POST", "/api/app/login/iniciar", json_type, "Expect: 100-continue", "Content-Length: %d" % len(body)))
    first = read_answer(s, 5)
    s.sendall(body)
    second = read_answer(s, 5)
    s.close()
    check(first is not None and first[0] == 100 and second is not None and second[0] == 200,
          f"a body after 100 Continue is served ({first and first[0]}, {second and second[0]})")


def probe_plain(port):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=5, source_address=(PROBER, 0))
    try:
        c.request("GET", "/conta/estilo.css")
        return c.getresponse().status
    finally:
        c.close()


def probe_tls(port):
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    c = http.client.HTTPSConnection("127.0.0.1", port, timeout=5, source_address=(PROBER, 0), context=context)
    try:
        c.request("GET", "/conta/estilo.css")
        return c.getresponse().status
    finally:
        c.close()


def slow_attack(port, probe, tls, name, seconds=12):
    """Hundreds of slow connections from one address while a prober asks from another."""
    held = []
    for i in range(400):
        try:
            s = connect(port, timeout=2)
        except OSError:
            continue
        try:
            if not tls:
                # A slow head (slowloris), and every third one a slow body.
                if i % 3:
                    s.sendall(b"GET /conta/entrar HTTP/1.1\r\nHost: x\r\n")
                else:
                    s.sendall(head("POST", "/conta/entrar", "Content-Type: application/x-www-form-urlencoded",
                                   "Content-Length: 60000"))
            # Over TLS: never a byte, not even the handshake.
        except OSError:
            pass
        held.append(s)
    started = time.monotonic()
    times, statuses = [], []
    open_at_end = None
    closed_at = {}
    while time.monotonic() - started < seconds:
        t = time.monotonic()
        try:
            statuses.append(probe(port))
        except OSError as e:
            statuses.append(str(e))
        times.append(time.monotonic() - t)
        # Keep the slow ones going: a line or a few bytes each, and see which were closed.
        for s in held:
            if s in closed_at:
                continue
            try:
                if not tls:
                    s.send(b"X-a: b\r\n")
                s.setblocking(False)
                try:
                    if s.recv(65536) == b"":
                        closed_at[s] = time.monotonic() - started
                except BlockingIOError:
                    pass
                finally:
                    s.setblocking(True)
            except OSError:
                closed_at[s] = time.monotonic() - started
        if open_at_end is None and time.monotonic() - started > 1:
            open_at_end = sum(1 for s in held if s not in closed_at)
        time.sleep(0.25)
    still_open = sum(1 for s in held if s not in closed_at)
    for s in held:
        s.close()
    worst = max(times) if times else None
    check(all(st == 200 for st in statuses) and worst is not None and worst < 1.0,
          f"{name}: a prober from another address is answered within 1 s "
          f"({len(times)} probes, slowest {worst:.2f} s, {sum(1 for st in statuses if st != 200)} failed)")
    # 32 being read, and 8 times that waiting their turn: the rest are closed at once.
    check(open_at_end is not None and open_at_end <= 32 * 9,
          f"{name}: one address holds at most 32 + 256 connections ({open_at_end} of {len(held)} open after 1 s)")
    check(still_open == 0, f"{name}: the slow connections are closed by the request deadline "
          f"({still_open} still open after {seconds} s)")


def main():
    binary = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="conta-transporte.")
    try:
        # A short request deadline keeps the test short; the product's is 10 s.
        quick = ["--prazo-pedido", "3"]
        plain = h.Service(binary, os.path.join(folder, "plain"), extra=quick).start()
        try:
            body_attacks(plain)
            slow_attack(plain.port, probe_plain, False, "slow heads and bodies over HTTP", seconds=7)
            check(plain.process.poll() is None, "the service is still running")
        finally:
            plain.stop()
        certs = os.path.join(folder, "certs")
        ts.make_certs(certs)
        secure = h.Service(binary, os.path.join(folder, "tls"), tls=certs, extra=quick).start()
        try:
            slow_attack(secure.port, probe_tls, True, "idle TCP connections over HTTPS", seconds=6)
        finally:
            secure.stop()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        print(f"{len(failures)} failed")
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
