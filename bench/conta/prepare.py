#!/usr/bin/env python3
"""Signed-in devices and pending sign-in codes on a running account service, for conta_load.

usage: prepare.py BASE_URL EMAIL PASSWORD DEVICES CODES DEVICES_FILE CODES_FILE

Each device is signed in as the program and a browser do it (login/iniciar, the page's
forms, login/concluir); each code is a sign-in started and left waiting. Lines are
"MAQUINA TOKEN" and "MAQUINA CODIGO".
"""

import json
import os
import secrets
import sys
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "test_servers"))
import conta_harness as h  # noqa: E402


def post(base, path, body):
    request = urllib.request.Request(f"{base}/api/app/{path}", data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json; charset=utf-8"})
    with urllib.request.urlopen(request, timeout=30) as r:
        return json.loads(r.read())


def main():
    base, email, password, devices, codes, devices_file, codes_file = sys.argv[1:8]
    browser = h.Browser()
    with open(devices_file, "w") as out:
        for _ in range(int(devices)):
            machine = secrets.token_hex(16)
            start = post(base, "login/iniciar", {"produto": "lousaviva", "maquina": machine, "versao": "1.4.0"})
            browser.open(start["url"])
            if browser.field_named("password"):
                browser.sign_in(email, password)
            browser.submit(button=h.AUTHORISE)
            done = post(base, "login/concluir", {"codigo": start["codigo"], "maquina": machine})
            if done.get("status") != "autorizado":
                raise SystemExit(f"sign-in not authorised: {done}")
            out.write(f"{machine} {done['token']}\n")
    with open(codes_file, "w") as out:
        for _ in range(int(codes)):
            machine = secrets.token_hex(16)
            start = post(base, "login/iniciar", {"produto": "lousaviva", "maquina": machine, "versao": "1.4.0"})
            out.write(f"{machine} {start['codigo']}\n")


if __name__ == "__main__":
    main()
