/*
 * Builds and reads the two exchanges behind the AI check of a bot signal: the chat-completions
 * call that asks a model to judge the signal, and the account service's "bot/ia" fetch that
 * supplies the model's address, key and prompts. build_question turns the bars and the signal into
 * a compact JSON question. ai_call wraps that question, through ai_request_body, into a POST, but
 * only after checking the address and the key. read_ai_reply maps the reply's kind and status to a
 * Portuguese error text, or through read_verdict and normalise_reason to a bounded verdict.
 * read_ai_config_reply reads the configuration that ai_config_answer writes. No code here does any
 * I/O itself.
 */
#include "model/ai_protocol.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "model/account_protocol.h"
#include "model/web_address.h"

namespace model {

namespace {

// A sorted map: keys come out in ascending byte order.
using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Goes into every question because the candles are written as bare arrays; without the legend the
// model could not tell which number is the open and which is the close.
constexpr std::string_view LEGEND =
    "candles: [hora, abertura, maxima, minima, fechamento], do mais antigo ao candle do sinal (o ultimo)";
// Counted in UTF-8 characters, not bytes, by normalise_reason before it appends "…".
constexpr size_t REASON_LIMIT = 60;

// One line with no indentation; invalid UTF-8 in a symbol or a prompt is replaced rather than
// thrown, so a bad byte never aborts a request.
std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// An "HH:MM" text built digit by digit: for m = 605 the digits are 1, 0, 0 and 5, giving "10:05".
// The array has no terminator, so sizeof is exactly 5. A bar without a time gives an empty string,
// which still fills the first slot of its candle array.
std::string time_text(const TapeCandle& bar) {
    if (!bar.has_time) return {};
    const int64_t m = minute_of_day(bar.minute);
    const char text[] = {char('0' + m / 600), char('0' + m / 60 % 10), ':', char('0' + m % 60 / 10),
                         char('0' + m % 10)};
    return std::string(text, sizeof text);
}

// The six ASCII blanks are checked by hand, so the bytes of a multibyte UTF-8 character never
// count as a word break, whatever the locale.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A CR, LF or NUL inside a header value could end the header line early, so a key that holds one
// is refused in ai_call.
bool header_safe(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// A pointer to the member, or null when it is absent, so that each caller can check the type
// without catching exceptions.
const json* field(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// All three types are checked before any value is read. The confidence is clamped and then
// rounded: 87.6 gives 88, 140 gives 100 and -3 gives 0.
std::expected<AiVerdict, std::string> verdict_from(const json& approve, const json& confidence,
                                                   const json& reason) {
    if (!approve.is_boolean() || !confidence.is_number() || !reason.is_string())
        return std::unexpected("a IA respondeu fora do formato");
    const double value = std::clamp(confidence.get<double>(), 0.0, 100.0);
    return AiVerdict{approve.get<bool>(), int(std::lround(value)), normalise_reason(reason.get_ref<const std::string&>())};
}

}  // namespace

// The keys are set on a sorted json, so the output order does not follow the order of assignment.
// The entry price is the close of the last bar. An empty span gives an entry of 0.0, an empty
// "horario" and no candles.
std::string build_question(std::span<const TapeCandle> bars, std::string_view trend, const AiSignal& signal,
                           std::string_view symbol, int64_t timeframe) {
    json candles = json::array();
    for (const TapeCandle& bar : bars) candles.push_back({time_text(bar), bar.open, bar.high, bar.low, bar.close});
    json question;
    question["ativo"] = symbol;
    question["candles"] = std::move(candles);
    question["horario"] = bars.empty() ? std::string() : time_text(bars.back());
    question["legenda"] = LEGEND;
    question["sinal"] = {{"alvo", signal.target},
                         {"entrada", bars.empty() ? 0.0 : bars.back().close},
                         {"lado", signal.side},
                         {"setup", signal.setup},
                         {"stop", signal.stop}};
    // A timeframe of 5 is written as "5 min".
    question["tempoGrafico"] = std::to_string(timeframe) + " min";
    question["tendencia"] = trend;
    return compact(question);
}

// For example, 0 becomes 2 and 120 becomes 60.
uint32_t ai_time_limit_seconds(uint32_t configured) { return std::clamp<uint32_t>(configured, 2, 60); }

// The system message is the trimmed instructions and the trimmed format, separated by one blank
// line. The token cap and the temperature are fixed, and "thinking" follows pensar.
std::string ai_request_body(const AiConfig& config, std::string_view question) {
    const std::string system =
        std::string(trim_blanks(config.instrucoes)) + "\n\n" + std::string(trim_blanks(config.formato));
    json body;
    body["max_tokens"] = 300;
    body["messages"] = json::array({{{"content", system}, {"role", "system"}},
                                    {{"content", question}, {"role", "user"}}});
    body["model"] = config.modelo;
    body["response_format"] = {{"type", "json_object"}};
    body["temperature"] = 0.2;
    body["thinking"] = {{"type", config.pensar ? "enabled" : "disabled"}};
    return compact(body);
}

// Trailing slashes are removed before the path is appended, so an address ending in "/v1/" and one
// ending in "/v1" give the same URL. A refused call returns the same text as a NoConnection reply,
// so the user sees one message either way.
std::expected<ServiceCall, std::string> ai_call(const AiConfig& config, std::string_view question) {
    ServiceCall call;
    call.url = std::string(without_trailing_slashes(config.endereco)) + "/chat/completions";
    // The key goes out in clear text unless the address is https or this very computer;
    // a key with a line break would add headers of its own.
    if (!is_allowed_service_address(call.url) || !header_safe(config.chave.reveal_for_wire()))
        return std::unexpected("sem conexão com a IA");
    call.headers = {{"Authorization", "Bearer " + std::string(config.chave.reveal_for_wire())},
                    {"Content-Type", std::string(JSON_CONTENT_TYPE)},
                    {"User-Agent", std::string(USER_AGENT)}};
    call.body = ai_request_body(config, question);
    // A configured 90 is bounded to 60, which gives 60000 ms.
    call.timeout_ms = ai_time_limit_seconds(config.tempoLimiteSegundos) * 1000;
    return call;
}

// The first pass collapses each run of blanks into one space and drops blanks at both ends; the
// loop ends once a scan finds no further word. The second pass advances over up to REASON_LIMIT
// UTF-8 characters. If it reaches the end, the text is kept whole. Otherwise the text is cut at a
// character boundary, so a 61-character reason becomes its first 60 characters plus "…".
std::string normalise_reason(std::string_view text) {
    std::string joined;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !is_blank(text[i])) ++i;
        if (i == start) break;
        if (!joined.empty()) joined.push_back(' ');
        joined.append(text.substr(start, i - start));
    }
    size_t pos = 0;
    for (size_t count = 0; count < REASON_LIMIT && pos < joined.size(); ++count) base::utf8_next(joined, pos);
    if (pos >= joined.size()) return joined;
    joined.resize(pos);
    return joined + "…";
}

std::expected<AiVerdict, std::string> read_verdict(std::string_view content) {
    // Parsing does not throw: malformed or empty content becomes a discarded value, which is
    // neither an object nor an array and so ends in the format error.
    const json value = json::parse(trim_blanks(content), nullptr, false);
    if (value.is_object()) {
        const json* approve = field(value, "aprovar");
        const json* confidence = field(value, "confianca");
        const json* reason = field(value, "motivo");
        // Keys beyond these three are ignored. A missing key falls through to the format error
        // below.
        if (approve && confidence && reason) return verdict_from(*approve, *confidence, *reason);
    } else if (value.is_array() && value.size() == 3) {
        // The array form takes approve, confidence and reason in that order, and only when it has
        // exactly three elements.
        return verdict_from(value[0], value[1], value[2]);
    }
    return std::unexpected("a IA respondeu fora do formato");
}

std::expected<AiVerdict, std::string> read_ai_reply(const AiConfig& config, const ServiceReply& reply) {
    switch (reply.kind) {
        case ReplyKind::TimedOut:
            return std::unexpected("a IA não respondeu em " + std::to_string(config.tempoLimiteSegundos) + " s");
        case ReplyKind::NoConnection: return std::unexpected("sem conexão com a IA");
        case ReplyKind::BodyUnreadable:
        case ReplyKind::Answered: break;
    }
    // A BodyUnreadable reply still has its status checked first, so a 429 with a garbled body
    // reports the rate limit and not the unreadable body.
    const int32_t status = reply.status;
    // The account service's relay says what went wrong in its own words ({"erro": …});
    // a provider's own error bodies are never shown.
    if ((status < 200 || status > 299) && reply.kind == ReplyKind::Answered) {
        const json error = json::parse(reply.body, nullptr, false);
        const json* text = error.is_object() ? field(error, "erro") : nullptr;
        if (text && text->is_string()) {
            const std::string said = normalise_reason(text->get<std::string>());
            if (!said.empty()) return std::unexpected(said);
        }
    }
    if (status == 401 || status == 403) return std::unexpected("a IA recusou a chave");
    if (status == 402) return std::unexpected("sem saldo na conta da IA");
    if (status == 429) return std::unexpected("a IA limitou as chamadas");
    if (status < 200 || status > 299) return std::unexpected("a IA respondeu " + std::to_string(status));
    if (reply.kind == ReplyKind::BodyUnreadable) return std::unexpected("resposta ilegível da IA");

    // Only the first choice is read. An empty choices array, or a null content, leaves the content
    // empty, which read_verdict then rejects as off format. Any other non-string content counts as
    // an unreadable provider reply.
    const json answer = json::parse(reply.body, nullptr, false);
    const json* choices = answer.is_object() ? field(answer, "choices") : nullptr;
    if (!choices || !choices->is_array()) return std::unexpected("resposta ilegível do provedor");
    std::string content;
    if (!choices->empty()) {
        const json& first = choices->front();
        const json* message = first.is_object() ? field(first, "message") : nullptr;
        if (!message || !message->is_object()) return std::unexpected("resposta ilegível do provedor");
        const json* text = field(*message, "content");
        if (text && text->is_string()) content = text->get<std::string>();
        else if (text && !text->is_null()) return std::unexpected("resposta ilegível do provedor");
    }
    return read_verdict(content);
}

std::string ai_config_request_body(std::string_view computer_id, const base::Secret& token) {
    // ordered_json keeps insertion order, so the keys go out as produto, maquina, token. This is
    // the only place where the device token is revealed.
    ordered_json body;
    body["produto"] = PRODUCT_ID;
    body["maquina"] = computer_id;
    body["token"] = token.reveal_for_wire();
    return body.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// account_answer_body first handles the transport and the status. The JSON must then be an object
// with a boolean "ligada". False gives AiSwitchedOff, with the reason only when it is a string;
// true requires all seven fields with exact types.
std::expected<AiConfigAnswer, std::string> read_ai_config_reply(const ServiceReply& reply) {
    auto body = account_answer_body(reply);
    if (!body) return std::unexpected(body.error());
    const json answer = json::parse(*body, nullptr, false);
    if (answer.is_discarded()) return std::unexpected(invalid_answer_text("JSON malformado"));
    if (!answer.is_object()) return std::unexpected(invalid_answer_text("não é um objeto JSON"));
    const json* on = field(answer, "ligada");
    if (!on || !on->is_boolean()) return std::unexpected(invalid_answer_text("falta \"ligada\""));
    if (!on->get<bool>()) {
        AiSwitchedOff off;
        if (const json* why = field(answer, "motivo"); why && why->is_string()) off.motivo = why->get<std::string>();
        return off;
    }
    AiConfig config;
    const auto text = [&](const char* key, std::string& out) {
        const json* value = field(answer, key);
        if (!value || !value->is_string()) return false;
        out = value->get<std::string>();
        return true;
    };
    std::string key;
    // The && chain stops at the first missing or mistyped field. The partly filled config is then
    // thrown away.
    bool ok = text("endereco", config.endereco) && text("modelo", config.modelo) && text("chave", key) &&
              text("instrucoes", config.instrucoes) && text("formato", config.formato);
    const json* think = field(answer, "pensar");
    const json* limit = field(answer, "tempoLimiteSegundos");
    // is_number_unsigned rejects negative and fractional limits; the bound check then keeps the
    // cast below from truncating.
    ok = ok && think && think->is_boolean() && limit && limit->is_number_unsigned() &&
         limit->get<uint64_t>() <= UINT32_MAX;
    if (!ok) return std::unexpected(invalid_answer_text("configuração de IA incompleta"));
    // The key goes into its Secret only after every check has passed.
    config.chave = base::Secret(std::move(key));
    config.pensar = think->get<bool>();
    config.tempoLimiteSegundos = uint32_t(limit->get<uint64_t>());
    return config;
}

// Writes the same fields that read_ai_config_reply requires, with "ligada" first, so the two ends
// agree on one form.
std::string ai_config_answer(const AiConfig& config) {
    ordered_json body;
    body["ligada"] = true;
    body["endereco"] = config.endereco;
    body["modelo"] = config.modelo;
    body["chave"] = config.chave.reveal_for_wire();
    body["pensar"] = config.pensar;
    body["tempoLimiteSegundos"] = config.tempoLimiteSegundos;
    body["instrucoes"] = config.instrucoes;
    body["formato"] = config.formato;
    return body.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string ai_switched_off_answer(std::string_view motivo) {
    ordered_json body;
    body["ligada"] = false;
    body["motivo"] = motivo;
    return body.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace model
