#!/usr/bin/env bash
# Builds the account service lousaviva-conta and starts it on 127.0.0.1:8787 with SQLite
# in its data folder (LOUSAVIVA_CONTA_DADOS, by default $XDG_DATA_HOME/lousaviva-conta or
# ~/.local/share/lousaviva-conta). It prints how to create the first account, how to give
# it an AI, and how to point the program at the service; Ctrl+C stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/configure.sh linux
cmake --build --preset linux --target lousaviva-conta -j"$(nproc 2>/dev/null || echo 2)"

bin="$PWD/build/linux/server/lousaviva-conta"
[ -x "$bin" ] || bin=$(find "$PWD/build/linux" -name lousaviva-conta -type f -perm -u+x | head -n 1)
[ -n "$bin" ] && [ -x "$bin" ] || { echo "conta: lousaviva-conta was not built" >&2; exit 1; }
data=${LOUSAVIVA_CONTA_DADOS:-${XDG_DATA_HOME:-$HOME/.local/share}/lousaviva-conta}
port=${LOUSAVIVA_CONTA_PORTA:-8787}
mkdir -p "$data"
chmod 700 "$data"

cat <<EOT
Account service: http://127.0.0.1:$port (data in $data, SQLite)

Create the first account (the password is asked for, never given as an argument):
  $bin usuario criar voce@escola.example --dados "$data"
Give it an AI (the key is read from a file, then kept sealed in the database):
  $bin ia definir voce@escola.example --dados "$data" \\
      --endereco https://api.provedor.example/v1 --modelo MODELO --chave-arquivo chave.txt \\
      --pensar nao --tempo 20 --instrucoes-arquivo instrucoes.txt --formato-arquivo formato.txt
Point the program at it, then use "Entrar na conta" in its About panel:
  LOUSAVIVA_CONTA_URL=http://127.0.0.1:$port scripts/run.sh
  (on Windows, on this same computer: set LOUSAVIVA_CONTA_URL=http://127.0.0.1:$port before starting Lousaviva.exe)
More: "$bin --help" and the "Serviço de conta" section of README.md. Ctrl+C stops the service.

EOT
exec "$bin" --porta "$port" --dados "$data"
