// The AI relay's added latency. The program's own call (app::ask_ai over its libcurl
// client, a new connection each time, as the program makes it) goes 200 times straight
// to the stand-in provider and 200 times through lousaviva-conta's relay, in one run;
// each repetition is one call, and the report gives the median and the p99 of each.
//
// bench/ai_relay/run.sh starts the services, signs a device in and runs this with:
//   LV_RELAY_CA        the test authority's certificate
//   LV_RELAY_CONTA     the account service's base address
//   LV_RELAY_MACHINE   the signed-in device's computer identifier
//   LV_RELAY_TOKEN     its device token
//   LV_RELAY_PROVIDER  the stand-in provider's base address (…/v1)
//   LV_RELAY_KEY       the provider's key

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "app/ai/ai_exchange.h"
#include "model/account_protocol.h"
#include "platform/http_curl/curl_http_client.h"

namespace {

constexpr int CALLS = 200;
constexpr const char* QUESTION = R"({"barras":[],"sinal":"compra","tendencia":"alta"})";

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) {
        std::fprintf(stderr, "relay_latency_bench: %s is not set (run bench/ai_relay/run.sh)\n", name);
        std::exit(2);
    }
    return value;
}

double p99(const std::vector<double>& v) {
    if (v.empty()) return 0;
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    const size_t at = size_t(std::ceil(0.99 * double(sorted.size()))) - 1;
    return sorted[std::min(at, sorted.size() - 1)];
}

void one_call(benchmark::State& state, platform::HttpClient* client, const model::AiConfig* config) {
    for (auto _ : state) {
        auto verdict = app::ask_ai(*client, *config, QUESTION);
        if (!verdict) state.SkipWithError(verdict.error().c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    platform::CurlHttpClient client{platform::CurlHttpClient::TestTrustAnchor{variable("LV_RELAY_CA")}};
    const auto fetched = app::fetch_ai_config(client, model::account_base(variable("LV_RELAY_CONTA")),
                                              variable("LV_RELAY_MACHINE"), base::Secret(variable("LV_RELAY_TOKEN")));
    if (!fetched || !std::holds_alternative<model::AiConfig>(*fetched)) {
        std::fprintf(stderr, "relay_latency_bench: bot/ia gave no AI: %s\n",
                     fetched ? "switched off" : fetched.error().c_str());
        return 1;
    }
    const model::AiConfig relayed = std::get<model::AiConfig>(*fetched);
    model::AiConfig direct = relayed;
    direct.endereco = variable("LV_RELAY_PROVIDER");
    direct.chave = base::Secret(variable("LV_RELAY_KEY"));

    const std::pair<const char*, const model::AiConfig*> runs[] = {{"direct", &direct}, {"relay", &relayed}};
    for (const auto& [name, config] : runs) {
        benchmark::RegisterBenchmark(name, one_call, static_cast<platform::HttpClient*>(&client), config)
            ->Iterations(1)
            ->Repetitions(CALLS)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics("p99", p99)
            ->ReportAggregatesOnly(true);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
