#pragma once
// The service's web pages, rendered on the server as plain HTML with one stylesheet and
// no script. Every value from outside goes through `escape`.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "server/accounts.h"

namespace server {

std::string escape(std::string_view text);
std::string_view stylesheet();

// The sign-in form; `code` empty for the account page's own sign-in.
std::string login_page(std::string_view code, std::string_view email, std::string_view error, std::string_view csrf);
// The confirmation for one computer's sign-in: the check code the program shows, who
// asked and when, and a warning when the request came from another address than the
// browser's (`browser`).
std::string confirm_page(std::string_view code, const CodeRequest& request, std::string_view email,
                         std::string_view csrf, std::string_view browser, int64_t now);
// "há menos de 1 minuto", "há 1 minuto", "há 5 minutos", "há 2 horas".
std::string ago(int64_t seconds);
std::string done_page();
std::string refused_page();
std::string bad_code_page();
// The account: its devices, today's use of the AI (limit 0: no AI), the password change,
// the sign-out of the site.
std::string account_page(std::string_view email, const std::vector<Device>& devices, std::string_view csrf,
                         std::string_view notice, std::string_view error, int64_t now, std::string_view zone,
                         int64_t ai_used = 0, int64_t ai_limit = 0);
std::string message_page(std::string_view title, std::string_view text);

// A time in UTC as strftime writes it with `format`.
std::string utc_time(int64_t seconds, const char* format);
// Makes `zone` (an IANA name such as "America/Sao_Paulo") the zone of `local_time`; refused
// when it is not a zone installed on the system. Call it before threads start.
std::expected<void, std::string> use_time_zone(std::string_view zone);
// A time in the zone set by `use_time_zone` as strftime writes it with `format`.
std::string local_time(int64_t seconds, const char* format);

// The short form of a computer identifier shown to people.
std::string short_machine(std::string_view machine);

}  // namespace server
