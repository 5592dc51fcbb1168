#pragma once
// The HTTP client the Windows shell owns and hands to workers.

#include <memory>

#include "platform/http.h"

namespace win32 {

std::unique_ptr<platform::HttpClient> make_http_client();

}  // namespace win32
