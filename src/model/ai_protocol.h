#pragma once
// The chat-completions exchange that judges a bot signal, and the account's AI
// configuration that says where and how to ask: the question, the request, the error
// texts and the verdict reader. Nothing here touches the network.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/secret.h"
#include "model/service_call.h"
#include "model/tape.h"

namespace model {

// The account's AI configuration (its JSON keys as field names). All seven are required.
struct AiConfig {
    std::string endereco;  // base address; "/chat/completions" is appended
    std::string modelo;
    base::Secret chave;    // goes into the Authorization header and nowhere else
    bool pensar = false;
    uint32_t tempoLimiteSegundos = 0;
    std::string instrucoes;
    std::string formato;
};

// The signal as the question describes it.
struct AiSignal {
    std::string_view side;   // "compra" or "venda"
    std::string_view setup;  // the setup's name
    double stop = 0;
    double target = 0;
};

// The compact JSON question about the bars (oldest first, the signal bar last), with
// keys in ascending byte order and whole prices written with ".0".
std::string build_question(std::span<const TapeCandle> bars, std::string_view trend, const AiSignal& signal,
                           std::string_view symbol, int64_t timeframe);

// The limit of one AI call in seconds: the configured value bounded to 2..60.
uint32_t ai_time_limit_seconds(uint32_t configured);

// The chat-completions request body (keys in ascending byte order).
std::string ai_request_body(const AiConfig& config, std::string_view question);

// The POST of one question; an address the address rule refuses (or a key that would
// break the header) gives the connection failure text without any connection.
std::expected<ServiceCall, std::string> ai_call(const AiConfig& config, std::string_view question);

// The model's verdict, normalised.
struct AiVerdict {
    bool approve = false;
    int confidence = 0;  // 0..100
    std::string reason;  // single blanks, at most 60 characters plus "…"
    friend bool operator==(const AiVerdict&, const AiVerdict&) = default;
};

// The verdict read from the model's text (an object or an array of the three values).
std::expected<AiVerdict, std::string> read_verdict(std::string_view content);
// The verdict, or the error text, from what the call gave back.
std::expected<AiVerdict, std::string> read_ai_reply(const AiConfig& config, const ServiceReply& reply);

// Words joined by single blanks; beyond 60 characters cut to 60 plus "…".
std::string normalise_reason(std::string_view text);

// The result sent when the AI is asked with no configuration stored.
inline constexpr std::string_view AI_NOT_CONFIGURED_TEXT = "IA não configurada";

// The AI configuration fetch ("bot/ia"): its body, and its answer — the configuration,
// or the AI switched off for the account (with the service's reason when it gives one).
std::string ai_config_request_body(std::string_view computer_id, const base::Secret& token);
struct AiSwitchedOff {
    std::optional<std::string> motivo;
};
using AiConfigAnswer = std::variant<AiConfig, AiSwitchedOff>;
std::expected<AiConfigAnswer, std::string> read_ai_config_reply(const ServiceReply& reply);
// The service's side: the answer with the whole configuration, or switched off with a reason.
// (The request is read with read_device_request of the account protocol.)
std::string ai_config_answer(const AiConfig& config);
std::string ai_switched_off_answer(std::string_view motivo);

}  // namespace model
