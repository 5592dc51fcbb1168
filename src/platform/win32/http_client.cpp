// The HTTP client the Windows shell hands to workers: WinHTTP, certificates checked
// against the Windows store.

#include "platform/win32/http_client.h"

#include "platform/win32/http_winhttp.h"

namespace win32 {

std::unique_ptr<platform::HttpClient> make_http_client() { return std::make_unique<WinHttpClient>(); }

}  // namespace win32
