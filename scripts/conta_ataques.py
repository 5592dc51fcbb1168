#!/usr/bin/env python3
"""Helpers of scripts/conta-ataques.sh (not a test of the test command).

  token BASE EMAIL SENHA MAQUINA       signs a computer in (page and forms as a browser
                                       posts them); prints the device token
  cookie BASE EMAIL SENHA              signs in on the site; prints "nome=valor" of its cookies
  probe PORT SECONDS [--tls]           a prober from 127.0.0.2 asking for the stylesheet every
                                       0.2 s; prints one line: probes, failures, p99, slowest
  bodies PORT PID                      the compressed, chunked and length-less bodies; one line
                                       per attack, then the peak memory over idle
  tls-suites JSONFILE                  from testssl.sh's JSON: the TLS 1.2 suites offered and
                                       whether each has forward secrecy and AEAD
"""

import http.client
import http.cookiejar
import json
import os
import socket
import ssl
import sys
import threading
import time
import urllib.request
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "test_servers"))
import conta_harness as h  # noqa: E402

MIB = 1024 * 1024


def post(base, path, body):
    request = urllib.request.Request(f"{base}/api/app/{path}", data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json; charset=utf-8"})
    with urllib.request.urlopen(request, timeout=15) as r:
        return json.loads(r.read())


def token(base, email, password, machine):
    started = post(base, "login/iniciar", {"produto": "lousaviva", "maquina": machine, "versao": "1.4.0"})
    h.authorise(started["url"], email, password)
    answer = post(base, "login/concluir", {"codigo": started["codigo"], "maquina": machine})
    print(answer["token"])


def cookie(base, email, password):
    b = h.Browser()
    b.open(base + "/conta/entrar")
    if b.field_named("password"):
        b.sign_in(email, password)
    print("; ".join(f"{c.name}={c.value}" for c in b.jar))


def probe(port, seconds, tls):
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    times, failed = [], 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        t0 = time.monotonic()
        try:
            if tls:
                c = http.client.HTTPSConnection("127.0.0.1", port, timeout=5, context=context,
                                                source_address=("127.0.0.2", 0))
            else:
                c = http.client.HTTPConnection("127.0.0.1", port, timeout=5, source_address=("127.0.0.2", 0))
            c.request("GET", "/conta/estilo.css")
            if c.getresponse().status != 200:
                failed += 1
            c.close()
        except (OSError, http.client.HTTPException):
            failed += 1
        times.append(time.monotonic() - t0)
        time.sleep(0.2)
    times.sort()
    p99 = times[min(len(times) - 1, int(len(times) * 0.99))] if times else 0
    print(f"prober from another address: {len(times)} probes, {failed} failed, p99 {p99:.2f} s, "
          f"slowest {times[-1] if times else 0:.2f} s")


def vm_hwm(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0


def status_of(sock, seconds=60):
    sock.settimeout(seconds)
    data = b""
    try:
        while b"\r\n" not in data:
            piece = sock.recv(4096)
            if not piece:
                break
            data += piece
    except OSError:
        pass
    parts = data.split(b" ")
    return parts[1].decode() if len(parts) > 1 else "nenhuma resposta"


def send_all(sock, head, pieces):
    def run():
        try:
            sock.sendall(head)
            for p in pieces:
                sock.sendall(p)
        except OSError:
            pass
    t = threading.Thread(target=run, daemon=True)
    t.start()
    return t


def gzip_pieces(total):
    z = zlib.compressobj(9, zlib.DEFLATED, 31)
    zeros = bytes(MIB)
    for _ in range(total // MIB):
        out = z.compress(zeros)
        if out:
            yield out
    yield z.flush()


def chunked(pieces):
    for p in pieces:
        yield b"%x\r\n" % len(p) + p + b"\r\n"
    yield b"0\r\n\r\n"


def bodies(port, pid):
    idle = vm_hwm(pid)
    head = "POST /api/app/bot/ia HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n{}\r\n"
    attacks = [
        ("corpo brotli de 421 bytes (Content-Encoding: br)", head.format("Content-Encoding: br\r\nContent-Length: 421\r\n"),
         lambda: [bytes(421)]),
        ("gzip de 1 GiB de zeros, chunked", head.format("Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n"),
         lambda: chunked(gzip_pieces(1024 * MIB))),
        ("corpo chunked de 400 MB", head.format("Transfer-Encoding: chunked\r\n"),
         lambda: chunked(bytes(4 * MIB) for _ in range(100))),
        ("200 MB sem tamanho, Connection: close", head.format("Connection: close\r\n"),
         lambda: (bytes(4 * MIB) for _ in range(50))),
    ]
    for name, text, pieces in attacks:
        s = socket.create_connection(("127.0.0.1", port))
        t0 = time.monotonic()
        send_all(s, text.encode(), pieces())
        status = status_of(s)
        print(f"  {name}: {status} em {time.monotonic() - t0:.2f} s")
        s.close()
    z = zlib.compressobj(9, zlib.DEFLATED, 31)
    small = (z.compress(bytes(64 * MIB)) + z.flush())[:59 * 1024]
    socks = []
    for _ in range(8):
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall((head.format(f"Content-Encoding: gzip\r\nContent-Length: {len(small)}\r\n")).encode() + small)
        socks.append(s)
    print(f"  oito gzip de 59 KB ao mesmo tempo: {' '.join(status_of(s) for s in socks)}")
    for s in socks:
        s.close()
    print(f"pico de memória: ocioso {idle:.1f} MB, depois dos ataques {vm_hwm(pid):.1f} MB "
          f"(+{vm_hwm(pid) - idle:.1f} MB)")


def tls_suites(path):
    with open(path) as f:
        findings = json.load(f)
    names = []
    order = ""
    for x in findings:
        ident, finding = str(x.get("id", "")), str(x.get("finding", ""))
        if ident.startswith(("cipher_x", "cipher-tls")) and finding.split():
            names.append(finding.split()[-1])
        elif ident == "cipher_order" or ident.startswith("cipherorder"):
            order = order or finding
    tls13 = [n for n in names if n.startswith(("TLS_AES_", "TLS_CHACHA20_"))]
    tls12 = [n for n in names if n not in tls13]
    weak = [n for n in tls12 if not (n.startswith("TLS_ECDHE_") and ("_GCM_" in n or "CHACHA20" in n))]
    print(f"{len(tls12)} suites TLS 1.2, {len(weak)} sem ECDHE+AEAD{': ' + ', '.join(weak) if weak else ''}; "
          f"{len(tls13)} TLS 1.3; ordem do servidor: {order or '?'}")


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "token":
        token(*args)
    elif command == "cookie":
        cookie(*args)
    elif command == "probe":
        probe(int(args[0]), float(args[1]), "--tls" in args)
    elif command == "bodies":
        bodies(int(args[0]), int(args[1]))
    elif command == "tls-suites":
        tls_suites(args[0])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
