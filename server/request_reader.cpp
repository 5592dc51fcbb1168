/*
 * Parses the head of one HTTP/1.x request straight from a connection's buffer. Before any body
 * byte is read, it decides whether more bytes are needed, whether the request is refused with a
 * status and text, or whether it is complete. read_request_head checks the request line, then each
 * header field, then the body rules in a fixed order, building a RequestHead inside a HeadResult
 * with the help of small token, case and trim helpers. decode_path turns the target's path into
 * bytes. reason_phrase and serialize_response work the other way, writing an answer's status line,
 * framing headers and body.
 */
#include "server/request_reader.h"

#include <charconv>

namespace server {

namespace {

// The character set allowed in HTTP methods and field names: ASCII letters, digits and fifteen
// punctuation marks.
bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// An empty string is not a token, so an empty method or header name is refused.
bool is_token(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!is_token_char(c)) return false;
    return true;
}

// Lowers ASCII only; every byte outside A–Z, including non-ASCII, passes unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// Whether a comma-separated header value lists `word` (ignoring case).
bool lists(std::string_view value, std::string_view word) {
    // Example: "keep-alive, Close" splits into "keep-alive" and "Close", and the second matches
    // "close". An empty value lists nothing, and the empty items from ",," never match a non-empty
    // word.
    while (!value.empty()) {
        const size_t comma = value.find(',');
        std::string_view item = value.substr(0, comma);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
        if (same_text(item, word)) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

// Strips only spaces and tabs, the optional whitespace allowed around a field value.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Returns -1 for anything that is not a hex digit, which callers use to leave a malformed escape
// as it is.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// method and path stay empty when the refusal comes before they are known.
HeadResult refused(int status, std::string text, std::string method = {}, std::string path = {}) {
    HeadResult r;
    r.step = HeadStep::Refused;
    r.status = status;
    r.text = std::move(text);
    r.method = std::move(method);
    r.path = std::move(path);
    return r;
}

}  // namespace

// Decodes each well-formed %XX, in either case, into its byte and copies everything else; '+'
// stays '+'. Example: "/a%2fb%4" gives "/a/b%4", since the final escape has only one digit and so
// fails the i + 2 bound.
std::string decode_path(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out.push_back(char(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

HeadResult read_request_head(std::string_view buffer, const TransportLimits& limits) {
    // Blank lines before a request are tolerated (RFC 9112 2.2), within the head's bound.
    size_t start = 0;
    while (start + 1 < buffer.size() && buffer[start] == '\r' && buffer[start + 1] == '\n') start += 2;
    // The search starts after the skipped blank lines, but end counts from the buffer's start, so
    // those lines count toward max_head_bytes and toward head_bytes. Example: "\r\nGET /
    // HTTP/1.1\r\n\r\n" gives start 2, end 16 and head_bytes 20, the whole buffer.
    const size_t end = buffer.find("\r\n\r\n", start);
    if (end == std::string_view::npos) {
        // Until the blank line arrives, more bytes are awaited unless the buffer already exceeds
        // the bound, so a head that never ends cannot grow without limit.
        if (buffer.size() > limits.max_head_bytes) return refused(431, "cabeçalhos grandes demais");
        return {};
    }
    if (end + 4 > limits.max_head_bytes) return refused(431, "cabeçalhos grandes demais");
    const std::string_view head = buffer.substr(start, end - start);

    // The request line: METHOD SP target SP HTTP/1.x
    const size_t line_end = head.find("\r\n");
    const std::string_view line = head.substr(0, line_end);
    // The line must have exactly two spaces; one missing or a third refuses it. "GET  HTTP/1.1"
    // has two, which leaves an empty target for the check below.
    const size_t sp1 = line.find(' ');
    const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
        return refused(400, "pedido inválido");
    const std::string_view method = line.substr(0, sp1);
    const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = line.substr(sp2 + 1);
    // Only origin-form targets that start with '/' are read; absolute-form targets and "*" are
    // refused.
    if (!is_token(method) || target.empty() || target.front() != '/') return refused(400, "pedido inválido");
    for (char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return refused(400, "pedido inválido");
    // Only "HTTP/1.0" and "HTTP/1.1" pass. Another HTTP version, such as "HTTP/2.0", gets 505;
    // anything not starting with "HTTP/" gets 400.
    if (version.size() != 8 || !version.starts_with("HTTP/1.") || (version[7] != '0' && version[7] != '1'))
        return refused(version.starts_with("HTTP/") ? 505 : 400, "versão de HTTP não aceita");

    HeadResult r;
    RequestHead& h = r.head;
    h.method = std::string(method);
    // The query is split off before decoding, so an encoded "%3F" ends up in the path rather than
    // starting a query.
    const size_t q = target.find('?');
    h.path = decode_path(target.substr(0, q));
    if (q != std::string_view::npos) h.query = std::string(target.substr(q + 1));
    h.head_bytes = end + 4;
    const bool http10 = version[7] == '0';

    bool have_length = false;
    // A head that is only a request line has no CRLF, and so no fields.
    std::string_view rest = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
    std::string_view connection, expect;
    bool have_encoding = false, have_transfer = false;
    while (!rest.empty()) {
        const size_t eol = rest.find("\r\n");
        const std::string_view field = rest.substr(0, eol);
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 2);
        const size_t colon = field.find(':');
        // No folded lines, no space before the colon, no bare CR or LF inside a field.
        if (colon == std::string_view::npos || !is_token(field.substr(0, colon)) ||
            field.find_first_of("\r\n") != std::string_view::npos)
            return refused(400, "pedido inválido", h.method, h.path);
        // The count is checked before adding, so with max_headers at 100 the 101st field is
        // refused with 431.
        if (h.headers.size() >= limits.max_headers) return refused(431, "cabeçalhos demais", h.method, h.path);
        const std::string_view name = field.substr(0, colon);
        const std::string_view value = trim(field.substr(colon + 1));
        // Bytes 0x80 and above pass, since the test uses the unsigned value; only control bytes
        // other than tab, and DEL, are refused.
        for (char c : value)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
                return refused(400, "pedido inválido", h.method, h.path);
        h.headers.emplace_back(std::string(name), std::string(value));
        if (same_text(name, "Content-Length")) {
            size_t n = 0;
            // from_chars accepts only digits here, so a sign, blanks, a list such as "5, 5" or a
            // number beyond size_t is refused. A repeated Content-Length is accepted only with the
            // same number.
            const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (value.empty() || ec != std::errc() || ptr != value.data() + value.size() ||
                (have_length && n != h.content_length))
                return refused(400, "Content-Length inválido", h.method, h.path);
            have_length = true;
            h.content_length = n;
        } else if (same_text(name, "Content-Encoding")) {
            have_encoding = true;
        } else if (same_text(name, "Transfer-Encoding")) {
            have_transfer = true;
        } else if (same_text(name, "Connection")) {
            // A later Connection or Expect header replaces an earlier one.
            connection = value;
        } else if (same_text(name, "Expect")) {
            expect = value;
        }
    }
    // Refused before the body: a compressed body could grow past any bound once
    // decompressed, and one without a length could go on for ever. The program's own
    // requests never compress or chunk.
    if (have_encoding) return refused(415, "corpo comprimido não é aceito", h.method, h.path);
    // Transfer-Encoding is refused even when a Content-Length is also present. Because this check
    // follows the Content-Encoding one, a request carrying both encodings gets 415.
    if (have_transfer) return refused(411, "o pedido precisa de Content-Length", h.method, h.path);
    // Without Content-Length, content_length is still 0, which always passes this bound.
    if (h.content_length > limits.max_body_bytes) return refused(413, "pedido grande demais", h.method, h.path);
    // A request that means to send a body (POST, PUT, PATCH) must say how long it is.
    if (!have_length && (h.method == "POST" || h.method == "PUT" || h.method == "PATCH"))
        return refused(411, "o pedido precisa de Content-Length", h.method, h.path);
    if (!expect.empty()) {
        if (!same_text(expect, "100-continue")) return refused(417, "Expect não aceito", h.method, h.path);
        // An HTTP/1.0 client is not owed a 100 Continue, so the header is accepted but
        // expect_continue stays false.
        h.expect_continue = !http10;
    }
    // HTTP/1.0 always closes, even when it asks for keep-alive. HTTP/1.1 stays open unless "close"
    // is among the listed options.
    h.keep_alive = !http10 && !lists(connection, "close");
    r.step = HeadStep::Complete;
    return r;
}

// Any status not listed gets the generic text "Status"; the number on the line still carries the
// meaning.
std::string_view reason_phrase(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 413: return "Content Too Large";
        case 415: return "Unsupported Media Type";
        case 417: return "Expectation Failed";
        case 422: return "Unprocessable Content";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        default: return "Status";
    }
}

std::string serialize_response(const Response& answer, bool close, bool head_only) {
    std::string out;
    out.reserve(256 + answer.body.size());
    out += "HTTP/1.1 ";
    out += std::to_string(answer.status);
    out += ' ';
    out += reason_phrase(answer.status);
    out += "\r\n";
    if (!answer.content_type.empty()) out += "Content-Type: " + answer.content_type + "\r\n";
    // Content-Length is always the body's size, also when head_only, so an answer to HEAD
    // announces the length its GET would send while carrying no body.
    out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    for (const auto& [name, value] : answer.headers) {
        // A header the service set itself never splits the answer.
        if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            continue;
        out += name + ": " + value + "\r\n";
    }
    // The Connection header always states the choice, so the client never has to infer it from the
    // version.
    out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    if (!head_only) out += answer.body;
    return out;
}

}  // namespace server
