/*
 * Writes and reads the JSON of an account sign-in protocol on both sides. The read_*_request
 * functions check request bodies and the *_answer functions write replies to them. The *_body
 * functions, account_call and the reply readers serve the calling side. A reply goes through
 * account_answer_body for transport and status errors, then answer_object, then typed field
 * checks. Every failure is an std::expected error text, and tokens are taken out of base::Secret
 * only when written into a body.
 */
#include "model/account_protocol.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/sha256.h"
#include "model/web_address.h"

namespace model {

namespace {

using ordered_json = nlohmann::ordered_json;
using json = nlohmann::json;

std::string compact(const ordered_json& value) {
    // An indent of -1 gives one-line output, and the replace handler substitutes invalid UTF-8 in
    // strings instead of throwing during dump.
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string connection_failure(std::string_view detail) {
    return "sem conexão com o servidor (" + std::string(detail) + ")";
}

// The answer parsed as a JSON object, or the "invalid answer" text.
std::expected<json, std::string> answer_object(const ServiceReply& reply) {
    auto body = account_answer_body(reply);
    if (!body) return std::unexpected(body.error());
    // With exceptions disabled, malformed input yields a discarded value instead of throwing.
    json value = json::parse(*body, nullptr, false);
    if (value.is_discarded()) return std::unexpected(invalid_answer_text("JSON malformado"));
    if (!value.is_object()) return std::unexpected(invalid_answer_text("não é um objeto JSON"));
    return value;
}

// The pointer refers into object and stays valid only while object is unchanged; it is nullptr
// when the key is absent.
const json* field(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string quoted(std::string_view key) {
    std::string out = "\"";
    out.append(key);
    out.push_back('"');
    return out;
}
// Error texts name the field in quotes, for example "resposta inválida do servidor (falta
// "codigo")".
std::string missing(const char* key) { return invalid_answer_text("falta " + quoted(key)); }
std::string mistyped(const char* key) { return invalid_answer_text(quoted(key) + " com tipo errado"); }

std::expected<std::string, std::string> required_string(const json& object, const char* key) {
    const json* value = field(object, key);
    if (!value) return std::unexpected(missing(key));
    if (!value->is_string()) return std::unexpected(mistyped(key));
    return value->get<std::string>();
}

std::expected<int64_t, std::string> required_integer(const json& object, const char* key) {
    const json* value = field(object, key);
    if (!value) return std::unexpected(missing(key));
    // An unsigned value above INT64_MAX is clamped rather than rejected. A float such as 5.0 fails
    // is_number_integer and is reported as mistyped.
    if (value->is_number_unsigned()) {
        const auto u = value->get<uint64_t>();
        return u > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(u);
    }
    if (!value->is_number_integer()) return std::unexpected(mistyped(key));
    return value->get<int64_t>();
}

// The body of a request as a JSON object, or the text that says what is wrong with it.
std::expected<json, std::string> request_object(std::string_view body) {
    json value = json::parse(body, nullptr, false);
    if (value.is_discarded()) return std::unexpected("pedido inválido: JSON malformado");
    if (!value.is_object()) return std::unexpected("pedido inválido: não é um objeto JSON");
    return value;
}

bool is_id_char(char c) {
    // Letters, digits, '-', '_' and '.'; "ab12-x.y" passes, while any space or slash fails.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

// A request field that must be a string of 1..limit identifier characters.
std::expected<std::string, std::string> request_field(const json& object, const char* key, size_t limit) {
    const json* value = field(object, key);
    if (!value) return std::unexpected("pedido inválido: falta " + quoted(key));
    if (!value->is_string()) return std::unexpected("pedido inválido: " + quoted(key) + " com tipo errado");
    const auto& text = value->get_ref<const std::string&>();
    // With a limit of 32, both an empty value and a 33-character value fail.
    if (text.empty() || text.size() > limit || !std::all_of(text.begin(), text.end(), is_id_char))
        return std::unexpected("pedido inválido: " + quoted(key) + " fora do formato");
    return text;
}

std::expected<void, std::string> product_field(const json& object) {
    const json* value = field(object, "produto");
    if (!value) return std::unexpected("pedido inválido: falta \"produto\"");
    if (!value->is_string()) return std::unexpected("pedido inválido: \"produto\" com tipo errado");
    // The comparison with PRODUCT_ID is exact and case-sensitive. A mismatch gives its own text
    // without the "pedido inválido" prefix.
    if (value->get_ref<const std::string&>() != PRODUCT_ID) return std::unexpected("produto desconhecido");
    return {};
}

constexpr size_t MACHINE_LIMIT = 128;
constexpr size_t VERSION_LIMIT = 32;
constexpr size_t CODE_LIMIT = 128;

}  // namespace

std::expected<LoginStartRequest, std::string> read_login_start_request(std::string_view body) {
    auto object = request_object(body);
    if (!object) return std::unexpected(object.error());
    // Checks run in this order and the first failure is returned, so a body lacking both "produto"
    // and "maquina" reports only the product.
    if (auto product = product_field(*object); !product) return std::unexpected(product.error());
    auto machine = request_field(*object, "maquina", MACHINE_LIMIT);
    if (!machine) return std::unexpected(machine.error());
    auto version = request_field(*object, "versao", VERSION_LIMIT);
    if (!version) return std::unexpected(version.error());
    return LoginStartRequest{std::move(*machine), std::move(*version)};
}

std::expected<LoginCompleteRequest, std::string> read_login_complete_request(std::string_view body) {
    auto object = request_object(body);
    if (!object) return std::unexpected(object.error());
    // Only "codigo" and "maquina" are read here; other keys in the object are not examined.
    auto code = request_field(*object, "codigo", CODE_LIMIT);
    if (!code) return std::unexpected(code.error());
    auto machine = request_field(*object, "maquina", MACHINE_LIMIT);
    if (!machine) return std::unexpected(machine.error());
    return LoginCompleteRequest{std::move(*code), std::move(*machine)};
}

std::expected<DeviceRequest, std::string> read_device_request(std::string_view body) {
    auto object = request_object(body);
    if (!object) return std::unexpected(object.error());
    if (auto product = product_field(*object); !product) return std::unexpected(product.error());
    auto machine = request_field(*object, "maquina", MACHINE_LIMIT);
    if (!machine) return std::unexpected(machine.error());
    const json* token = field(*object, "token");
    if (!token) return std::unexpected("pedido inválido: falta \"token\"");
    if (!token->is_string()) return std::unexpected("pedido inválido: \"token\" com tipo errado");
    // The token must have the same shape that is_device_token demands of tokens read from answers
    // and files.
    if (!is_device_token(token->get_ref<const std::string&>()))
        return std::unexpected("pedido inválido: \"token\" fora do formato");
    return DeviceRequest{std::move(*machine), base::Secret(token->get<std::string>())};
}

std::string login_start_answer(const LoginStart& start) {
    ordered_json body;
    body["codigo"] = start.codigo;
    body["url"] = start.url;
    body["intervaloSegundos"] = start.intervaloSegundos;
    body["expiraEmSegundos"] = start.expiraEmSegundos;
    return compact(body);
}

std::string login_result_answer(std::string_view status, const base::Secret* token) {
    ordered_json body;
    body["status"] = status;
    // The token is written only when status equals LOGIN_AUTHORIZED and a token is given;
    // otherwise the body carries the status alone.
    if (token && status == LOGIN_AUTHORIZED) body["token"] = token->reveal_for_wire();
    return compact(body);
}

std::string sign_out_answer() { return R"({"ok":true})"; }

std::string error_answer(std::string_view text) {
    ordered_json body;
    body["erro"] = text;
    return compact(body);
}

// Only ASCII blanks are removed from either end.
std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

AccountBase account_base(std::optional<std::string_view> override_address) {
    // A variable set to nothing overrides nothing.
    if (!override_address || override_address->empty()) return {std::string(ACCOUNT_SERVICE_ADDRESS), {}};
    // A rejected override leaves base empty, and account_call then refuses every request instead
    // of using the built-in address.
    if (!is_allowed_service_address(*override_address))
        return {{},
                std::string(ACCOUNT_ADDRESS_VARIABLE) +
                    " recusado: o endereço do servidor de contas precisa ser https (ou http para 127.0.0.1)"};
    return {std::string(without_trailing_slashes(*override_address)), {}};
}

std::expected<ServiceCall, std::string> account_call(const AccountBase& base, std::string_view path,
                                                     std::string body) {
    if (base.base.empty()) return std::unexpected(connection_failure("endereço do servidor recusado"));
    ServiceCall call;
    call.url = base.base + "/api/app/" + std::string(path);
    if (!is_allowed_service_address(call.url))
        return std::unexpected(connection_failure("endereço do servidor recusado"));
    call.headers = {{"Content-Type", std::string(JSON_CONTENT_TYPE)}, {"User-Agent", std::string(USER_AGENT)}};
    call.body = std::move(body);
    call.timeout_ms = ACCOUNT_TIMEOUT_MS;
    return call;
}

std::string login_start_body(std::string_view computer_id) {
    ordered_json body;
    body["produto"] = PRODUCT_ID;
    body["maquina"] = computer_id;
    body["versao"] = PROGRAM_VERSION;
    return compact(body);
}

std::string login_complete_body(std::string_view code, std::string_view computer_id) {
    ordered_json body;
    body["codigo"] = code;
    body["maquina"] = computer_id;
    return compact(body);
}

std::string sign_out_body(std::string_view computer_id, const base::Secret& token) {
    ordered_json body;
    body["produto"] = PRODUCT_ID;
    body["maquina"] = computer_id;
    body["token"] = token.reveal_for_wire();
    return compact(body);
}

std::string invalid_answer_text(std::string_view detail) {
    return "resposta inválida do servidor (" + std::string(detail) + ")";
}

// Transport outcomes become error texts first. For an answered request, any status outside
// 200..299 is an error, with the server's own "erro" string preferred over fixed texts for 429 and
// 503 and then over "servidor respondeu N". A 2xx body is returned unparsed.
std::expected<std::string, std::string> account_answer_body(const ServiceReply& reply) {
    switch (reply.kind) {
        case ReplyKind::TimedOut:
        case ReplyKind::NoConnection: return std::unexpected(connection_failure(reply.error));
        case ReplyKind::BodyUnreadable: return std::unexpected("resposta ilegível (" + reply.error + ")");
        case ReplyKind::Answered: break;
    }
    if (reply.status < 200 || reply.status > 299) {
        // A non-JSON error body is tolerated; it simply falls through to the status-based texts.
        const json error = json::parse(reply.body, nullptr, false);
        if (error.is_object())
            if (const json* text = field(error, "erro"); text && text->is_string()) return std::unexpected(text->get<std::string>());
        if (reply.status == 429) return std::unexpected("muitas tentativas — aguarde alguns minutos");
        if (reply.status == 503) return std::unexpected("o servidor de contas está fora do ar no momento");
        return std::unexpected("servidor respondeu " + std::to_string(reply.status));
    }
    return reply.body;
}

std::expected<LoginStart, std::string> read_login_start(const AccountBase& base, const ServiceReply& reply) {
    auto object = answer_object(reply);
    if (!object) return std::unexpected(object.error());
    LoginStart out;
    auto codigo = required_string(*object, "codigo");
    if (!codigo) return std::unexpected(codigo.error());
    auto url = required_string(*object, "url");
    if (!url) return std::unexpected(url.error());
    auto interval = required_integer(*object, "intervaloSegundos");
    if (!interval) return std::unexpected(interval.error());
    auto expiry = required_integer(*object, "expiraEmSegundos");
    if (!expiry) return std::unexpected(expiry.error());
    // The page is opened by the system's browser: only the service's own sign-in pages,
    // and only a clean web address.
    const std::string pages = base.base + "/conta/";
    if (base.base.empty() || !url->starts_with(pages) || !parse_web_address(*url))
        return std::unexpected("o servidor mandou um endereço de login inesperado");
    out.codigo = std::move(*codigo);
    out.url = std::move(*url);
    // The interval and expiry are stored exactly as sent, with no clamping here.
    out.intervaloSegundos = *interval;
    out.expiraEmSegundos = *expiry;
    return out;
}

// Clamps to 2..30 seconds, so 0 or a negative interval polls every 2 s and 300 polls every 30 s.
uint32_t login_poll_seconds(int64_t interval) { return uint32_t(std::clamp<int64_t>(interval, 2, 30)); }

std::expected<LoginResult, std::string> read_login_result(const ServiceReply& reply) {
    auto object = answer_object(reply);
    if (!object) return std::unexpected(object.error());
    auto status = required_string(*object, "status");
    if (!status) return std::unexpected(status.error());
    const json* token = field(*object, "token");
    // A token that is neither a string nor null makes the answer invalid, while an absent or null
    // token is accepted.
    if (token && !token->is_string() && !token->is_null()) return std::unexpected(mistyped("token"));
    if (*status == "pendente") return LoginResult{LoginState::Pending, {}};
    // "autorizado" with a missing or wrongly shaped token, like any unknown status, yields Refused
    // rather than an error.
    if (*status == "autorizado" && token && token->is_string() && is_device_token(token->get_ref<const std::string&>()))
        return LoginResult{LoginState::Authorized, base::Secret(token->get<std::string>())};
    return LoginResult{LoginState::Refused, {}};
}

std::expected<void, std::string> read_sign_out_reply(const ServiceReply& reply) {
    // Only the transport outcome and status matter; a 2xx body is not inspected.
    auto body = account_answer_body(reply);
    if (!body) return std::unexpected(body.error());
    return {};
}

bool is_device_token(std::string_view text) {
    // The token must be exactly DEVICE_TOKEN_LENGTH letters, digits, '-' or '_'. Unlike request
    // identifiers, '.' is refused.
    if (text.size() != DEVICE_TOKEN_LENGTH) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

std::optional<base::Secret> device_token_from_file(std::string_view contents) {
    // Surrounding blanks, such as the file's trailing newline, are dropped before the shape check.
    const std::string_view token = trim_blanks(contents);
    if (!is_device_token(token)) return std::nullopt;
    return base::Secret(std::string(token));
}

std::string computer_id_from_identity(std::string_view machine_identity) {
    // A fixed label is prepended before hashing, and the first 32 hex characters (128 bits) are
    // kept, so the raw machine identity is never part of the result.
    std::string salted = "Lousaviva computer identifier v1\n";
    salted += machine_identity;
    return base::sha256_hex(salted).substr(0, 32);
}

std::string login_check_code(std::string_view code) {
    const auto digest = base::sha256(code);
    uint64_t bits = 0;
    // The first five digest bytes form 40 bits, read as eight 5-bit groups from the top. Each
    // group indexes CHECK_CODE_ALPHABET, and a '-' follows the fourth character, giving four
    // characters, a dash and four more.
    for (size_t i = 0; i < 5; ++i) bits = bits << 8 | digest[i];
    std::string out;
    for (int i = 7; i >= 0; --i) {
        out.push_back(CHECK_CODE_ALPHABET[(bits >> (5 * i)) & 31]);
        if (i == 4) out.push_back('-');
    }
    return out;
}

}  // namespace model
