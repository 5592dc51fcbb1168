#!/usr/bin/env bash
# The account service under load: SQLite, PostgreSQL, and two instances on one PostgreSQL
# (requests shared between them as a balancer would), each beside a bare cpp-httplib
# handler measured in the same run. Prints requests per second, mean, p50 and p99 latency
# and errors for each, and whether the goals hold (no errors at 200 concurrent clients;
# one bot/ia at most 3× the bare handler's request on SQLite, 5× on PostgreSQL).
#
#   bench/conta/run.sh [SECONDS] [CLIENTS]      (defaults 10 and 200)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-10}
clients=${2:-200}
cmake --preset linux >/dev/null
cmake --build --preset linux --target lousaviva-conta conta_load -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
bin=$(find "$PWD/build/linux" -name lousaviva-conta -type f -perm -u+x | head -n 1)
load=$(find "$PWD/build/linux/bench" -name conta_load -type f -perm -u+x | head -n 1)
harness=tools/test_servers/conta_harness.py

work=$(mktemp -d /tmp/conta-bench.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  python3 "$harness" pg stop "$work/pg.state" || true
  rm -rf "$work"
}
trap cleanup EXIT
python3 "$harness" pg start "$work/pg.state" >/dev/null

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
# No abuse limit gets in the way of a load that comes from one address.
limits=(--limite-senha-conta 1000000 --limite-senha-endereco 1000000 --limite-iniciar-maquina 1000000
        --limite-iniciar-endereco 1000000 --limite-consultas-codigo 1000000)
# start NAME DATA [--banco URL]: one instance on a free port; prints its address.
start() {
  local name=$1 data=$2 port
  shift 2
  port=$(free_port)
  mkdir -p "$data"
  "$bin" --porta "$port" --dados "$data" "$@" "${limits[@]}" >"$work/$name.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && { echo "http://127.0.0.1:$port"; return; }
    sleep 0.1
  done
  echo "bench: $name did not start: $(tail -n 5 "$work/$name.log")" >&2
  exit 1
}
# prepare NAME BASE DATA [--banco URL]: an account with an AI, devices and pending codes.
prepare() {
  local name=$1 base=$2 data=$3
  shift 3
  printf 'lousa-Viva 2026!\n' | "$bin" usuario criar bench@escola.example --dados "$data" "$@" >/dev/null
  printf 'sk-bench' >"$work/chave"
  printf 'Avalie.' >"$work/texto"
  "$bin" ia definir --padrao --dados "$data" "$@" --endereco https://ia.example.com/v1 --modelo m \
    --chave-arquivo "$work/chave" --pensar nao --tempo 20 --instrucoes-arquivo "$work/texto" \
    --formato-arquivo "$work/texto" >/dev/null
  python3 bench/conta/prepare.py "$base" bench@escola.example 'lousa-Viva 2026!' 50 "$clients" \
    "$work/$name.devices" "$work/$name.codes"
}

sqlite=$(start sqlite "$work/sqlite")
prepare sqlite "$sqlite" "$work/sqlite"
banco=$(python3 "$harness" pg newdb "$work/pg.state")
pg=$(start postgres "$work/pg" --banco "$banco")
prepare postgres "$pg" "$work/pg" --banco "$banco"
# The second instance shares the database and the server key (same data folder).
pg2=$(start postgres-2 "$work/pg" --banco "$banco")

echo "bench: $clients clients for $seconds s each; lousaviva-conta $("$bin" --help | head -n 1 | cut -c1-40)…"
"$load" --seconds "$seconds" --clients "$clients" \
  --devices "$work/sqlite.devices" --codes "$work/sqlite.codes" "sqlite=$sqlite" \
  --devices "$work/postgres.devices" --codes "$work/postgres.codes" "postgresql=$pg" "postgresql-x2=$pg,$pg2"
