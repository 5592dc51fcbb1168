#pragma once
// The account service's requests and answers: the sign-in through the browser, its
// polling, the sign-out, the device token's form, the computer identifier, and the
// answer handling every account request shares (the AI configuration's fetch too).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.h"
#include "model/service_call.h"

namespace model {

// The maker's account service, and the variable that points the program at another one
// (self-hosting, tests).
inline constexpr std::string_view ACCOUNT_SERVICE_ADDRESS = "https://conta.lousaviva.com.br";
inline constexpr std::string_view ACCOUNT_ADDRESS_VARIABLE = "LOUSAVIVA_CONTA_URL";
inline constexpr std::string_view PRODUCT_ID = "lousaviva";
inline constexpr uint32_t ACCOUNT_TIMEOUT_MS = 15'000;
inline constexpr size_t DEVICE_TOKEN_LENGTH = 43;

// The service address in use, without trailing "/". An override that the address rule
// refuses leaves no address at all (never the maker's in its place): `refusal` then says
// why, for one diagnostic line, and every request fails as unconnected. An empty
// override counts as none.
struct AccountBase {
    std::string base;
    std::string refusal;
};
AccountBase account_base(std::optional<std::string_view> override_address);

// The POST of one account request ("login/iniciar", "login/concluir", "sair", "bot/ia");
// an unusable base gives the connection failure text.
std::expected<ServiceCall, std::string> account_call(const AccountBase& base, std::string_view path,
                                                     std::string body);

// Request bodies, compact, keys in the service's order.
std::string login_start_body(std::string_view computer_id);
std::string login_complete_body(std::string_view code, std::string_view computer_id);
std::string sign_out_body(std::string_view computer_id, const base::Secret& token);

// Shared answer handling: the body of a 2xx answer, or the text for account_line.
std::expected<std::string, std::string> account_answer_body(const ServiceReply& reply);
// The text of an answer that is not the JSON expected.
std::string invalid_answer_text(std::string_view detail);

// Answer of "login/iniciar". The page must lie under the service's own "/conta/".
struct LoginStart {
    std::string codigo;
    std::string url;
    int64_t intervaloSegundos = 0;
    int64_t expiraEmSegundos = 0;
};
std::expected<LoginStart, std::string> read_login_start(const AccountBase& base, const ServiceReply& reply);

// Seconds between polls: 2..30.
uint32_t login_poll_seconds(int64_t interval);

// Answer of "login/concluir". An authorisation whose token is not of the device token's
// form counts as refused: a token that could not be kept would sign the user out again.
enum class LoginState : uint8_t { Pending = 0, Authorized = 1, Refused = 2 };
struct LoginResult {
    LoginState state = LoginState::Refused;
    base::Secret token;  // when authorized
};
std::expected<LoginResult, std::string> read_login_result(const ServiceReply& reply);

// Answer of "sair": only its success is looked at.
std::expected<void, std::string> read_sign_out_reply(const ServiceReply& reply);

// 43 characters of A-Z, a-z, 0-9, "-" and "_".
bool is_device_token(std::string_view text);
// A stored token file's contents, trimmed of surrounding white space; nothing unless
// what remains is a device token.
std::optional<base::Secret> device_token_from_file(std::string_view contents);

// A stable identifier of this computer that does not reveal the machine identity it
// comes from: the product-salted SHA-256 of that identity, 32 hex digits.
std::string computer_id_from_identity(std::string_view machine_identity);

// The check code of a sign-in, shown by the program while it waits and by the service's
// page beside its buttons, so that the teacher can see both screens speak of one sign-in:
// the first 40 bits of the SHA-256 of the sign-in code as 8 characters of an alphabet
// without look-alikes (no I, O, 0, 1), written "ABCD-EFGH".
inline constexpr std::string_view CHECK_CODE_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
std::string login_check_code(std::string_view code);

// The service's side of the same exchanges: the requests as it reads them (every field
// checked, a Portuguese text for the first fault) and the answers as it writes them, so
// that both ends share one description of the wire.
struct LoginStartRequest {
    std::string maquina;
    std::string versao;
};
struct LoginCompleteRequest {
    std::string codigo;
    std::string maquina;
};
// "sair" and "bot/ia": a device that names itself by its computer and its token.
struct DeviceRequest {
    std::string maquina;
    base::Secret token;
};
std::expected<LoginStartRequest, std::string> read_login_start_request(std::string_view body);
std::expected<LoginCompleteRequest, std::string> read_login_complete_request(std::string_view body);
std::expected<DeviceRequest, std::string> read_device_request(std::string_view body);

// "status" texts of "login/concluir"; the client takes anything but the first two as a refusal.
inline constexpr std::string_view LOGIN_PENDING = "pendente";
inline constexpr std::string_view LOGIN_AUTHORIZED = "autorizado";
inline constexpr std::string_view LOGIN_REFUSED = "recusado";
inline constexpr std::string_view LOGIN_EXPIRED = "expirado";

std::string login_start_answer(const LoginStart& start);
// The token goes with "autorizado" only.
std::string login_result_answer(std::string_view status, const base::Secret* token = nullptr);
std::string sign_out_answer();
// {"erro": text}
std::string error_answer(std::string_view text);
// The reason "bot/ia" gives, with the AI switched off, when the device token it was sent
// is unknown or revoked: the program is signed out on this computer.
inline constexpr std::string_view DEVICE_NOT_SIGNED_IN_TEXT =
    "este computador não está conectado a uma conta — entre de novo";
inline constexpr std::string_view TOO_MANY_ATTEMPTS_TEXT = "muitas tentativas — aguarde alguns minutos";

// ASCII white space removed at both ends.
std::string_view trim_blanks(std::string_view text);

}  // namespace model
