/*
 * Renders each page of the service as a complete HTML string, with no template engine. Every page
 * goes through `layout`, which adds the document head, the link to the single stylesheet and the
 * escaped title; the builders add hidden fields and error boxes, and they pass any value from
 * outside through `escape`. Times are formatted in UTC or in the zone chosen by `use_time_zone`.
 * `use_time_zone` sets the process's TZ, so `local_time` (and `when`, which uses it) depends on it
 * having been called first.
 */
#include "server/pages.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "model/account_protocol.h"

namespace server {

namespace {

// The title is escaped twice over, once for <title> and once for <h1>. `content` is inserted as it
// stands, so callers must already have escaped any values inside it.
std::string layout(std::string_view title, const std::string& content) {
    std::string out =
        "<!doctype html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>";
    out += escape(title);
    out += " — Lousaviva</title><link rel=\"stylesheet\" href=\"/conta/estilo.css\"></head>"
           "<body><main><p class=\"marca\">Lousaviva</p><h1>";
    out += escape(title);
    out += "</h1>";
    out += content;
    out += "</main></body></html>\n";
    return out;
}

// Only the value is escaped; the name is written verbatim, so callers pass literal field names.
std::string hidden(std::string_view name, std::string_view value) {
    return "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" + escape(value) + "\">";
}

// An empty error gives an empty string, so a page can always prepend the box without checking
// first.
std::string error_box(std::string_view error) {
    if (error.empty()) return {};
    return "<p class=\"erro\" role=\"alert\">" + escape(error) + "</p>";
}

// A time on the pages, in the service's zone, named so that nobody takes it for their own.
std::string when(int64_t seconds, int64_t now, std::string_view zone) {
    // A zero or negative stamp means the event was never recorded.
    if (seconds <= 0) return "nunca";
    // Anything under two minutes old reads as "just now": now=1000 and seconds=900 gives 100 <
    // 120. A stamp in the future also lands here, because the difference is negative.
    if (now - seconds < 120) return "agora há pouco";
    return local_time(seconds, "%d/%m/%Y %H:%M") + " (horário de " + std::string(zone) + ")";
}

}  // namespace

// gmtime_r writes into the local `parts` instead of a shared buffer. The formatted text must fit
// in 64 bytes with its terminator.
std::string utc_time(int64_t seconds, const char* format) {
    const std::time_t t = std::time_t(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[64];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

std::expected<void, std::string> use_time_zone(std::string_view zone) {
    const auto bad = [&] {
        return std::unexpected("fuso horário desconhecido: \"" + std::string(zone) +
                               "\" (use um nome como America/Sao_Paulo ou UTC)");
    };
    // A name of the zone database, never a path of one's own.
    if (zone.empty() || zone.size() > 64 || zone.front() == '/' || zone.find("..") != std::string_view::npos) return bad();
    // Only letters, digits, '/', '_', '-' and '+' pass, so "Etc/GMT+3" is accepted but a name with
    // a space or a backslash is refused.
    for (char c : zone)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-' || c == '+')) return bad();
    // A TZDIR that is set but empty counts as unset.
    const char* dir = std::getenv("TZDIR");
    const std::filesystem::path folder = dir && *dir ? dir : "/usr/share/zoneinfo";
    std::error_code ec;
    // The error_code overload turns filesystem errors into a refusal instead of an exception. Once
    // the file is found, TZ is set to ":" followed by the name, and tzset makes localtime_r follow
    // it.
    if (!std::filesystem::is_regular_file(folder / std::string(zone), ec)) return bad();
    ::setenv("TZ", (":" + std::string(zone)).c_str(), 1);
    ::tzset();
    return {};
}

// localtime_r reads the process-wide TZ set by use_time_zone. The same 64-byte bound applies as in
// utc_time.
std::string local_time(int64_t seconds, const char* format) {
    const std::time_t t = std::time_t(seconds);
    std::tm parts{};
    localtime_r(&t, &parts);
    char text[64];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

// These five characters cover element text and attribute values in either quote style. UTF-8 bytes
// never match a case, so they pass through unchanged; the reserve is only a lower bound.
std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// The literal has static storage, so the returned view stays valid for the whole program. The
// class names it styles (erro, aviso, codigo, botoes, dispositivos, detalhe) are the ones the
// pages below use.
std::string_view stylesheet() {
    return "*{box-sizing:border-box}"
           "body{margin:0;background:#f4f2f0;color:#232529;font:16px/1.5 system-ui,sans-serif}"
           "main{max-width:34rem;margin:0 auto;padding:1.5rem 1rem}"
           ".marca{color:#0e71eb;font-weight:700;margin:0}"
           "h1{font-size:1.5rem;margin:.25rem 0 1rem}h2{font-size:1.15rem;margin-top:2rem}"
           "form{margin:0 0 1rem}label{display:block;margin:.75rem 0 .25rem;font-weight:600}"
           "input[type=email],input[type=password]{width:100%;padding:.6rem;font-size:1rem;"
           "border:1px solid #8a8480;border-radius:.4rem}"
           "button{margin-top:1rem;padding:.65rem 1.2rem;font-size:1rem;border:0;border-radius:.4rem;"
           "background:#0e71eb;color:#fff;cursor:pointer}"
           "button.secundario{background:#e4e0dd;color:#232529}"
           ".botoes{display:flex;gap:.75rem;flex-wrap:wrap}"
           ".erro{background:#fde2e2;border:1px solid #e02b2b;padding:.6rem;border-radius:.4rem}"
           ".aviso{background:#e2f0fd;border:1px solid #0e71eb;padding:.6rem;border-radius:.4rem}"
           "label.opcao{font-weight:400}ul.dispositivos{list-style:none;padding:0}"
           "ul.dispositivos li{background:#fff;border:1px solid #d8d3cf;border-radius:.4rem;padding:.75rem;"
           "margin:.5rem 0}"
           ".detalhe{color:#5a5550;font-size:.9rem}code{font-size:1.05rem}"
           ".codigo{font:700 2.4rem/1.2 ui-monospace,monospace;letter-spacing:.12em;text-align:center;"
           "background:#fff;border:2px solid #0e71eb;border-radius:.5rem;padding:.6rem;margin:1rem 0}\n";
}

// substr clamps the length, so an identifier shorter than eight bytes comes back whole.
std::string short_machine(std::string_view machine) { return std::string(machine.substr(0, 8)); }

// A non-empty `code` marks a computer's sign-in and changes the intro text. It travels in a hidden
// field so that the POST to /conta/entrar still carries it. The csrf token goes into the form
// either way, and the email is prefilled escaped.
std::string login_page(std::string_view code, std::string_view email, std::string_view error, std::string_view csrf) {
    std::string body = error_box(error);
    body += code.empty() ? "<p>Entre com o e-mail e a senha da sua conta.</p>"
                         : "<p>Entre na sua conta para conectar o Lousaviva deste computador.</p>";
    body += "<form method=\"post\" action=\"/conta/entrar\">";
    body += hidden("csrf", csrf);
    if (!code.empty()) body += hidden("codigo", code);
    body += "<label for=\"email\">E-mail</label><input id=\"email\" type=\"email\" name=\"email\" "
            "autocomplete=\"username\" required value=\"" +
            escape(email) +
            "\"><label for=\"senha\">Senha</label><input id=\"senha\" type=\"password\" name=\"senha\" "
            "autocomplete=\"current-password\" required><button type=\"submit\">Entrar</button></form>";
    return layout("Entrar na conta", body);
}

// Integer division floors the counts: 150 s gives "há 2 minutos", 3599 s gives "há 59 minutos" and
// 7200 s gives "há 2 horas". Negative input falls into the first case.
std::string ago(int64_t seconds) {
    if (seconds < 60) return "há menos de 1 minuto";
    if (seconds < 120) return "há 1 minuto";
    if (seconds < 3600) return "há " + std::to_string(seconds / 60) + " minutos";
    if (seconds < 7200) return "há 1 hora";
    return "há " + std::to_string(seconds / 3600) + " horas";
}

// The request's age is clamped at zero, so a creation time later than `now` shows as "less than a
// minute". The large check code is derived from `code` by model::login_check_code, so the user can
// compare it with what the program shows.
std::string confirm_page(std::string_view code, const CodeRequest& request, std::string_view email,
                         std::string_view csrf, std::string_view browser, int64_t now) {
    std::string body = "<p>Conta: <strong>" + escape(email) + "</strong></p>";
    body += "<p>O Lousaviva <strong>" + escape(request.versao) + "</strong> no computador <code>" +
            escape(short_machine(request.maquina)) + "</code> pede acesso a esta conta.</p>";
    body += "<p class=\"codigo\" id=\"codigo\">" + escape(model::login_check_code(code)) + "</p>";
    body += "<p>Confira se o Lousaviva do seu computador mostra este mesmo código agora. "
            "Só autorize se você acabou de clicar em Entrar no Lousaviva.</p>";
    const std::string from = request.endereco.empty() ? std::string("desconhecido") : request.endereco;
    body += "<p class=\"detalhe\" id=\"origem\">Pedido " + escape(ago(std::max<int64_t>(now - request.criado, 0))) +
            ", do endereço " + escape(from) + ".</p>";
    // The addresses are compared as exact strings, so an empty stored address triggers the warning
    // unless the browser's address is empty as well.
    if (request.endereco != browser)
        body += "<p class=\"erro\" role=\"alert\" id=\"outro-endereco\">Atenção: este pedido não veio do endereço "
                "deste navegador (" +
                escape(browser) + "), e sim de " + escape(from) +
                ". Se não foi você que clicou em Entrar no Lousaviva agora, neste computador, clique em Recusar: "
                "quem pediu ganharia acesso à sua conta.</p>";
    // Both buttons submit the same form, and the choice arrives as the value of `decisao`; the
    // code and the csrf token go in hidden fields.
    body += "<form method=\"post\" action=\"/conta/autorizar\">" + hidden("csrf", csrf) + hidden("codigo", code) +
            "<div class=\"botoes\"><button type=\"submit\" name=\"decisao\" value=\"autorizar\">"
            "Autorizar este computador</button>"
            "<button type=\"submit\" name=\"decisao\" value=\"recusar\" class=\"secundario\">Recusar</button>"
            "</div></form>";
    return layout("Conectar este computador", body);
}

std::string done_page() { return layout("Computador conectado", "<p class=\"aviso\">Pronto — pode voltar ao Lousaviva.</p>"); }

std::string refused_page() {
    return layout("Pedido recusado",
                  "<p>O pedido foi recusado. Este computador não foi conectado à sua conta.</p>");
}

std::string bad_code_page() {
    return layout("Pedido de conexão inválido",
                  "<p>Este pedido de conexão venceu, já foi usado ou não existe. "
                  "Volte ao Lousaviva e clique em \"Entrar na conta\" de novo.</p>");
}

// Devices with a non-zero `revogado` are left out. `any` records whether at least one was listed,
// and if none was, a sentence replaces the empty list.
std::string account_page(std::string_view email, const std::vector<Device>& devices, std::string_view csrf,
                         std::string_view notice, std::string_view error, int64_t now, std::string_view zone,
                         int64_t ai_used, int64_t ai_limit) {
    std::string body;
    if (!notice.empty()) body += "<p class=\"aviso\">" + escape(notice) + "</p>";
    body += error_box(error);
    body += "<p>Conta: <strong>" + escape(email) + "</strong></p><h2>Computadores conectados</h2>";
    bool any = false;
    std::string list = "<ul class=\"dispositivos\">";
    for (const Device& d : devices) {
        if (d.revogado != 0) continue;
        any = true;
        // The requesting address is shown only when it was recorded and differs from the
        // authorising one. Each entry gets its own revoke form, keyed by the device id.
        list += "<li><code>" + escape(short_machine(d.maquina)) + "</code> · Lousaviva " + escape(d.versao) +
                "<br><span class=\"detalhe\">Último uso: " + escape(when(d.ultimo_uso, now, zone)) +
                " · conectado em " + escape(when(d.criado, now, zone)) + "</span>" +
                "<br><span class=\"detalhe\">Autorizado do endereço " +
                escape(d.autorizado_de.empty() ? std::string("desconhecido") : d.autorizado_de) +
                (d.pedido_de.empty() || d.pedido_de == d.autorizado_de
                     ? std::string()
                     : " · pedido do endereço " + escape(d.pedido_de)) +
                "</span>" +
                "<form method=\"post\" action=\"/conta/revogar\">" + hidden("csrf", csrf) +
                hidden("dispositivo", d.id) +
                "<button type=\"submit\" class=\"secundario\">Desconectar</button></form></li>";
    }
    list += "</ul>";
    body += any ? list : "<p>Nenhum computador conectado.</p>";
    body += "<h2>IA</h2><p id=\"uso-ia\">";
    // A limit of zero or less means the AI is off for the account, and the usage count is then not
    // shown.
    body += ai_limit > 0 ? "Uso da IA hoje: " + std::to_string(ai_used) + " de " + std::to_string(ai_limit) +
                               " pedidos (o limite volta a zero à meia-noite UTC)."
                         : std::string("A IA não está ligada para esta conta.");
    body += "</p>";
    // The disconnect box starts checked, so a form sent without touching it includes
    // desconectar=sim. The 10-character minimum is enforced here only by the browser attributes.
    body += "<h2>Trocar a senha</h2><form method=\"post\" action=\"/conta/senha\">" + hidden("csrf", csrf) +
            "<label for=\"atual\">Senha atual</label><input id=\"atual\" type=\"password\" name=\"atual\" "
            "autocomplete=\"current-password\" required>"
            "<label for=\"nova\">Nova senha</label><input id=\"nova\" type=\"password\" name=\"nova\" "
            "autocomplete=\"new-password\" minlength=\"10\" required>"
            "<label for=\"confirmacao\">Repita a nova senha</label><input id=\"confirmacao\" type=\"password\" "
            "name=\"confirmacao\" autocomplete=\"new-password\" minlength=\"10\" required>"
            "<p class=\"detalhe\">Pelo menos 10 caracteres; uma frase de várias palavras é mais fácil de lembrar e "
            "difícil de adivinhar.</p>"
            "<label class=\"opcao\"><input type=\"checkbox\" name=\"desconectar\" value=\"sim\" checked> "
            "Desconectar também todos os computadores (cada um precisará entrar de novo)</label>"
            "<button type=\"submit\">Trocar a senha</button></form>";
    body += "<h2>Sair</h2><form method=\"post\" action=\"/conta/sair\">" + hidden("csrf", csrf) +
            "<button type=\"submit\" class=\"secundario\">Sair do site</button></form>";
    return layout("Sua conta", body);
}

// Unlike `layout`'s content, `text` is escaped here, so callers may pass raw values.
std::string message_page(std::string_view title, std::string_view text) {
    return layout(title, "<p>" + escape(text) + "</p>");
}

}  // namespace server
