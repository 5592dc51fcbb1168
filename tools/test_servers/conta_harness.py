#!/usr/bin/env python3
"""Helpers for running the account service lousaviva-conta in tests and by hand.

  pg start STATE        a throw-away PostgreSQL cluster in a fresh folder under the
                        temporary folder, reachable only through a Unix socket; the
                        folder's path is written to the file STATE. As root the cluster
                        runs as an unprivileged system user (initdb refuses root).
  pg newdb STATE        a fresh empty database in that cluster; prints its address
                        (postgresql:///NAME?host=SOCKET&user=lousaviva).
  pg stop STATE         stops the cluster and removes its folder and the file STATE.
  browser URL --email E --senha S [--recusar] [--ca F] [--shots DIR] [--chromium]
                        what a person does in a browser on the sign-in page URL: signs
                        in, then authorises the computer (or refuses it); prints the
                        text of the last page, then "código da página: ABCD-EFGH", the
                        check code the confirmation showed. Plain HTTP forms with the site's cookie,
                        as a browser without JavaScript sends them; with --chromium a
                        headless Chromium (run this with the system's python3, which has
                        Selenium) and a screenshot of each page in --shots.

As a module it also starts and stops the service itself (Service) for the Python tests.
"""

import argparse
import glob
import html.parser
import http.cookiejar
import os
import pwd
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

DB_USER = "lousaviva"
DONE_TEXT = "Pronto — pode voltar ao Lousaviva."
AUTHORISE = "Autorizar este computador"
REFUSE = "Recusar"


# ---------------------------------------------------------------- PostgreSQL cluster

def pg_bin(name):
    found = sorted(glob.glob(f"/usr/lib/postgresql/*/bin/{name}"),
                   key=lambda p: int(p.split("/")[4]) if p.split("/")[4].isdigit() else 0)
    if found:
        return found[-1]
    path = shutil.which(name)
    if not path:
        raise SystemExit(f"{name} not found: install postgresql")
    return path


def cluster_user():
    """The account the cluster runs as: ourselves, or an unprivileged one as root."""
    if os.getuid() != 0:
        return None
    for name in ("postgres", "nobody"):
        try:
            return pwd.getpwnam(name)
        except KeyError:
            pass
    raise SystemExit("no unprivileged user to run PostgreSQL as")


def as_cluster_user(args):
    user = cluster_user()
    return args if user is None else ["runuser", "-u", user.pw_name, "--", *args]


def pg_start(state):
    if os.path.exists(state):
        pg_stop(state)
    folder = tempfile.mkdtemp(prefix="lousaviva-pg.")
    user = cluster_user()
    if user is not None:
        os.chown(folder, user.pw_uid, user.pw_gid)
    os.chmod(folder, 0o700 if user is None else 0o755)
    data = os.path.join(folder, "data")
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.STDOUT}
    subprocess.run(as_cluster_user([pg_bin("initdb"), "-D", data, "-U", DB_USER, "--auth=trust",
                                    "-E", "UTF8", "--no-locale", "--no-sync"]), check=True, **quiet)
    # No TCP at all: the socket in the cluster's own folder is the only way in.
    options = f"-c listen_addresses='' -k {folder} -c fsync=off -c max_connections=300"
    subprocess.run(as_cluster_user([pg_bin("pg_ctl"), "-D", data, "-l", os.path.join(folder, "log"),
                                    "-w", "-t", "60", "-o", options, "start"]), check=True, **quiet)
    with open(state + ".tmp", "w") as f:
        f.write(folder)
    os.replace(state + ".tmp", state)
    print(folder)


def pg_folder(state):
    with open(state) as f:
        return f.read().strip()


def pg_newdb(state, name=None):
    folder = pg_folder(state)
    name = name or "t" + next(tempfile._get_candidate_names()).lower().replace("_", "")
    subprocess.run([pg_bin("createdb"), "-h", folder, "-U", DB_USER, name], check=True)
    return f"postgresql:///{name}?host={folder}&user={DB_USER}"


def pg_stop(state):
    try:
        folder = pg_folder(state)
    except FileNotFoundError:
        return
    if folder.startswith(tempfile.gettempdir() + "/lousaviva-pg.") and os.path.isdir(folder):
        subprocess.run(as_cluster_user([pg_bin("pg_ctl"), "-D", os.path.join(folder, "data"), "-m", "immediate",
                                        "-w", "stop"]), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(folder, ignore_errors=True)
    os.remove(state)


# ---------------------------------------------------------------- the service

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Service:
    """One lousaviva-conta process on a free port of 127.0.0.1."""

    def __init__(self, binary, data, banco=None, tls=None, public=None, port=None, log=None, extra=()):
        self.binary, self.data, self.banco, self.tls = binary, data, banco, tls
        self.extra = list(extra)  # more options for serving
        self.port = port or free_port()
        self.public = public
        self.log_path = log or os.path.join(data, f"service-{self.port}.log")
        self.process = None

    @property
    def base(self):
        return f"{'https' if self.tls else 'http'}://127.0.0.1:{self.port}"

    def common(self):
        args = ["--dados", self.data]
        if self.banco:
            args += ["--banco", self.banco]
        return args

    def start(self, wait=True):
        args = [self.binary, "--porta", str(self.port), *self.common()]
        if self.tls:
            args += ["--certificado", os.path.join(self.tls, "server.pem"), "--chave", os.path.join(self.tls, "server.key")]
        if self.public:
            args += ["--endereco-publico", self.public]
        args += self.extra
        os.makedirs(self.data, exist_ok=True)
        log = open(self.log_path, "ab")
        self.process = subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT)
        log.close()
        if wait:
            self.wait_ready()
        return self

    def wait_ready(self, seconds=30):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"lousaviva-conta ended at start ({self.process.returncode}): {self.log_tail()}")
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.5):
                    return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("lousaviva-conta did not start listening: " + self.log_tail())

    def log_tail(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()[-2000:]
        except OSError:
            return ""

    def stop(self, sig=None):
        if self.process and self.process.poll() is None:
            if sig is None:
                self.process.terminate()
            else:
                self.process.send_signal(sig)
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode if self.process else None

    def admin(self, *args, stdin=None, check=True):
        result = subprocess.run([self.binary, *args, *self.common()], input=stdin, capture_output=True, text=True)
        if check and result.returncode != 0:
            raise RuntimeError(f"lousaviva-conta {' '.join(args)}: {result.returncode} {result.stderr}")
        return result

    def sql(self, statement):
        """Runs one statement on the service's database from outside (tests that age its data)."""
        if self.banco:
            subprocess.run(["psql", "-q", "-v", "ON_ERROR_STOP=1", self.banco, "-c", statement], check=True,
                           stdout=subprocess.DEVNULL)
            return
        files = [f for f in glob.glob(os.path.join(self.data, "*"))
                 if os.path.isfile(f) and not f.endswith(("-wal", "-shm", ".log", ".key", "-journal"))
                 and open(f, "rb").read(16) == b"SQLite format 3\0"]
        if len(files) != 1:
            raise RuntimeError(f"no single SQLite file in {self.data}: {files}")
        subprocess.run(["sqlite3", "-bail", files[0], ".timeout 5000", statement], check=True,
                       stdout=subprocess.DEVNULL)

    def expire_codes(self):
        """Every sign-in code as if its ten minutes had passed."""
        self.sql("UPDATE codigos SET expira = 1")

    def create_user(self, email, password):
        # Asked twice when the service confirms it; extra lines are never read.
        return self.admin("usuario", "criar", email, stdin=f"{password}\n{password}\n")

    def set_ai(self, who, endereco, chave, modelo="teste", pensar=False, tempo=20,
               instrucoes="Avalie o sinal.", formato="Responda em JSON.", limite=None):
        folder = tempfile.mkdtemp(prefix="conta-ia.")
        try:
            files = {}
            for name, text in (("chave", chave), ("instrucoes", instrucoes), ("formato", formato)):
                files[name] = os.path.join(folder, name)
                with open(files[name], "w", encoding="utf-8") as f:
                    f.write(text)
            target = ["--padrao"] if who is None else [who]
            return self.admin("ia", "definir", *target, "--endereco", endereco, "--modelo", modelo,
                              "--chave-arquivo", files["chave"], "--pensar", "sim" if pensar else "nao",
                              "--tempo", str(tempo), "--instrucoes-arquivo", files["instrucoes"],
                              "--formato-arquivo", files["formato"],
                              *(["--limite-diario", str(limite)] if limite is not None else []))
        finally:
            shutil.rmtree(folder, ignore_errors=True)


# ---------------------------------------------------------------- a browser without JavaScript

class _Forms(html.parser.HTMLParser):
    """Every form of a page with its fields and submit buttons, and the page's text."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.forms = []
        self.text = []
        self._button = None
        self._skip = 0

    def handle_starttag(self, tag, attrs):
        a = {k: (v or "") for k, v in attrs}
        if tag in ("style", "script", "title"):
            self._skip += 1
        if tag == "form":
            self.forms.append({"action": a.get("action", ""), "method": a.get("method", "get").lower(),
                               "fields": [], "buttons": []})
        elif tag == "input" and self.forms:
            kind = a.get("type", "text").lower()
            if kind == "submit":
                self.forms[-1]["buttons"].append({"name": a.get("name"), "value": a.get("value", ""),
                                                  "label": a.get("value", "")})
            elif kind not in ("button", "reset", "image", "file") and a.get("name"):
                if kind in ("checkbox", "radio") and "checked" not in a:
                    return
                self.forms[-1]["fields"].append([a["name"], a.get("value", ""), kind])
        elif tag == "button" and self.forms and a.get("type", "submit").lower() == "submit":
            self._button = {"name": a.get("name"), "value": a.get("value", ""), "label": ""}
            self.forms[-1]["buttons"].append(self._button)

    def handle_endtag(self, tag):
        if tag in ("style", "script", "title") and self._skip:
            self._skip -= 1
        if tag == "button":
            self._button = None

    def handle_data(self, data):
        if self._skip:
            return
        if self._button is not None:
            self._button["label"] += data
        self.text.append(data)

    def page_text(self):
        return " ".join(" ".join(self.text).split())


class _NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, req, fp, code, msg, headers, newurl):
        return None


class Browser:
    """Loads pages and posts their forms with the site's cookies, following same-site redirects."""

    def __init__(self, ca=None, shots=None):
        context = ssl.create_default_context(cafile=ca) if ca else None
        self.jar = http.cookiejar.CookieJar()
        self.opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(self.jar),
                                                  urllib.request.HTTPSHandler(context=context), _NoRedirect())
        self.url = None
        self.status = None
        self.html = ""
        self.forms = None
        self.shots = shots
        self.pages = 0

    def _load(self, url, data=None):
        for _ in range(5):
            request = urllib.request.Request(url, data=data, headers={"User-Agent": "conta-harness"})
            if data is not None:
                request.add_header("Content-Type", "application/x-www-form-urlencoded")
            try:
                with self.opener.open(request, timeout=15) as r:
                    self.status, body = r.status, r.read()
            except urllib.error.HTTPError as e:
                self.status, body = e.code, e.read()
                if e.code in (301, 302, 303, 307, 308) and e.headers.get("Location"):
                    target = urllib.parse.urljoin(url, e.headers["Location"])
                    if urllib.parse.urlsplit(target)[:2] != urllib.parse.urlsplit(url)[:2]:
                        raise RuntimeError(f"redirect off the site: {target}")
                    url, data = target, None
                    continue
            self.url = url
            self.html = body.decode("utf-8", "replace")
            self.forms = _Forms()
            self.forms.feed(self.html)
            if self.shots:
                self.pages += 1
                with open(os.path.join(self.shots, f"page{self.pages}.html"), "w", encoding="utf-8") as f:
                    f.write(self.html)
            return self
        raise RuntimeError("too many redirects")

    def open(self, url):
        return self._load(url)

    def text(self):
        return self.forms.page_text()

    def submit(self, values=None, button=None):
        """Fills the form that has the fields in values (or the button labelled button) and posts it."""
        values = values or {}
        for form in self.forms.forms:
            names = {f[0] for f in form["fields"]}
            chosen = None
            if button is not None:
                chosen = next((b for b in form["buttons"] if " ".join(b["label"].split()) == button), None)
                if chosen is None:
                    continue
            elif not set(values) <= names:
                continue
            fields = []
            for name, value, kind in form["fields"]:
                fields.append((name, values.get(name, value)))
            if chosen and chosen["name"]:
                fields.append((chosen["name"], chosen["value"]))
            target = urllib.parse.urljoin(self.url, form["action"] or self.url)
            data = urllib.parse.urlencode(fields).encode()
            if form["method"] == "post":
                return self._load(target, data)
            return self._load(target + ("&" if "?" in target else "?") + data.decode())
        raise RuntimeError(f"no form with {button or sorted(values)} on {self.url}: {self.text()[:300]}")

    def field_named(self, kind):
        for form in self.forms.forms:
            for name, _, k in form["fields"]:
                if k == kind:
                    return name
        return None

    def sign_in(self, email, password):
        email_field = self.field_named("email") or "email"
        password_field = self.field_named("password") or "senha"
        return self.submit({email_field: email, password_field: password})


def authorise(url, email, password, refuse=False, ca=None, shots=None):
    """The whole visit: the sign-in page, the login form, then one of the two buttons. The last page's text."""
    b = Browser(ca=ca, shots=shots)
    b.open(url)
    if b.field_named("password"):
        b.sign_in(email, password)
    shown = check_code(b.text())
    b.submit(button=REFUSE if refuse else AUTHORISE)
    return b.status, b.text() + ("\ncódigo da página: " + shown if shown else "")


CHECK_CODE = re.compile(r"\b[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}\b")


def check_code(text):
    """The check code a confirmation page shows, or ""."""
    found = CHECK_CODE.search(text)
    return found.group(0) if found else ""


# ---------------------------------------------------------------- a real browser

class Chromium:
    """Headless Chromium driven through chromedriver, with a fresh profile; screenshots of each page."""

    def __init__(self, shots):
        # Debian's Selenium lives in the system's Python.
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service as DriverService
        self.profile = tempfile.mkdtemp(prefix="conta-chromium.")
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-dev-shm-usage", "--window-size=420,800", f"--user-data-dir={self.profile}"):
            options.add_argument(flag)
        self.driver = webdriver.Chrome(service=DriverService("/usr/bin/chromedriver"), options=options)
        self.driver.set_page_load_timeout(30)
        self.shots = shots
        if shots:
            os.makedirs(shots, exist_ok=True)

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def shot(self, name):
        path = os.path.join(self.shots, name + ".png") if self.shots else None
        if path:
            self.driver.save_screenshot(path)
        return path

    def text(self):
        from selenium.webdriver.common.by import By
        return " ".join(self.driver.find_element(By.TAG_NAME, "body").text.split())

    def open(self, url):
        self.driver.get(url)

    def sign_in(self, email, password):
        from selenium.webdriver.common.by import By
        for selector, text in (("input[type=email]", email), ("input[type=password]", password)):
            field = self.driver.find_element(By.CSS_SELECTOR, selector)
            field.clear()  # a page shown again after a wrong password keeps the e-mail
            field.send_keys(text)
        field.submit()

    def has_password_field(self):
        from selenium.webdriver.common.by import By
        return bool(self.driver.find_elements(By.CSS_SELECTOR, "input[type=password]"))

    def press(self, label):
        from selenium.webdriver.common.by import By
        for element in self.driver.find_elements(By.CSS_SELECTOR, "button, input[type=submit]"):
            shown = element.text or element.get_attribute("value") or ""
            if " ".join(shown.split()) == label:
                element.click()
                return
        raise RuntimeError(f"no button {label!r} on {self.driver.current_url}: {self.text()[:300]}")


def chromium_visit(url, email, password, refuse=False, shots=None, prefix=""):
    """The sign-in page in a real browser: sign in, then one of the two buttons. The last page's text."""
    browser = Chromium(shots)
    try:
        browser.open(url)
        browser.shot(prefix + "1-entrar")
        if browser.has_password_field():
            browser.sign_in(email, password)
        browser.shot(prefix + "2-confirmar")
        shown = check_code(browser.text())
        browser.press(REFUSE if refuse else AUTHORISE)
        browser.shot(prefix + ("3-recusado" if refuse else "3-pronto"))
        return browser.text() + ("\ncódigo da página: " + shown if shown else "")
    finally:
        browser.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    pg = sub.add_parser("pg")
    pg.add_argument("action", choices=["start", "newdb", "stop"])
    pg.add_argument("state")
    br = sub.add_parser("browser")
    br.add_argument("url")
    br.add_argument("--email", required=True)
    br.add_argument("--senha", required=True)
    br.add_argument("--recusar", action="store_true")
    br.add_argument("--ca")
    br.add_argument("--shots")
    br.add_argument("--chromium", action="store_true", help="headless Chromium instead of plain form posts")
    args = parser.parse_args()
    if args.command == "pg":
        if args.action == "start":
            pg_start(args.state)
        elif args.action == "newdb":
            print(pg_newdb(args.state))
        else:
            pg_stop(args.state)
        return 0
    if args.chromium:
        text = chromium_visit(args.url, args.email, args.senha, args.recusar, args.shots)
        print(text)
        return 0
    status, text = authorise(args.url, args.email, args.senha, args.recusar, args.ca, args.shots)
    print(text)
    return 0 if status == 200 else 1


if __name__ == "__main__":
    sys.exit(main())
