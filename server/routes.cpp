// The routes: the program's four JSON requests under /api/app/, the pages and forms
// under /conta/, and the safety every answer carries.

#include <cstdio>

#include "server/ai_relay.h"
#include "server/http.h"
#include "server/pages.h"

namespace server {

namespace {

constexpr std::string_view SESSION_COOKIE = "lv_sessao";
constexpr std::string_view FORM_COOKIE = "lv_pre";  // ties the sign-in form to this browser

// ASCII case-insensitive equality, used for header names.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form decoding: '+' is a space and each well-formed %XX is its byte, while a malformed escape
// such as "%G1" is copied as it is. Example: "a+b%21" gives "a b!".
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() + 0 && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out.push_back(char(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Scans the Cookie header that Request::header returns and takes the first pair whose name matches
// exactly, case included, returning its value undecoded. No match, or no Cookie header, gives an
// empty string, which callers treat as no cookie.
std::string cookie(const Request& r, std::string_view name) {
    const std::string header = r.header("Cookie");
    std::string_view all = header;
    while (!all.empty()) {
        const size_t end = all.find(';');
        std::string_view part = model::trim_blanks(all.substr(0, end));
        const size_t eq = part.find('=');
        if (eq != std::string_view::npos && part.substr(0, eq) == name) return std::string(part.substr(eq + 1));
        if (end == std::string_view::npos) break;
        all.remove_prefix(end + 1);
    }
    return {};
}

// Cookies are marked Secure when this request came over HTTPS or when the configured public
// address starts with "https:".
bool secure_cookies(const Service& s, const Request& r) { return r.https || s.settings.public_base.starts_with("https:"); }

std::string set_cookie(const Service& s, const Request& r, std::string_view name, std::string_view value,
                       int64_t max_age) {
    // Path=/conta keeps these cookies off the /api/ routes. An empty value with a max_age of 0 is
    // how the session cookie is cleared after a password change or sign-out.
    std::string out = std::string(name) + "=" + std::string(value) + "; Path=/conta; HttpOnly; SameSite=Strict; Max-Age=" +
                      std::to_string(max_age);
    if (secure_cookies(s, r)) out += "; Secure";
    return out;
}

Response html(int status, std::string body) {
    Response out;
    out.status = status;
    out.content_type = "text/html; charset=utf-8";
    out.body = std::move(body);
    return out;
}

Response json_ok(std::string body) {
    Response out;
    out.content_type = "application/json; charset=utf-8";
    out.body = std::move(body);
    return out;
}

EventSource source_of(const Request& r) { return {r.peer, r.id}; }

// --- the program's requests ---

Response api(Service& s, const Request& r, std::string_view what) {
    // `what` is the path after "/api/app/". route calls this only for the four API entries, so
    // whatever the first three branches do not match is "bot/ia".
    if (what == "login/iniciar") {
        auto request = model::read_login_start_request(r.body);
        if (!request) return json_error(400, request.error());
        auto started = start_login(s, *request, r.peer);
        if (!started) {
            // Only rate limiting (429) is recorded here; other start errors go back to the program
            // unrecorded.
            if (started.error().status == 429) record(s, source_of(r), "entrada_limitada", {}, {{"pedido_de", "iniciar"}});
            return json_error(started.error().status, started.error().text);
        }
        return json_ok(model::login_start_answer(*started));
    }
    if (what == "login/concluir") {
        auto request = model::read_login_complete_request(r.body);
        if (!request) return json_error(400, request.error());
        auto poll = complete_login(s, *request);
        if (!poll) return json_error(poll.error().status, poll.error().text);
        // Each device displaced by this sign-in is recorded separately before the answer is built.
        for (const std::string& id : poll->replaced)
            record(s, source_of(r), "dispositivo_revogado", poll->email, {{"dispositivo", id}, {"motivo", "nova entrada"}});
        // A token is present only once the sign-in has finished; otherwise only the status is
        // answered.
        if (poll->token) {
            record(s, source_of(r), "dispositivo_conectado", poll->email, {});
            const base::Secret token(std::move(*poll->token));
            return json_ok(model::login_result_answer(poll->status, &token));
        }
        return json_ok(model::login_result_answer(poll->status));
    }
    if (what == "sair") {
        auto request = model::read_device_request(r.body);
        if (!request) return json_error(400, request.error());
        const SignedOut out = sign_out_device(s, *request);
        for (const std::string& id : out.ended)
            record(s, source_of(r), "dispositivo_revogado", out.email, {{"dispositivo", id}, {"motivo", "saiu pelo programa"}});
        return json_ok(model::sign_out_answer());
    }
    auto request = model::read_device_request(r.body);  // "bot/ia"
    if (!request) return json_error(400, request.error());
    return json_ok(ai_answer_for(s, *request));
}

// --- the pages ---

struct Visitor {
    // Set only when the session cookie is non-empty and session_email yields an address.
    std::optional<std::string> email;  // signed in on the site
    std::string session;
    std::string form_cookie;
};

Visitor visitor(Service& s, const Request& r) {
    Visitor v;
    v.session = cookie(r, SESSION_COOKIE);
    if (!v.session.empty()) v.email = session_email(s, v.session);
    v.form_cookie = cookie(r, FORM_COOKIE);
    return v;
}

// The CSRF token is a signature over a cookie value, so it needs no server storage. A form posted
// without the matching cookie fails.
std::string csrf_for(const Service& s, std::string_view cookie_value) { return sign(s.key, "csrf", cookie_value); }

bool csrf_ok(const Service& s, std::string_view cookie_value, std::string_view sent) {
    // Both sides must be non-empty, so a missing cookie can never match a missing field.
    return !cookie_value.empty() && !sent.empty() && same_secret(csrf_for(s, cookie_value), sent);
}

// The sign-in form, with the cookie its CSRF token is tied to.
Response login_form(Service& s, const Request& r, Visitor& v, std::string_view code, std::string_view email,
                    std::string_view error, int status) {
    Response out;
    // A missing cookie, or one longer than 64 characters, is replaced for 3600 seconds. v is
    // updated so the token on the page is signed over the new value, which the browser sends back
    // with the form.
    if (v.form_cookie.empty() || v.form_cookie.size() > 64) {
        v.form_cookie = random_urlsafe(24);
        out.headers.emplace_back("Set-Cookie", set_cookie(s, r, FORM_COOKIE, v.form_cookie, 3600));
    }
    Response page = html(status, login_page(code, email, error, csrf_for(s, v.form_cookie)));
    // html builds a new Response, so the Set-Cookie header is moved over from the scratch one.
    page.headers = std::move(out.headers);
    return page;
}

Response account(Service& s, const std::string& email, const std::string& session, std::string_view notice,
                 std::string_view error, int status = 200) {
    const AiUseToday use = ai_use_today(s, email);
    return html(status, account_page(email, devices_of(s, email), csrf_for(s, session), notice, error, s.now(),
                                     s.settings.time_zone, use.used, use.limit));
}

Response stale_form() {
    return html(403, message_page("Formulário vencido",
                                  "Este formulário venceu ou não veio desta página. Abra a página de novo e repita."));
}

Response page_get(Service& s, const Request& r) {
    Visitor v = visitor(s, r);
    if (r.path == "/conta/entrar") {
        // Without a code, a signed-in visitor gets the account page and anyone else the sign-in
        // form. With a code, an unknown one gives 404. A signed-in visitor then sees the confirm
        // page, its token signed over the session. Anyone else gets the form carrying the code, so
        // that signing in leads straight to the confirm page.
        const auto it = r.query.find("codigo");
        if (it == r.query.end()) {
            if (v.email) return account(s, *v.email, v.session, {}, {});
            return login_form(s, r, v, {}, {}, {}, 200);
        }
        const auto pending = pending_code(s, it->second);
        if (!pending) return html(404, bad_code_page());
        if (v.email)
            return html(200, confirm_page(it->second, *pending, *v.email, csrf_for(s, v.session), r.peer, s.now()));
        return login_form(s, r, v, it->second, {}, {}, 200);
    }
    // "/conta/"
    if (v.email) return account(s, *v.email, v.session, {}, {});
    return login_form(s, r, v, {}, {}, {}, 200);
}

Response page_post(Service& s, const Request& r) {
    Visitor v = visitor(s, r);
    auto form = parse_form(r.body);
    // operator[] inserts an empty value for an absent field, which csrf_ok refuses. The references
    // taken stay valid because std::map never moves its elements on later inserts.
    const std::string& sent = form["csrf"];
    if (r.path == "/conta/entrar") {
        // The sign-in form accepts a token tied either to the form cookie or, for a visitor
        // already signed in, to the session; anything else counts as a stale form.
        if (!csrf_ok(s, v.form_cookie, sent) && !(v.email && csrf_ok(s, v.session, sent))) return stale_form();
        const std::string& code = form["codigo"];
        std::optional<CodeRequest> pending;
        // The code is checked before the password, so an unknown code answers 404 without any
        // sign-in attempt.
        if (!code.empty()) {
            pending = pending_code(s, code);
            if (!pending) return html(404, bad_code_page());
        }
        auto session = sign_in(s, form["email"], form["senha"], r.peer);
        // Used only in the records; an address that does not normalise is logged as empty.
        const std::string email = normalise_email(form["email"]).value_or("");
        if (!session) {
            record(s, source_of(r), session.error().status == 429 ? "entrada_limitada" : "entrada_falhou", email);
            return login_form(s, r, v, code, form["email"], session.error().text, session.error().status);
        }
        record(s, source_of(r), "entrada_aceita", email);
        // With a pending code the visitor goes straight to the confirm page. Its token is signed
        // over the new session, because that session cookie is what the next post will carry.
        Response out = pending ? html(200, confirm_page(code, *pending, email, csrf_for(s, *session), r.peer, s.now()))
                               : account(s, email, *session, {}, {});
        out.headers.emplace_back("Set-Cookie",
                                 set_cookie(s, r, SESSION_COOKIE, *session, s.settings.session_life_seconds));
        return out;
    }
    // Every other form needs a signed-in session and a token tied to that session, not to the form
    // cookie.
    if (!v.email || !csrf_ok(s, v.session, sent)) return stale_form();
    if (r.path == "/conta/autorizar") {
        const std::string& decision = form["decisao"];
        // Only the two exact values are taken; anything else gets 400 before decide_code runs.
        if (decision != "autorizar" && decision != "recusar")
            return html(400, message_page("Pedido inválido", "Escolha autorizar ou recusar."));
        const bool authorize = decision == "autorizar";
        if (!decide_code(s, form["codigo"], *v.email, authorize, r.peer)) return html(404, bad_code_page());
        record(s, source_of(r), authorize ? "codigo_autorizado" : "codigo_recusado", *v.email);
        return html(200, authorize ? done_page() : refused_page());
    }
    if (r.path == "/conta/revogar") {
        if (revoke_device(s, *v.email, form["dispositivo"])) {
            record(s, source_of(r), "dispositivo_revogado", *v.email,
                   {{"dispositivo", form["dispositivo"]}, {"motivo", "pelo site"}});
            return account(s, *v.email, v.session, "Computador desconectado.", {});
        }
        return account(s, *v.email, v.session, {}, "Computador não encontrado.", 404);
    }
    if (r.path == "/conta/senha") {
        // The repetition is compared before change_password, so a mismatch never counts as a
        // password attempt.
        if (form["nova"] != form["confirmacao"])
            return account(s, *v.email, v.session, {}, "A nova senha e a repetição não conferem.", 400);
        const bool disconnect = form["desconectar"] == "sim";
        auto changed = change_password(s, *v.email, form["atual"], form["nova"], r.peer, disconnect);
        if (!changed) {
            // Only rate limiting and a wrong current password are recorded; other errors just show
            // on the page.
            if (changed.error().status == 429 || changed.error().status == 401)
                record(s, source_of(r), changed.error().status == 429 ? "entrada_limitada" : "entrada_falhou", *v.email,
                       {{"pedido_de", "troca de senha"}});
            return account(s, *v.email, v.session, {}, changed.error().text, changed.error().status);
        }
        record(s, source_of(r), "senha_trocada", *v.email,
               {{"por", "site"}, {"computadores", disconnect ? "desconectados" : "mantidos"}});
        Response out = html(200, message_page("Senha trocada",
                                              disconnect ? "Senha trocada e todos os computadores desconectados. "
                                                           "Entre de novo com a nova senha."
                                                         : "Senha trocada. Entre de novo com a nova senha."));
        // The session cookie is cleared, which is why the page asks the visitor to sign in again.
        out.headers.emplace_back("Set-Cookie", set_cookie(s, r, SESSION_COOKIE, "", 0));
        return out;
    }
    // "/conta/sair"
    end_session(s, v.session);
    Response out = html(200, message_page("Você saiu", "Você saiu do site. Os computadores conectados continuam conectados."));
    // end_session ends the session, and clearing the cookie drops the browser's copy.
    out.headers.emplace_back("Set-Cookie", set_cookie(s, r, SESSION_COOKIE, "", 0));
    return out;
}

struct Route {
    std::string_view path;
    std::string_view method;
};
// Each path and method the service answers. A path may appear more than once, as /conta/entrar
// does for GET and POST, and route uses that to list every allowed method on a 405.
constexpr Route ROUTES[] = {
    {"/api/app/login/iniciar", "POST"}, {"/api/app/login/concluir", "POST"}, {"/api/app/sair", "POST"},
    {"/api/app/bot/ia", "POST"},        {"/conta/", "GET"},                  {"/conta/entrar", "GET"},
    {"/conta/entrar", "POST"},          {"/conta/autorizar", "POST"},        {"/conta/revogar", "POST"},
    {"/conta/senha", "POST"},           {"/conta/sair", "POST"},             {"/conta/estilo.css", "GET"},
    {AI_RELAY_CHAT_PATH, "POST"},
};

bool is_api(std::string_view path) { return path.starts_with("/api/"); }

Response route(Service& s, const Request& r) {
    bool known = false;
    std::string allowed;
    // HEAD is routed as GET; serialize_response's head_only is what leaves the body out.
    const std::string_view method = r.method == "HEAD" ? "GET" : std::string_view(r.method);
    for (const Route& route : ROUTES) {
        if (route.path != r.path) continue;
        known = true;
        if (route.method == method) {
            // 9 is the length of "/api/app/", so "/api/app/login/iniciar" passes "login/iniciar".
            if (r.path.starts_with("/api/app/")) return api(s, r, std::string_view(r.path).substr(9));
            if (r.path == AI_RELAY_CHAT_PATH) return relay_chat(s, r);
            if (r.path == "/conta/estilo.css") {
                Response css;
                css.content_type = "text/css; charset=utf-8";
                css.body = std::string(stylesheet());
                return css;
            }
            return method == "GET" ? page_get(s, r) : page_post(s, r);
        }
        // Example: PUT /conta/entrar meets two entries and collects "GET, POST" for the Allow
        // header. A HEAD on /conta/sair, routed as GET, gets 405 with "POST".
        if (!allowed.empty()) allowed += ", ";
        allowed += route.method;
    }
    if (known) {
        Response out = is_api(r.path) ? json_error(405, "método não permitido")
                                      : html(405, message_page("Método não permitido", "Esta página não aceita este pedido."));
        out.headers.emplace_back("Allow", allowed);
        return out;
    }
    // Unknown paths under /api/ get JSON; every other unknown path gets an HTML page.
    if (is_api(r.path)) return json_error(404, "não encontrado");
    return html(404, message_page("Página não encontrada", "Esta página não existe."));
}

}  // namespace

// handle adds these to every answer, errors included. The stylesheet may be cached for an hour,
// while every other answer is no-store, since pages carry account data and CSRF tokens.
// Strict-Transport-Security is sent only when cookies would be Secure.
void add_safety_headers(const Service& s, const Request& r, Response& out) {
    out.headers.emplace_back("Content-Security-Policy",
                             "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
                             "frame-ancestors 'none'; base-uri 'none'");
    out.headers.emplace_back("X-Frame-Options", "DENY");
    out.headers.emplace_back("Referrer-Policy", "no-referrer");
    out.headers.emplace_back("X-Content-Type-Options", "nosniff");
    out.headers.emplace_back("Cache-Control", r.path == "/conta/estilo.css" ? "public, max-age=3600" : "no-store");
    if (secure_cookies(s, r)) out.headers.emplace_back("Strict-Transport-Security", "max-age=31536000");
}

// The first header whose name matches without regard to case wins. An absent header and an empty
// one both give "".
std::string Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (same_name(key, name)) return value;
    return {};
}

// Splits pairs on '&' and form-decodes each side. A part without '=' gets an empty value, an empty
// name is dropped, and emplace keeps the first of repeated names: "a=1&a=2&=3&b" gives a="1" and
// b="".
std::map<std::string, std::string> parse_form(std::string_view text) {
    std::map<std::string, std::string> out;
    while (!text.empty()) {
        const size_t end = text.find('&');
        const std::string_view part = text.substr(0, end);
        const size_t eq = part.find('=');
        std::string name = percent_decode(part.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : percent_decode(part.substr(eq + 1));
        if (!name.empty()) out.emplace(std::move(name), std::move(value));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

Response json_error(int status, std::string_view text) {
    Response out;
    out.status = status;
    out.content_type = "application/json; charset=utf-8";
    out.body = model::error_answer(text);
    return out;
}

// Bodies over MAX_BODY_BYTES get a JSON 413 whatever the path. A DatabaseError raised while
// routing is logged to stderr and becomes a 503, JSON for /api/ paths and an HTML page otherwise;
// other exceptions are not caught here.
Response handle(Service& s, const Request& r) {
    Response out;
    if (r.body.size() > MAX_BODY_BYTES) {
        out = json_error(413, "pedido grande demais");
    } else {
        try {
            out = route(s, r);
        } catch (const DatabaseError& e) {
            std::fprintf(stderr, "lousaviva-conta: banco indisponível: %s\n", e.what());
            out = is_api(r.path) ? json_error(503, "serviço de contas indisponível no momento — tente de novo em instantes")
                                 : html(503, message_page("Serviço indisponível",
                                                          "O serviço de contas está indisponível no momento. "
                                                          "Tente de novo em instantes."));
        }
    }
    add_safety_headers(s, r, out);
    return out;
}

}  // namespace server
