/*
 * Maps WinHTTP and Winsock failure codes to the program's Portuguese texts, and formats the
 * debugger line for a code. All nine certificate and secure-channel codes share one text. An
 * unlisted code yields nullopt.
 */
#include "platform/win32/http_failure_text.h"

#include "base/debug_log.h"

namespace win32 {

std::optional<std::string> http_failure_text(uint32_t code) {
    switch (code) {
        case CODE_CANNOT_CONNECT: return "o servidor não atende";
        case CODE_TIMEOUT: return "o servidor não respondeu a tempo";
        case CODE_NAME_NOT_RESOLVED: return "nome do servidor não encontrado";
        case CODE_SECURE_FAILURE:
        case CODE_SECURE_CERT_DATE_INVALID:
        case CODE_SECURE_CERT_CN_INVALID:
        case CODE_SECURE_INVALID_CA:
        case CODE_SECURE_CERT_REV_FAILED:
        case CODE_SECURE_CHANNEL_ERROR:
        case CODE_SECURE_INVALID_CERT:
        case CODE_SECURE_CERT_REVOKED:
        case CODE_SECURE_CERT_WRONG_USAGE: return "a conexão segura falhou — certificado";
        case CODE_CONNECTION_ERROR:
        case CODE_CONNECTION_RESET: return "a conexão caiu";
        default: return std::nullopt;
    }
}

std::string http_failure_debug_line(uint32_t code) {
    // The decimal code followed by its HRESULT form in hexadecimal, from base::hresult_hex.
    return "WinHTTP: erro " + std::to_string(code) + " (" + base::hresult_hex(base::hresult_from_error(code)) + ")";
}

}  // namespace win32
