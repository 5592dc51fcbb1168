/*
 * Relays one chat-completions call from a device to the AI provider and reports AI use per account
 * and day. relay_chat checks the bearer key and finds its device and AI settings in one query,
 * with the account's own row ahead of the default "*" row. It then checks the model, the provider
 * address and the sealed key, takes an in-flight slot and counts the call against the daily limit.
 * Only after all that does it post through a per-thread curl handle. A provider failure is turned
 * into a fixed Portuguese error, and a short line goes to stderr for the operator.
 */
#include "server/ai_relay.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "model/ai_protocol.h"
#include "model/web_address.h"

namespace server {

namespace {

using json = nlohmann::json;

// One text for both a malformed key and an unknown one, so the 401 answer does not show which of
// the two checks failed.
const std::string KEY_REFUSED = "chave da IA não reconhecida — entre na conta de novo";

// Relay calls under way in this process: each holds a serving thread for up to a minute,
// so only some of the threads may wait on the provider.
std::atomic<int64_t> calls_in_flight{0};

// The counter is raised first and then compared, so two racing threads cannot both take the last
// slot. With a cap of 16 and 16 calls under way, fetch_add returns 16, which is not below 16, so
// the count is put back and the call is refused. The destructor gives the slot back only when it
// was taken.
struct InFlight {
    bool admitted = false;
    explicit InFlight(int64_t cap) {
        admitted = calls_in_flight.fetch_add(1) < cap;
        if (!admitted) calls_in_flight.fetch_sub(1);
    }
    ~InFlight() {
        if (admitted) calls_in_flight.fetch_sub(1);
    }
};

// The key from "Authorization: Bearer …"; empty unless it has the form of a relay key.
std::string bearer_key(const Request& r) {
    // The "Bearer " prefix is matched case-sensitively. The key's form is checked before any hash
    // or database lookup, so an odd header costs no query.
    const std::string header = r.header("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    if (!header.starts_with(prefix)) return {};
    std::string key(model::trim_blanks(std::string_view(header).substr(prefix.size())));
    return model::is_device_token(key) ? key : std::string();
}

// The AI settings a relayed call runs with.
struct Relayed {
    std::string email;
    bool on = false;
    std::string motivo;
    std::string endereco;
    std::string modelo;
    std::string sealed_key;
    int64_t tempo = 0;
    int64_t limit = DEFAULT_AI_DAILY_LIMIT;
};

// The device holding the key, with its account's AI (its own, else the default).
std::optional<Relayed> device_of_key(Service& s, std::string_view key) {
    // A revoked device, or one of an inactive account, finds no row, and the caller answers 401.
    // Each ia table is joined twice, once as the account's own row (o) and once as the default "*"
    // row (p), so one query yields both.
    const Rows found = s.db.run(
        "SELECT d.email, "
        "o.ligada, o.motivo, o.endereco, o.modelo, o.chave_selada, o.tempo, o.limite_diario, "
        "p.ligada, p.motivo, p.endereco, p.modelo, p.chave_selada, p.tempo, p.limite_diario "
        "FROM dispositivos d JOIN usuarios u ON u.email = d.email "
        "LEFT JOIN ia o ON o.conta = d.email LEFT JOIN ia p ON p.conta = $2 "
        "WHERE d.chave_ia_hash = $1 AND d.revogado = 0 AND u.ativo = 1",
        {secret_hash(key), std::string(DEFAULT_AI_ACCOUNT)});
    if (found.empty()) return std::nullopt;
    const Row& row = found[0];
    Relayed out;
    out.email = row.text(0);
    // Columns 1–7 are the account's own row and 8–14 the default's. With no own row, o.ligada
    // (column 1) is null, so c = 8 and the reads below fall on p.ligada … p.limite_diario. When
    // both rows are missing, the device comes back with on = false.
    const size_t c = row.is_null(1) ? 8 : 1;
    if (row.is_null(c)) return out;
    out.on = row.integer(c) != 0;
    out.motivo = row.text(c + 1);
    out.endereco = row.text(c + 2);
    out.modelo = row.text(c + 3);
    out.sealed_key = row.text(c + 4);
    out.tempo = row.integer(c + 5);
    // A null daily limit keeps DEFAULT_AI_DAILY_LIMIT.
    if (!row.is_null(c + 6)) out.limit = row.integer(c + 6);
    return out;
}

// Counts one call for the account today; false when the limit was already reached.
bool count_call(Service& s, const std::string& email, int64_t limit) {
    // The insert path ignores the limit, so a limit of 0 or less has to be refused here, before
    // any row is written.
    if (limit <= 0) return false;
    // On conflict the count is raised only while it is below the limit. When the WHERE fails,
    // nothing is updated and RETURNING gives no row. With limit 200, a stored 199 becomes 200 and
    // the call passes; a stored 200 returns nothing and the call gets 429.
    const Rows rows = s.db.run(
        "INSERT INTO ia_uso (conta, dia, contagem) VALUES ($1, $2, 1) "
        "ON CONFLICT (conta, dia) DO UPDATE SET contagem = ia_uso.contagem + 1 WHERE ia_uso.contagem < $3 "
        "RETURNING contagem",
        {email, day_of(s.now()), limit});
    return !rows.empty();
}

size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const size_t n = size * count;
    // Returning fewer bytes than offered makes curl fail with CURLE_WRITE_ERROR, which relay_chat
    // reports as an answer too large. For example, 1,040,000 bytes held plus a 16,384-byte chunk
    // passes 1,048,576 and ends the transfer.
    if (body->size() + n > MAX_PROVIDER_ANSWER_BYTES) return 0;  // ends the transfer
    body->append(data, n);
    return n;
}

struct ProviderReply {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
};

// One POST to the provider. The handle stays with the serving thread, so that its
// connections (and TLS sessions) are used again by the next call.
ProviderReply post_to_provider(const std::string& url, const std::string& key, const std::string& body,
                               long timeout_ms, const std::string& authorities) {
    // A function-local static, so curl_global_init runs once, on the first call, even when many
    // threads arrive together.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    thread_local std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    ProviderReply out;
    CURL* h = handle.get();
    if (!h || !initialised) {
        out.code = CURLE_FAILED_INIT;
        return out;
    }
    // Clears the options left by the thread's previous call, while the handle's open connections
    // and caches remain for reuse.
    curl_easy_reset(h);
    const std::string authorization = "Authorization: Bearer " + key;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, authorization.c_str());
    headers = curl_slist_append(headers, "Content-Type: application/json; charset=utf-8");
    headers = curl_slist_append(headers, "User-Agent: lousaviva-conta");
    // An empty "Expect:" stops curl from sending "Expect: 100-continue" and waiting for the
    // server's go-ahead before the body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // curl reads the body from this pointer during perform rather than taking a copy, so `body`
    // has to outlive curl_easy_perform, which it does as a caller's reference.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::min(timeout_ms, 10'000L));
    // No signals for timeouts, as libcurl requires when several threads use it at once.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Redirects are not followed, so the provider key in the Authorization header goes only to the
    // configured address.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    if (!authorities.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, authorities.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &out.body);
    out.code = curl_easy_perform(h);
    // Status stays 0 when no HTTP answer arrived; relay_chat checks the curl code before it looks
    // at the status.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &out.status);
    curl_slist_free_all(headers);
    return out;
}

Response relay_answer(std::string body) {
    Response out;
    out.content_type = "application/json; charset=utf-8";
    out.body = std::move(body);
    return out;
}

// One line for the operator, with the status or curl's name of the failure: never the
// provider's text, which may repeat the key it was sent.
void operator_line(const std::string& what) { std::fprintf(stderr, "lousaviva-conta: IA: %s\n", what.c_str()); }

}  // namespace

// Floors toward minus infinity, unlike plain division. 86399 gives day 0 and 86400 gives day 1.
// For -1, (-1 - 86399) / 86400 = -1, where -1 / 86400 would give 0.
int64_t day_of(int64_t seconds) { return seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400; }

std::string relay_address(const Service& s) { return s.settings.public_base + std::string(AI_RELAY_PATH); }

// Overwrites the device's stored hash, so any earlier key of the device stops matching in
// device_of_key. The plain key exists only in the return value.
std::string new_relay_key(Service& s, std::string_view device_id) {
    std::string key = new_device_token();
    s.db.run("UPDATE dispositivos SET chave_ia_hash = $2 WHERE id = $1",
             {std::string(device_id), secret_hash(key)});
    return key;
}

Response relay_chat(Service& s, const Request& r) {
    const std::string key = bearer_key(r);
    if (key.empty()) return json_error(401, KEY_REFUSED);
    const auto device = device_of_key(s, key);
    if (!device) return json_error(401, KEY_REFUSED);
    if (!device->on)
        return json_error(403, device->motivo.empty() ? "IA desligada para esta conta" : device->motivo);

    // The non-throwing parse returns a discarded value on bad JSON, which is not an object, so a
    // bad body lands on the same 400 as a missing model.
    const json request = json::parse(r.body, nullptr, false);
    const json* model = request.is_object() && request.contains("model") ? &request["model"] : nullptr;
    if (!model || !model->is_string()) return json_error(400, "pedido da IA inválido");
    // The body is forwarded to the provider unchanged, so this equality is the only check that
    // keeps calls on the configured model.
    if (model->get<std::string>() != device->modelo)
        return json_error(400, "modelo diferente do configurado para esta conta");

    const std::string url = std::string(model::without_trailing_slashes(device->endereco)) + "/chat/completions";
    if (!model::is_allowed_service_address(url)) return json_error(503, "IA mal configurada no servidor");
    auto provider_key = unseal(s.key, device->sealed_key);
    // A line break in the key would split the Authorization header line built in post_to_provider.
    if (!provider_key || provider_key->find_first_of("\r\n") != std::string::npos)
        return json_error(503, "a IA desta conta não pôde ser lida no servidor");

    // A slot is taken before the call is counted, so a 503 for a busy relay does not use up any of
    // the day's calls. Once counted, a call stays counted even when the provider then fails.
    InFlight slot(std::max<int64_t>(s.settings.ai_relay_calls, 1));
    if (!slot.admitted) return json_error(503, "IA ocupada — tente de novo em instantes");
    if (!count_call(s, device->email, device->limit)) return json_error(429, DAILY_LIMIT_TEXT);

    // The program gives up at the same limit: the relay ends a little before it, so that
    // its own answer still arrives.
    const long limit_ms = long(model::ai_time_limit_seconds(uint32_t(std::clamp<int64_t>(device->tempo, 0, 600)))) * 1000;
    const ProviderReply reply = post_to_provider(url, *provider_key, r.body, limit_ms - 300, s.settings.ai_authorities);
    if (reply.code == CURLE_OPERATION_TIMEDOUT) {
        operator_line("o provedor não respondeu a tempo");
        return json_error(504, "a IA não respondeu a tempo");
    }
    if (reply.code == CURLE_WRITE_ERROR) {
        operator_line("resposta do provedor grande demais");
        return json_error(502, "resposta grande demais da IA");
    }
    if (reply.code != CURLE_OK) {
        operator_line(std::string("sem conexão com o provedor (") + curl_easy_strerror(reply.code) + ")");
        return json_error(502, "sem conexão com a IA");
    }
    // For a non-2xx answer, only the status number reaches the log and the device; the provider's
    // body is dropped.
    if (reply.status < 200 || reply.status > 299) {
        operator_line("o provedor respondeu " + std::to_string(reply.status));
        if (reply.status == 401 || reply.status == 403) return json_error(502, "o provedor da IA recusou a chave do serviço");
        if (reply.status == 402) return json_error(502, "sem saldo na conta da IA");
        if (reply.status == 429) return json_error(503, "o provedor da IA limitou as chamadas");
        return json_error(502, "o provedor da IA respondeu " + std::to_string(reply.status));
    }
    // A 2xx body goes back as it came, under the JSON content type.
    return relay_answer(reply.body);
}

// Uses the account's own ia row when it has one, else the default "*" row. The limit stays 0 when
// neither is present or the chosen one is off. A null limite_diario on an active row means
// DEFAULT_AI_DAILY_LIMIT. An unknown e-mail returns {0, 0}.
AiUseToday ai_use_today(Service& s, std::string_view email) {
    AiUseToday out;
    const Rows rows = s.db.run(
        "SELECT o.ligada, o.limite_diario, p.ligada, p.limite_diario, "
        "(SELECT contagem FROM ia_uso WHERE conta = $1 AND dia = $3) "
        "FROM usuarios u LEFT JOIN ia o ON o.conta = u.email LEFT JOIN ia p ON p.conta = $2 WHERE u.email = $1",
        {std::string(email), std::string(DEFAULT_AI_ACCOUNT), day_of(s.now())});
    if (rows.empty()) return out;
    const Row& row = rows[0];
    out.used = row.integer(4);
    const size_t c = row.is_null(0) ? 2 : 0;
    if (!row.is_null(c) && row.integer(c) != 0) out.limit = row.is_null(c + 1) ? DEFAULT_AI_DAILY_LIMIT : row.integer(c + 1);
    return out;
}

// An empty e-mail lists every account, newest day first and then by account; otherwise the rows of
// that account only.
std::vector<AiUseRow> ai_use(Service& s, std::string_view email) {
    const Rows rows = email.empty()
                          ? s.db.run("SELECT conta, dia, contagem FROM ia_uso ORDER BY dia DESC, conta")
                          : s.db.run("SELECT conta, dia, contagem FROM ia_uso WHERE conta = $1 ORDER BY dia DESC",
                                     {std::string(email)});
    std::vector<AiUseRow> out;
    for (const Row& row : rows) out.push_back({row.text(0), row.integer(1), row.integer(2)});
    return out;
}

}  // namespace server
