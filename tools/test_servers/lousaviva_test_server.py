#!/usr/bin/env python3
"""Stand-ins for the two outside services, for tests and for trying the AI path locally.

  make-certs DIR      a throw-away certificate authority (DIR/ca.pem) and a server
                      certificate for 127.0.0.1 and localhost signed by it
                      (DIR/server.pem, DIR/server.key), made with openssl.
  serve --kind chat|account [--tls DIR] [--port N] [--port-file F]
        [--record F] [--behaviour F]

Both serve on 127.0.0.1 only: https with DIR's certificate when --tls is given, plain
http otherwise. With --port 0 (the default) a free port is taken and written to the
port file. Every request is appended to the record file as one JSON line
{"method", "path", "headers": [[name, value], ...], "body"}.

The behaviour file (JSON, read again at every request, so a test can change it between
calls) tells the service how to answer; every key is optional:

  chat:     "delay_ms"   wait before answering
            "status"     the status to answer with (200)
            "body"       a raw body to send instead of the chat-completions answer
            "content"    the model's text in choices[0].message.content
            "pad_bytes"  make the answer at least this large
            "no_length"  send no Content-Length (the body ends when the connection does)
            "key"        the only key accepted (401 otherwise)
  account:  "paths": {"login/iniciar": {"delay_ms", "status", "body"}, ...} overrides
            "authorize_after"  polls answered "pendente" before "autorizado" (2)
            "token"      the device token handed out (a fresh one by default)
            "interval", "expires"  of the sign-in ("intervaloSegundos", "expiraEmSegundos")
            "url"        the sign-in page to send instead of this service's own
            "ai"         the answer of "bot/ia" for a signed-in device
                         ({"ligada": false} by default)

Opening the sign-in page (GET /conta/entrar?codigo=...) authorises the code at once, so
a teacher can sign in from a real browser. To try the AI locally:

  tools/test_servers/lousaviva_test_server.py serve --kind chat --port 8788 &
  echo '{"ai": {"ligada": true, "endereco": "http://127.0.0.1:8788/v1", "modelo": "teste",
        "chave": "sk-local", "pensar": false, "tempoLimiteSegundos": 10,
        "instrucoes": "Avalie o sinal.", "formato": "Responda em JSON."}}' > /tmp/conta.json
  tools/test_servers/lousaviva_test_server.py serve --kind account --port 8787 \
      --behaviour /tmp/conta.json &
  LOUSAVIVA_CONTA_URL=http://127.0.0.1:8787 scripts/run.sh
"""

import argparse
import http.server
import json
import os
import secrets
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

DEFAULT_CONTENT = json.dumps({"aprovar": True, "confianca": 87, "motivo": "tendência a favor do sinal"},
                             ensure_ascii=False)
TOKEN_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"


def make_certs(folder):
    os.makedirs(folder, exist_ok=True)

    def run(*args):
        subprocess.run(["openssl", *args], check=True, cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *curve, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=Lousaviva throw-away test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", *curve, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("basicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature,keyEncipherment\n"
                  "extendedKeyUsage=serverAuth\n"
                  "subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


class Service:
    """What both kinds share: the behaviour file, the record file and their locks."""

    def __init__(self, kind, record, behaviour):
        self.kind = kind
        self.record_path = record
        self.behaviour_path = behaviour
        self.lock = threading.Lock()
        # account state
        self.codes = {}          # code -> {"polls": n, "opened": bool}
        self.tokens = set()
        self.default_token = "".join(secrets.choice(TOKEN_ALPHABET) for _ in range(43))

    def behaviour(self):
        if not self.behaviour_path or not os.path.exists(self.behaviour_path):
            return {}
        with open(self.behaviour_path, encoding="utf-8") as f:
            text = f.read()
        return json.loads(text) if text.strip() else {}

    def record(self, method, path, headers, body):
        if not self.record_path:
            return
        line = json.dumps({"method": method, "path": path, "headers": headers,
                           "body": body.decode("utf-8", "replace")}, ensure_ascii=False)
        with self.lock, open(self.record_path, "a", encoding="utf-8") as f:
            f.write(line + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    service = None  # set on the subclass made for each server
    scheme = "http"

    def log_message(self, fmt, *args):
        pass

    def answer(self, status, body, content_type="application/json; charset=utf-8", no_length=False):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if not no_length:
            self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        try:
            self.wfile.write(data)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        self.service.record("GET", self.path, list(self.headers.items()), b"")
        if self.service.kind == "account" and url.path == "/conta/entrar":
            code = urllib.parse.parse_qs(url.query).get("codigo", [""])[0]
            with self.service.lock:
                if code in self.service.codes:
                    self.service.codes[code]["opened"] = True
                    found = True
                else:
                    found = False
            page = "<p>Conta conectada. Pode voltar ao Lousaviva.</p>" if found else "<p>Código desconhecido.</p>"
            self.answer(200 if found else 404, "<!doctype html><meta charset=utf-8>" + page, "text/html; charset=utf-8")
            return
        self.answer(404, json.dumps({"erro": "não encontrado"}, ensure_ascii=False))

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        self.service.record("POST", self.path, list(self.headers.items()), body)
        behaviour = self.service.behaviour()
        if self.service.kind == "chat":
            self.chat(behaviour)
        else:
            self.account(behaviour, body)

    def chat(self, b):
        time.sleep(b.get("delay_ms", 0) / 1000)
        if not self.path.rstrip("/").endswith("/chat/completions"):
            self.answer(404, json.dumps({"error": {"message": "not found"}}))
            return
        key = b.get("key")
        if key is not None and self.headers.get("Authorization") != "Bearer " + key:
            self.answer(401, json.dumps({"error": {"message": "invalid api key"}}))
            return
        status = b.get("status", 200)
        if "body" in b:
            text = b["body"]
        else:
            answer = {"id": "chatcmpl-test", "object": "chat.completion", "model": "teste",
                      "choices": [{"index": 0, "finish_reason": "stop",
                                   "message": {"role": "assistant", "content": b.get("content", DEFAULT_CONTENT)}}]}
            text = json.dumps(answer, ensure_ascii=False)
            pad = b.get("pad_bytes", 0)
            if pad > len(text):
                answer["filler"] = "x" * (pad - len(text))
                text = json.dumps(answer, ensure_ascii=False)
        self.answer(status, text, no_length=b.get("no_length", False))

    def account(self, b, raw):
        prefix = "/api/app/"
        if not self.path.startswith(prefix):
            self.answer(404, json.dumps({"erro": "não encontrado"}, ensure_ascii=False))
            return
        path = self.path[len(prefix):]
        override = b.get("paths", {}).get(path, {})
        time.sleep(override.get("delay_ms", 0) / 1000)
        if "status" in override or "body" in override:
            self.answer(override.get("status", 200), override.get("body", ""))
            return
        try:
            request = json.loads(raw.decode("utf-8"))
            if not isinstance(request, dict):
                raise ValueError
        except ValueError:
            self.answer(400, json.dumps({"erro": "pedido inválido"}, ensure_ascii=False))
            return
        s = self.service
        token = b.get("token", s.default_token)
        if path == "login/iniciar":
            code = secrets.token_urlsafe(12)
            with s.lock:
                s.codes[code] = {"polls": 0, "opened": False}
            base = f"{self.scheme}://{self.headers.get('Host', '127.0.0.1')}"
            url = b.get("url", f"{base}/conta/entrar?codigo={code}")
            self.reply({"codigo": code, "url": url, "intervaloSegundos": b.get("interval", 2),
                        "expiraEmSegundos": b.get("expires", 600)})
        elif path == "login/concluir":
            code = request.get("codigo")
            with s.lock:
                entry = s.codes.get(code)
                if entry is None:
                    answer = None
                else:
                    entry["polls"] += 1
                    if entry["opened"] or entry["polls"] > b.get("authorize_after", 2):
                        del s.codes[code]
                        s.tokens.add(token)
                        answer = {"status": "autorizado", "token": token}
                    else:
                        answer = {"status": "pendente"}
            if answer is None:
                self.answer(400, json.dumps({"erro": "código desconhecido"}, ensure_ascii=False))
            else:
                self.reply(answer)
        elif path == "sair":
            with s.lock:
                s.tokens.discard(request.get("token"))
            self.reply({"ok": True})
        elif path == "bot/ia":
            with s.lock:
                known = request.get("token") in s.tokens
            if not known:
                self.answer(401, json.dumps({"erro": "sessão inválida — entre de novo"}, ensure_ascii=False))
            else:
                self.reply(b.get("ai", {"ligada": False}))
        else:
            self.answer(404, json.dumps({"erro": "não encontrado"}, ensure_ascii=False))

    def reply(self, value):
        self.answer(200, json.dumps(value, ensure_ascii=False))


def serve(args):
    service = Service(args.kind, args.record, args.behaviour)
    handler = type("BoundHandler", (Handler,), {"service": service, "scheme": "https" if args.tls else "http"})
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    server.daemon_threads = True
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(args.tls, "server.pem"), os.path.join(args.tls, "server.key"))
        server.socket = context.wrap_socket(server.socket, server_side=True)
    port = server.server_address[1]
    if args.port_file:
        folder = os.path.dirname(os.path.abspath(args.port_file))
        with tempfile.NamedTemporaryFile("w", dir=folder, delete=False) as f:
            f.write(str(port))
        os.replace(f.name, args.port_file)
    else:
        print(port, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    certs = sub.add_parser("make-certs")
    certs.add_argument("folder")
    s = sub.add_parser("serve")
    s.add_argument("--kind", choices=["chat", "account"], required=True)
    s.add_argument("--tls", metavar="DIR")
    s.add_argument("--port", type=int, default=0)
    s.add_argument("--port-file")
    s.add_argument("--record")
    s.add_argument("--behaviour")
    args = parser.parse_args()
    if args.command == "make-certs":
        make_certs(args.folder)
    else:
        serve(args)


if __name__ == "__main__":
    sys.exit(main())
