#!/usr/bin/env bash
# Attacks lousaviva-conta as an operator's security review would, on this machine only
# (127.0.0.1), and prints one line per attack saying what held. Not part of the test
# command: it takes about ten minutes and installs the attack tools it needs.
#
#   scripts/conta-ataques.sh [LOUSAVIVA_CONTA]    (default build/linux/server/lousaviva-conta)
#
# sqlmap on every form and JSON endpoint; slowhttptest in its three modes (slow heads,
# slow bodies, slow reads, 1,000 connections) with a prober from another address beside
# it, also against the HTTPS mode; testssl.sh on the HTTPS port; ab with 200 clients on
# bot/ia; and the compressed, chunked and length-less bodies with the peak memory.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=$(realpath "${1:-$ROOT/build/linux/server/lousaviva-conta}")
HELP="$ROOT/scripts/conta_ataques.py"
[ -x "$BIN" ] || { echo "sem o executável $BIN: compile lousaviva-conta antes"; exit 1; }

TOOLS=(sqlmap slowhttptest testssl.sh apache2-utils)
missing=()
for p in "${TOOLS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
TESTSSL=$(command -v testssl || command -v testssl.sh)

WORK=$(mktemp -d /tmp/conta-ataques.XXXXXX)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
say() { printf '%-34s %s\n' "$1" "$2"; }

EMAIL=ataque@escola.example
SENHA='lousa-Viva 2026!'
MAQUINA=maquina-do-ataque-0123456789
# High per-account limits: sqlmap must reach the SQL, not stop at the 429s.
LIMITS=(--limite-senha-conta 1000000 --limite-senha-endereco 1000000 --limite-iniciar-maquina 1000000
        --limite-iniciar-endereco 1000000 --limite-consultas-codigo 1000000)

PORT=$(free_port)
"$BIN" usuario criar "$EMAIL" --dados "$WORK/dados" <<<"$SENHA
$SENHA" >/dev/null || { echo "não criou a conta de teste"; exit 1; }
"$BIN" --porta "$PORT" --dados "$WORK/dados" "${LIMITS[@]}" >"$WORK/http.log" 2>&1 &
PID_HTTP=$!; PIDS+=("$PID_HTTP")

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$WORK/tls.key" \
  -out "$WORK/tls.pem" -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null
chmod 600 "$WORK/tls.key"
PORT_TLS=$(free_port)
"$BIN" --porta "$PORT_TLS" --dados "$WORK/dados-tls" --certificado "$WORK/tls.pem" --chave "$WORK/tls.key" \
  "${LIMITS[@]}" >"$WORK/https.log" 2>&1 &
PID_TLS=$!; PIDS+=("$PID_TLS")
ready() {  # port, log
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  echo "lousaviva-conta não começou a servir:"; cat "$2"; exit 1
}
ready "$PORT" "$WORK/http.log"
ready "$PORT_TLS" "$WORK/https.log"
BASE="http://127.0.0.1:$PORT"
echo "lousaviva-conta em $BASE e https://127.0.0.1:$PORT_TLS ($(date -u +%H:%M:%S) UTC)"

TOKEN=$(python3 "$HELP" token "$BASE" "$EMAIL" "$SENHA" "$MAQUINA")
CODE=$(curl -s -X POST -H 'Content-Type: application/json' \
  -d "{\"produto\":\"lousaviva\",\"maquina\":\"$MAQUINA\",\"versao\":\"1.4.0\"}" "$BASE/api/app/login/iniciar" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["codigo"])')
COOKIE=$(python3 "$HELP" cookie "$BASE" "$EMAIL" "$SENHA")

# ---------------------------------------------------------------- bodies
# First, while the service is idle: its peak memory (VmHWM) is compared with idle.
echo "corpos comprimidos, chunked e sem tamanho:"
python3 "$HELP" bodies "$PORT" "$PID_HTTP"

# ---------------------------------------------------------------- sqlmap
SQLMAP=(sqlmap --batch --disable-coloring --flush-session --output-dir "$WORK/sqlmap" --time-sec 1 --level 3 --risk 2)
sqlmap_line() {  # name, then sqlmap's arguments; the requests are counted in the service's log
  local name=$1; shift
  local before; before=$(wc -l <"$WORK/http.log")
  local out; out=$("${SQLMAP[@]}" "$@" 2>&1)
  local requests=$(($(wc -l <"$WORK/http.log") - before))
  if grep -qiE 'is vulnerable|sqlmap identified the following injection' <<<"$out"; then
    say "sqlmap $name" "INJETÁVEL — veja $WORK/sqlmap ($requests pedidos)"
  elif grep -qiE 'do not appear to be injectable|not injectable' <<<"$out"; then
    say "sqlmap $name" "nada injetável ($requests pedidos)"
  else
    say "sqlmap $name" "INCONCLUSIVO ($requests pedidos): $(grep -E 'CRITICAL|ERROR' <<<"$out" | tail -1)"
  fi
}
J='application/json; charset=utf-8'
sqlmap_line "login/iniciar" --threads 4 -u "$BASE/api/app/login/iniciar" -H "Content-Type: $J" \
  --data "{\"produto\":\"lousaviva\",\"maquina\":\"$MAQUINA\",\"versao\":\"1.4.0\"}"
sqlmap_line "login/concluir" --threads 4 -u "$BASE/api/app/login/concluir" -H "Content-Type: $J" \
  --data "{\"codigo\":\"$CODE\",\"maquina\":\"$MAQUINA\"}"
sqlmap_line "bot/ia" --threads 4 -u "$BASE/api/app/bot/ia" -H "Content-Type: $J" \
  --data "{\"produto\":\"lousaviva\",\"maquina\":\"$MAQUINA\",\"token\":\"$TOKEN\"}"
sqlmap_line "sair" --threads 4 -u "$BASE/api/app/sair" -H "Content-Type: $J" \
  --data "{\"produto\":\"lousaviva\",\"maquina\":\"outra-$MAQUINA\",\"token\":\"$TOKEN\"}"
# A wrong password is a 401 and a refused sign-in a 403: answers, not the end of the attack.
sqlmap_line "formulário de entrada" -u "$BASE/conta/entrar?codigo=$CODE" --forms --csrf-token csrf \
  --csrf-url "$BASE/conta/entrar?codigo=$CODE" --ignore-code 401
sqlmap_line "formulários da conta" -u "$BASE/conta/" --forms --csrf-token csrf --csrf-url "$BASE/conta/" \
  --cookie "$COOKIE" --ignore-code 401 \
  --skip "decisao"

# ---------------------------------------------------------------- slowhttptest
slow() {  # name, port, --tls or "", seconds, slowhttptest's arguments
  local name=$1 port=$2 tls=$3 seconds=$4; shift 4
  python3 "$HELP" probe "$port" "$seconds" $tls >"$WORK/probe" &
  local prober=$!
  slowhttptest -c 1000 -r 200 -l "$seconds" -p 3 "$@" -o "$WORK/slow" >"$WORK/slow.out" 2>&1
  wait "$prober"
  local alive="no ar"; kill -0 "$PID_HTTP" 2>/dev/null && kill -0 "$PID_TLS" 2>/dev/null || alive="CAIU"
  # slowhttptest's own numbers: the most connections it held at once, and its own probe,
  # which comes from the attacking address and so waits behind that address's cap.
  sed -i 's/\x1b\[[0-9;]*m//g' "$WORK/slow.out"  # its colours
  local held; held=$(grep -E '^connected:' "$WORK/slow.out" | awk '{print $2}' | sort -n | tail -1)
  local own; own=$(grep -E '^service available:' "$WORK/slow.out" | tail -1 | awk '{print $3}')
  say "slowhttptest $name" "$(cat "$WORK/probe"); slowhttptest manteve até ${held:-?} conexões, \
sua própria sonda (mesmo endereço) disponível: ${own:-?}; serviço $alive"
}
slow "cabeçalhos lentos (-H)" "$PORT" "" 90 -H -i 5 -t GET -u "$BASE/conta/entrar"
slow "corpo lento (-B)" "$PORT" "" 60 -B -i 5 -s 60000 -t POST -u "$BASE/conta/entrar"
slow "leitura lenta (-X)" "$PORT" "" 60 -X -k 3 -n 5 -w 10 -y 20 -z 32 -t GET -u "$BASE/conta/estilo.css"
slow "cabeçalhos lentos em HTTPS" "$PORT_TLS" --tls 60 -H -i 5 -t GET -u "https://127.0.0.1:$PORT_TLS/conta/entrar"

# ---------------------------------------------------------------- testssl.sh
timeout 600 "$TESTSSL" --quiet --color 0 --warnings off -p -P -f -e --jsonfile "$WORK/testssl.json" \
  "127.0.0.1:$PORT_TLS" >"$WORK/testssl.out" 2>&1
say "testssl.sh suites" "$(python3 "$HELP" tls-suites "$WORK/testssl.json" 2>&1 | tail -1)"
say "testssl.sh protocolos" "$(grep -E '^ *(SSLv2|SSLv3|TLS 1 |TLS 1.1|TLS 1.2|TLS 1.3) ' "$WORK/testssl.out" |
  sed -E 's/ +/ /g; s/^ //' | paste -sd';')"

# ---------------------------------------------------------------- ab
printf '{"produto":"lousaviva","maquina":"%s","token":"%s"}' "$MAQUINA" "$TOKEN" >"$WORK/ia.json"
ab -q -n 4000 -c 200 -p "$WORK/ia.json" -T "$J" "$BASE/api/app/bot/ia" >"$WORK/ab.out" 2>&1
say "ab 200 clientes em bot/ia" "$(grep -E '^(Complete requests|Failed requests|Non-2xx responses)' "$WORK/ab.out" |
  sed -E 's/ +/ /g' | paste -sd';'); 99% em $(grep -E '^ +99%' "$WORK/ab.out" | awk '{print $2}') ms"

kill -0 "$PID_HTTP" 2>/dev/null && say "serviço ao fim" "ainda atende; $(grep VmHWM /proc/$PID_HTTP/status | \
  sed -E 's/ +/ /g') de pico em toda a sessão" || say "serviço ao fim" "CAIU"
echo "fim ($(date -u +%H:%M:%S) UTC)"
