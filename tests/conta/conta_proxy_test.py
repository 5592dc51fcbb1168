#!/usr/bin/env python3
"""Two instances of lousaviva-conta on one PostgreSQL behind nginx, which ends TLS with a
throw-away certificate, configured by the very file the README shows
(server/nginx/lousaviva-conta.conf, with only its ports and certificate paths changed).

- The program's sign-in, as its client sends it, through nginx: "login/iniciar", the page
  in a browser (the site's forms, the test authority's certificate verified), the polls of
  "login/concluir" until the token, and the AI configuration with it.
- Slow clients against nginx (hundreds of connections from one address sending their heads
  a line at a time) leave the service answering a prober from another address within 1 s.
- One instance killed with SIGKILL in the middle of a stream of requests: the other serves
  them, and a whole sign-in still goes through.

About 30 s. usage: conta_proxy_test.py LOUSAVIVA_CONTA PG_STATE_FILE
"""

import http.client
import json
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "test_servers"))
import conta_harness as h  # noqa: E402
import lousaviva_test_server as ts  # noqa: E402

CONFIG = os.path.join(ROOT, "server", "nginx", "lousaviva-conta.conf")
EMAIL = "proxy@escola.example"
PASSWORD = "lousa-Viva 2026!"
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def nginx_binary():
    for path in ("/usr/sbin/nginx", shutil.which("nginx") or ""):
        if path and os.access(path, os.X_OK):
            return path
    return None


class Nginx:
    def __init__(self, folder, port, upstreams, certs):
        self.folder, self.port = folder, port
        with open(CONFIG, encoding="utf-8") as f:
            text = f.read()
        replacements = [
            ("server 127.0.0.1:8787 ", f"server 127.0.0.1:{upstreams[0]} "),
            ("server 127.0.0.1:8788 ", f"server 127.0.0.1:{upstreams[1]} "),
            ("listen 443 ssl;", f"listen 127.0.0.1:{port} ssl;"),
            ("/etc/ssl/certs/conta.escola.br.pem", os.path.join(certs, "server.pem")),
            ("/etc/ssl/private/conta.escola.br.key", os.path.join(certs, "server.key")),
        ]
        for old, new in replacements:
            if text.count(old) != 1:
                raise SystemExit(f"{CONFIG} no longer holds {old!r} once: update this test with it")
            text = text.replace(old, new)
        for sub in ("tmp", "logs"):
            os.makedirs(os.path.join(folder, sub), exist_ok=True)
        with open(os.path.join(folder, "lousaviva-conta.conf"), "w") as f:
            f.write(text)
        temp = os.path.join(folder, "tmp")
        with open(os.path.join(folder, "nginx.conf"), "w") as f:
            f.write(f"""daemon off;
worker_processes 1;
pid {folder}/nginx.pid;
error_log {folder}/logs/error.log warn;
events {{ worker_connections 2048; }}
http {{
    access_log off;
    client_body_temp_path {temp}/body;
    proxy_temp_path {temp}/proxy;
    fastcgi_temp_path {temp}/fastcgi;
    uwsgi_temp_path {temp}/uwsgi;
    scgi_temp_path {temp}/scgi;
    include {folder}/lousaviva-conta.conf;
}}
""")
        self.process = None

    def start(self):
        self.process = subprocess.Popen([nginx_binary(), "-p", self.folder, "-c", os.path.join(self.folder, "nginx.conf"),
                                         "-e", os.path.join(self.folder, "logs", "error.log")],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("nginx ended at start: " + self.error_log())
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.5):
                    return self
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("nginx did not start listening: " + self.error_log())

    def error_log(self):
        try:
            with open(os.path.join(self.folder, "logs", "error.log")) as f:
                return f.read()[-2000:]
        except OSError:
            return ""

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGQUIT)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Client:
    """The program's account requests, as its client sends them, over verified HTTPS."""

    def __init__(self, port, ca, machine):
        self.port, self.machine = port, machine
        self.context = ssl.create_default_context(cafile=ca)

    def post(self, path, body, timeout=15):
        c = http.client.HTTPSConnection("127.0.0.1", self.port, timeout=timeout, context=self.context)
        try:
            c.request("POST", "/api/app/" + path, json.dumps(body, separators=(",", ":")).encode(),
                      {"Content-Type": "application/json; charset=utf-8", "User-Agent": "Lousaviva/1.4.0"})
            r = c.getresponse()
            raw = r.read()
            return r.status, json.loads(raw) if raw else None
        finally:
            c.close()

    def start(self):
        return self.post("login/iniciar", {"produto": "lousaviva", "maquina": self.machine, "versao": "1.4.0"})

    def complete(self, code):
        return self.post("login/concluir", {"codigo": code, "maquina": self.machine})

    def ai(self, token):
        return self.post("bot/ia", {"produto": "lousaviva", "maquina": self.machine, "token": token})


def sign_in(client, base, ca, label):
    status, started = client.start()
    url = started.get("url", "") if isinstance(started, dict) else ""
    check(status == 200 and url.startswith(base + "/conta/entrar?codigo="),
          f"{label}: login/iniciar through nginx names a page behind it ({status} {url[:60]})")
    if status != 200:
        return None
    status, answer = client.complete(started["codigo"])
    check(status == 200 and answer.get("status") == "pendente", f"{label}: polled before the browser: pending")
    page_status, text = h.authorise(url, EMAIL, PASSWORD, ca=ca)
    check(h.DONE_TEXT in text, f"{label}: the browser signs in and authorises through nginx ({page_status})")
    token = None
    for _ in range(10):
        status, answer = client.complete(started["codigo"])
        if status == 200 and answer.get("status") == "autorizado":
            token = answer.get("token")
            break
        time.sleep(0.3)
    check(token is not None and len(token) == 43, f"{label}: the next poll hands out the device token")
    if token:
        status, ai = client.ai(token)
        check(status == 200 and isinstance(ai, dict) and "ligada" in ai,
              f"{label}: the token fetches the AI configuration ({status})")
    return token


def probe(port, ca):
    context = ssl.create_default_context(cafile=ca)
    c = http.client.HTTPSConnection("127.0.0.1", port, timeout=5, context=context, source_address=("127.0.0.1", 0))
    try:
        c.request("GET", "/conta/estilo.css")
        return c.getresponse().status
    finally:
        c.close()


def slow_clients(port, ca, seconds=6):
    held = []
    for _ in range(300):
        try:
            s = socket.socket()
            s.settimeout(2)
            s.bind(("127.0.0.2", 0))
            s.connect(("127.0.0.1", port))
            held.append(s)
        except OSError:
            s.close()
    # A TLS handshake on each, then a head that never ends.
    context = ssl.create_default_context(cafile=ca)
    wrapped = []
    for s in held:
        try:
            t = context.wrap_socket(s, server_hostname="127.0.0.1")
            t.sendall(b"GET /conta/entrar HTTP/1.1\r\nHost: x\r\n")
            wrapped.append(t)
        except OSError:
            s.close()
    times, bad = [], 0
    started = time.monotonic()
    while time.monotonic() - started < seconds:
        t0 = time.monotonic()
        try:
            if probe(port, ca) != 200:
                bad += 1
        except OSError:
            bad += 1
        times.append(time.monotonic() - t0)
        for t in wrapped:
            try:
                t.send(b"X-a: b\r\n")
            except OSError:
                pass
        time.sleep(0.2)
    for t in wrapped:
        t.close()
    check(bad == 0 and max(times) < 1.0,
          f"slow heads against nginx ({len(wrapped)} connections): a prober is answered within 1 s "
          f"({len(times)} probes, slowest {max(times):.2f} s, {bad} failed)")


def kill_mid_stream(client, instances, base, ca):
    results = []
    stop = threading.Event()

    def stream():
        while not stop.is_set():
            try:
                status, answer = client.start()
                results.append((time.monotonic(), status))
            except (OSError, http.client.HTTPException, ValueError) as e:
                results.append((time.monotonic(), str(e)))
            time.sleep(0.1)

    worker = threading.Thread(target=stream, daemon=True)
    worker.start()
    time.sleep(1.5)
    killed_at = time.monotonic()
    instances[0].stop(signal.SIGKILL)
    time.sleep(3)
    stop.set()
    worker.join(20)
    before = [s for t, s in results if t < killed_at]
    after = [s for t, s in results if t >= killed_at + 0.5]
    check(before and all(s == 200 for s in before), f"the stream before the kill: {len(before)} answered 200")
    check(after and all(s == 200 for s in after),
          f"one instance killed mid-stream: the other answers every later request ({len(after)}: "
          f"{sorted(set(map(str, after)))})")
    sign_in(Client(client.port, ca, "maquina-depois-da-queda-0001"), base, ca, "after the kill")


def main():
    binary, pg_state = sys.argv[1], sys.argv[2]
    if not nginx_binary():
        print("nginx not found: install it (scripts/deps.sh)")
        return 1
    folder = tempfile.mkdtemp(prefix="conta-proxy.")
    os.chmod(folder, 0o755)  # nginx's workers run as an unprivileged user
    instances, proxy = [], None
    try:
        certs = os.path.join(folder, "certs")
        ts.make_certs(certs)
        ca = os.path.join(certs, "ca.pem")
        banco = h.pg_newdb(pg_state)
        port = h.free_port()
        base = f"https://127.0.0.1:{port}"
        data = os.path.join(folder, "dados")  # one folder: both instances share the server key
        for _ in range(2):
            instances.append(h.Service(binary, data, banco=banco, public=base,
                                       extra=["--proxy-confiavel", "127.0.0.1", "--limite-iniciar-endereco", "1000",
                                              "--limite-iniciar-maquina", "1000"]))
        instances[0].start()
        instances[1].start()
        instances[0].create_user(EMAIL, PASSWORD)
        proxy = Nginx(os.path.join(folder, "nginx"), port, [i.port for i in instances], certs).start()

        client = Client(port, ca, "maquina-atras-do-proxy-0001")
        sign_in(client, base, ca, "sign-in")
        slow_clients(port, ca)
        kill_mid_stream(client, instances, base, ca)
        if failures:
            print(proxy.error_log())
            for i in instances:
                print(i.log_tail())
    finally:
        if proxy:
            proxy.stop()
        for i in instances:
            i.stop()
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        print(f"{len(failures)} failed")
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
