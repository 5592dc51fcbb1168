#!/usr/bin/env python3
"""The service's sign-in pages in headless Chromium, with the requests the program sends.

A sign-in started as the program starts it ("login/iniciar"), its page opened, signed in
and authorised: the next "login/concluir" poll gets the device token, which then fetches
the AI configuration. The same page again (a used code) says so; a second sign-in refused
with "Recusar" is refused to the poll; an expired code gets its page and nothing else.
A screenshot of every page goes to the folder given.

usage: conta_browser_test.py LOUSAVIVA_CONTA SHOTS_FOLDER
"""

import json
import os
import sys
import tempfile
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "test_servers"))
import conta_harness as h  # noqa: E402

EMAIL = "professora@escola.example"
PASSWORD = "lousa-Viva 2026!"
MACHINE = "0123456789abcdef0123456789abcdef"
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def post(base, path, body):
    """One account request exactly as the program sends it: status and JSON answer."""
    data = json.dumps(body, ensure_ascii=False, separators=(",", ":")).encode()
    request = urllib.request.Request(f"{base}/api/app/{path}", data=data, method="POST", headers={
        "Content-Type": "application/json; charset=utf-8", "User-Agent": "Lousaviva/1.4.0"})
    try:
        with urllib.request.urlopen(request, timeout=15) as r:
            return r.status, json.loads(r.read())
    except urllib.error.HTTPError as e:
        return e.code, json.loads(e.read() or b"null")


def start(base, machine=MACHINE):
    status, answer = post(base, "login/iniciar", {"produto": "lousaviva", "maquina": machine, "versao": "1.4.0"})
    assert status == 200, (status, answer)
    return answer


def complete(base, code, machine=MACHINE):
    return post(base, "login/concluir", {"codigo": code, "maquina": machine})


def main():
    binary, shots = sys.argv[1], sys.argv[2]
    os.makedirs(shots, exist_ok=True)
    data = tempfile.mkdtemp(prefix="conta-browser.")
    service = h.Service(binary, data).start()
    browser = None
    try:
        service.create_user(EMAIL, PASSWORD)
        base = service.base
        browser = h.Chromium(shots)

        # ---- sign in and authorise
        sign_in = start(base)
        check(sign_in["url"].startswith(base + "/conta/entrar?codigo="), "the page lies under /conta/: " + sign_in["url"])
        check(sign_in["intervaloSegundos"] == 3 and sign_in["expiraEmSegundos"] == 600, "polled every 3 s, 10 minutes")
        check(complete(base, sign_in["codigo"]) == (200, {"status": "pendente"}), "pending before the browser")
        browser.open(sign_in["url"])
        browser.shot("1-entrar")
        check(browser.has_password_field(), "the first page asks for e-mail and password")
        browser.sign_in(EMAIL, "senha errada")
        browser.shot("1b-senha-errada")
        check(browser.has_password_field(), "a wrong password shows the form again")
        browser.sign_in(EMAIL, PASSWORD)
        browser.shot("2-confirmar")
        text = browser.text()
        check(h.AUTHORISE in text and h.REFUSE in text, "the confirmation has both buttons: " + text[:200])
        check("1.4.0" in text, "the confirmation names the program's version")
        check(MACHINE[:6] in text, "the confirmation names the computer")
        browser.press(h.AUTHORISE)
        browser.shot("3-pronto")
        check(h.DONE_TEXT in browser.text(), "the last page: " + browser.text()[:200])
        status, answer = complete(base, sign_in["codigo"])
        token = answer.get("token", "") if isinstance(answer, dict) else ""
        check(status == 200 and answer.get("status") == "autorizado" and len(token) == 43,
              f"the next poll gets the token ({status} {answer.get('status') if isinstance(answer, dict) else answer})")
        status, ai = post(base, "bot/ia", {"produto": "lousaviva", "maquina": MACHINE, "token": token})
        check(status == 200 and isinstance(ai.get("ligada"), bool), f"the token fetches the AI configuration: {status}")
        status, again = complete(base, sign_in["codigo"])
        check(not (status == 200 and again.get("status") == "autorizado"), "a used code hands out nothing more")

        # ---- the used page again
        browser.open(sign_in["url"])
        browser.shot("4-codigo-usado")
        check(not browser.has_password_field() and h.AUTHORISE not in browser.text(),
              "a used code's page offers nothing: " + browser.text()[:200])

        # ---- a refusal (the site's session is still open: straight to the confirmation)
        refused = start(base)
        browser.open(refused["url"])
        if browser.has_password_field():
            browser.sign_in(EMAIL, PASSWORD)
        browser.shot("5-confirmar-de-novo")
        browser.press(h.REFUSE)
        browser.shot("6-recusado")
        status, answer = complete(base, refused["codigo"])
        check(status != 200 or answer.get("status") not in ("autorizado", "pendente"),
              f"a refused sign-in is refused to the poll: {status} {answer}")

        # ---- an unknown code, and one that expired
        browser.open(base + "/conta/entrar?codigo=naoexiste")
        browser.shot("7-codigo-desconhecido")
        check(not browser.has_password_field() and h.AUTHORISE not in browser.text(),
              "an unknown code's page offers nothing")
        expired = start(base)
        service.expire_codes()
        browser.open(expired["url"])
        browser.shot("8-codigo-vencido")
        check(not browser.has_password_field() and h.AUTHORISE not in browser.text(),
              "an expired code's page offers nothing: " + browser.text()[:200])
        status, answer = complete(base, expired["codigo"])
        check(status != 200 or answer.get("status") not in ("autorizado", "pendente"),
              f"an expired code is refused to the poll: {status} {answer}")
        # Nothing secret in the log.
        log = service.log_tail() if len(service.log_tail()) < 2000 else open(service.log_path).read()
        check(token not in log and PASSWORD not in log and sign_in["codigo"] not in log, "no secret in the log")
    finally:
        if browser:
            browser.close()
        service.stop()
        if failures:
            print(service.log_tail(), file=sys.stderr)
        h.shutil.rmtree(data, ignore_errors=True)
    print(f"screenshots in {shots}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
