#!/usr/bin/env python3
"""The service killed with SIGKILL in the middle of a stream of sign-ins, then started again.

Several clients sign in at once, each as the program and a browser would: "login/iniciar",
the page's confirmation, then "login/concluir" polls until an answer (polling on through
connection errors, as the program does). Half-way the service is killed and started again
on the same database. Every answer any client saw must be a success or an error, never a
wrong one; every token handed out must work and be one of its account's devices; every
account must still sign in; and a sign-in a browser saw confirmed must end in a token.

usage: conta_faults_test.py LOUSAVIVA_CONTA [PG_STATE_FILE]
"""

import http.client
import json
import os
import secrets
import signal
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "test_servers"))
import conta_harness as h  # noqa: E402

CLIENTS = 5
SIGN_INS_EACH = 8          # 40 sign-ins in all: within the per-address limit of the service
KILL_AFTER = 14            # started sign-ins before the kill
PASSWORD = "lousa-Viva 2026!"
TOKEN_CHARS = set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_")


class WrongAnswer(Exception):
    pass


def post(base, path, body):
    """(status, JSON) of an answer, or None when no answer came."""
    data = json.dumps(body, separators=(",", ":")).encode()
    request = urllib.request.Request(f"{base}/api/app/{path}", data=data, method="POST", headers={
        "Content-Type": "application/json; charset=utf-8", "User-Agent": "Lousaviva/1.4.0"})
    try:
        try:
            with urllib.request.urlopen(request, timeout=15) as r:
                status, raw = r.status, r.read()
        except urllib.error.HTTPError as e:
            status, raw = e.code, e.read()
    except (OSError, urllib.error.URLError, http.client.HTTPException):
        # No answer, or one the kill cut off after its headers: no answer either.
        return None
    try:
        answer = json.loads(raw)
    except ValueError:
        raise WrongAnswer(f"{path}: {status} with a body that is not JSON: {raw[:100]!r}")
    if status >= 300:
        if not (isinstance(answer, dict) and isinstance(answer.get("erro"), str) and answer["erro"]):
            raise WrongAnswer(f"{path}: error {status} without its text: {raw[:100]!r}")
        if status not in (400, 401, 403, 404, 409, 410, 429, 500, 503):
            raise WrongAnswer(f"{path}: unexpected status {status}")
    return status, answer


class Client(threading.Thread):
    def __init__(self, n, base_of, stats):
        super().__init__(daemon=True)
        self.email = f"cliente{n}@escola.example"
        self.base_of = base_of
        self.stats = stats
        self.browser = None
        self.tokens = []         # (token, machine)
        self.errors = 0
        self.failure = None

    def browser_confirms(self, url):
        """True when the browser saw "Pronto"; False after an error; raises on a wrong page."""
        try:
            if self.browser is None:
                self.browser = h.Browser()
            self.browser.open(url)
            if self.browser.field_named("password"):
                self.browser.sign_in(self.email, PASSWORD)
            if h.AUTHORISE not in self.browser.text():
                return False   # e.g. the service was just restarted and this page said it failed
            self.browser.submit(button=h.AUTHORISE)
        except (OSError, urllib.error.URLError, RuntimeError):
            return False
        if self.browser.status == 200 and h.DONE_TEXT in self.browser.text():
            return True
        return False

    def one(self):
        machine = secrets.token_hex(16)
        base = self.base_of()
        started = post(base, "login/iniciar", {"produto": "lousaviva", "maquina": machine, "versao": "1.4.0"})
        if started is None or started[0] != 200:
            self.errors += 1
            return
        answer = started[1]
        if not (isinstance(answer.get("codigo"), str) and answer.get("url", "").startswith(base + "/conta/entrar?codigo=")):
            raise WrongAnswer(f"login/iniciar answered {answer}")
        with self.stats["lock"]:
            self.stats["started"] += 1
        code = answer["codigo"]
        confirmed = False
        lost_poll = False   # a poll after the confirmation got no answer: it may have taken the token
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if not confirmed:
                confirmed = self.browser_confirms(answer["url"])
            polled = post(base, "login/concluir", {"codigo": code, "maquina": machine})
            if polled is None:
                lost_poll = lost_poll or confirmed
                time.sleep(0.2)
                continue
            status, result = polled
            if status != 200:
                if confirmed and status not in (429, 503):
                    # The code was confirmed but its token was never seen: only a poll whose
                    # answer was lost may take it. Any other refusal is a wrong answer.
                    if not lost_poll:
                        raise WrongAnswer(f"a confirmed code was refused: {status} {result}")
                self.errors += 1
                return
            state = result.get("status")
            if state == "pendente":
                time.sleep(0.05)
                continue
            if state == "autorizado":
                token = result.get("token", "")
                if len(token) != 43 or not set(token) <= TOKEN_CHARS:
                    raise WrongAnswer(f"authorised with a token that is not one: {result}")
                self.tokens.append((token, machine))
                return
            if state in ("recusado", "expirado") and not (confirmed and not lost_poll):
                # Spent by a poll whose answer the kill cut off, or never confirmed.
                self.errors += 1
                return
            raise WrongAnswer(f"login/concluir answered {result} (confirmed: {confirmed})")
        raise WrongAnswer("a sign-in never ended")

    def run(self):
        try:
            for _ in range(SIGN_INS_EACH):
                self.one()
        except WrongAnswer as e:
            self.failure = str(e)
        except Exception as e:  # noqa: BLE001 - reported as the test's failure
            self.failure = f"{type(e).__name__}: {e}"


def main():
    binary = sys.argv[1]
    banco = h.pg_newdb(sys.argv[2]) if len(sys.argv) > 2 else None
    data = tempfile.mkdtemp(prefix="conta-faults.")
    service = h.Service(binary, data, banco=banco).start()
    failures = []
    try:
        for n in range(CLIENTS):
            service.create_user(f"cliente{n}@escola.example", PASSWORD)
        service.set_ai(None, "https://ia.example.com/v1", "sk-padrao")
        stats = {"lock": threading.Lock(), "started": 0}
        clients = [Client(n, lambda: service.base, stats) for n in range(CLIENTS)]
        for c in clients:
            c.start()
        deadline = time.monotonic() + 120
        while stats["started"] < KILL_AFTER and time.monotonic() < deadline and any(c.is_alive() for c in clients):
            time.sleep(0.01)
        killed_at = stats["started"]
        service.stop(signal.SIGKILL)
        time.sleep(0.5)
        service.start()
        for c in clients:
            c.join(180)
        print(f"killed after {killed_at} started sign-ins; "
              f"{sum(len(c.tokens) for c in clients)} tokens, {sum(c.errors for c in clients)} errors seen")
        for c in clients:
            if c.is_alive():
                failures.append(f"{c.email}: still running")
            if c.failure:
                failures.append(f"{c.email}: {c.failure}")
        if killed_at < KILL_AFTER:
            failures.append(f"the stream had only {killed_at} sign-ins when it was killed")

        tokens = [t for c in clients for t, _ in c.tokens]
        if len(set(tokens)) != len(tokens):
            failures.append("a token was handed out twice")
        if not tokens:
            failures.append("no sign-in ended with a token")
        # Every token handed out works, and counts among its account's devices.
        for c in clients:
            for token, machine in c.tokens:
                answer = post(service.base, "bot/ia", {"produto": "lousaviva", "maquina": machine, "token": token})
                if answer is None or answer[0] != 200 or answer[1].get("ligada") is not True:
                    failures.append(f"{c.email}: a token handed out does not work: {answer}")
            listed = service.admin("dispositivos", c.email).stdout
            active = sum(1 for _, machine in c.tokens if machine[:8] in listed or machine in listed)
            if active != len(c.tokens):
                failures.append(f"{c.email}: {len(c.tokens)} tokens but {active} of their computers listed:\n{listed}")
        # Every account still signs in, and a sign-in after the restart works from start to end.
        for c in clients:
            code = post(service.base, "login/iniciar", {"produto": "lousaviva", "maquina": "f" * 32, "versao": "1.4.0"})
            if code is None or code[0] != 200:
                failures.append(f"no sign-in after the restart: {code}")
                break
            status, text = h.authorise(code[1]["url"], c.email, PASSWORD)
            if h.DONE_TEXT not in text:
                failures.append(f"{c.email} can no longer sign in: {status} {text[:200]}")
    finally:
        service.stop()
        if failures:
            print(service.log_tail(), file=sys.stderr)
        h.shutil.rmtree(data, ignore_errors=True)
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
