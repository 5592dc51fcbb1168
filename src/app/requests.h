#pragma once
// Work that handlers queue for the end of the step: the request queue is carried out by
// sync_frame after the frame is presented (focus for typing, the screenshot, the colour
// dialog, files and workers).

#include <cstdint>
#include <string>
#include <variant>

#include "base/rgba.h"

namespace app {

struct App;

namespace request {
struct BeginTyping {};
struct EndTyping {};
struct Screenshot {};
struct BoardColourDialog {
    base::Rgba initial;
};
struct AccountSignIn {};
struct AccountSignOut {};
struct SaveTemplate {
    uint64_t template_id = 0;
};
struct DeleteTemplate {
    uint64_t template_id = 0;
};
struct AskAi {
    std::string question;
    uint64_t request_id = 0;
};
struct FetchAiConfig {};
struct AppendObservation {
    std::string line;
};
struct OpenCandleFileDialog {};
struct SaveResultsImage {};
struct RemoveCandleFile {
    std::string file;  // its name in the candles folder
};
}  // namespace request

// One queued request; the alternative index is the kind's number.
using PlatformRequest =
    std::variant<request::BeginTyping, request::EndTyping, request::Screenshot, request::BoardColourDialog,
                 request::AccountSignIn, request::AccountSignOut, request::SaveTemplate, request::DeleteTemplate,
                 request::AskAi, request::FetchAiConfig, request::AppendObservation, request::OpenCandleFileDialog,
                 request::RemoveCandleFile, request::SaveResultsImage>;

}  // namespace app
