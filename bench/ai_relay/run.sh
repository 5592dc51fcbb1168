#!/usr/bin/env bash
# The AI relay's added latency over a direct call: the stand-in provider over HTTPS, the
# account service over HTTPS with its relay, one signed-in device, then 200 calls of the
# program's own AI client straight to the provider and 200 through the relay, side by
# side in one run. Prints the median and p99 of each and whether the relay adds less than
# 20 ms at the median.
#
#   bench/ai_relay/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset linux >/dev/null
cmake --build --preset linux --target lousaviva-conta relay_latency_bench -j2 >/dev/null
bin=$PWD/build/linux/server/lousaviva-conta
bench=$PWD/build/linux/bench/ai_relay/relay_latency_bench
stand_in=tools/test_servers/lousaviva_test_server.py

work=$(mktemp -d /tmp/relay-bench.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
python3 "$stand_in" make-certs "$work/certs"
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_port() {
  for _ in $(seq 1 100); do (echo >"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return; sleep 0.1; done
  echo "bench: port $1 never opened" >&2; exit 1
}

key=sk-bench-provedor-0123456789
printf '{"key": "%s"}' "$key" >"$work/chat.json"
chat_port=$(free_port)
python3 "$stand_in" serve --kind chat --tls "$work/certs" --port "$chat_port" --behaviour "$work/chat.json" \
  --record "$work/chat.log" >"$work/chat.out" 2>&1 &
pids+=($!)
conta_port=$(free_port)
"$bin" --porta "$conta_port" --dados "$work/conta" --certificado "$work/certs/server.pem" \
  --chave "$work/certs/server.key" --ca-ia "$work/certs/ca.pem" >"$work/conta.log" 2>&1 &
pids+=($!)
wait_port "$chat_port"
wait_port "$conta_port"
conta=https://127.0.0.1:$conta_port

printf 'lousa-Viva 2026!\n' | "$bin" usuario criar bench@escola.example --dados "$work/conta" >/dev/null
printf '%s' "$key" >"$work/chave"
printf 'Avalie.' >"$work/texto"
"$bin" ia definir --padrao --dados "$work/conta" --endereco "https://127.0.0.1:$chat_port/v1" --modelo teste \
  --chave-arquivo "$work/chave" --pensar nao --tempo 20 --instrucoes-arquivo "$work/texto" \
  --formato-arquivo "$work/texto" --limite-diario 1000000 >/dev/null
SSL_CERT_FILE=$work/certs/ca.pem python3 bench/conta/prepare.py "$conta" bench@escola.example 'lousa-Viva 2026!' \
  1 0 "$work/devices" "$work/codes"
read -r machine token <"$work/devices"

LV_RELAY_CA=$work/certs/ca.pem LV_RELAY_CONTA=$conta LV_RELAY_MACHINE=$machine LV_RELAY_TOKEN=$token \
LV_RELAY_PROVIDER=https://127.0.0.1:$chat_port/v1 LV_RELAY_KEY=$key \
  "$bench" --benchmark_format=console --benchmark_out="$work/result.json" --benchmark_out_format=json
python3 - "$work/result.json" <<'PY'
import json, sys
rows = {(b["run_name"].split("/")[0], b.get("aggregate_name")): b["real_time"]
        for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "aggregate"}
d50, d99 = rows[("direct", "median")], rows[("direct", "p99")]
r50, r99 = rows[("relay", "median")], rows[("relay", "p99")]
print(f"direct: median {d50:.2f} ms, p99 {d99:.2f} ms")
print(f"relay:  median {r50:.2f} ms, p99 {r99:.2f} ms")
added = r50 - d50
print(f"added by the relay: median {added:.2f} ms, p99 {r99 - d99:.2f} ms — goal under 20 ms at the median: "
      + ("met" if added < 20 else "NOT met"))
sys.exit(0 if added < 20 else 1)
PY
