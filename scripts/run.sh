#!/usr/bin/env bash
# Installs what is needed, builds the release preset and runs the client on the sample game.
#
# The game's start-up downloads its server configuration, so this starts nginx on 127.0.0.1 (a free
# port, its own temporary config, in the foreground) serving build/release/sample_game_server, writes
# that address into the built game's sdk_info.json, runs the client with --strict and stops the server
# when the client ends. The exit status is the client's (see: gameclient --help).
#
# With --patch the server also offers data version 2 of the game (built beside it by bundletool); the
# game measures it, downloads it with its progress in the log, switches to it and restarts into it.
#
#   bash scripts/run.sh [--patch] [client options...]     e.g. --frames 100, --realtime
set -euo pipefail
cd "$(dirname "$0")/.."
patch=0
args=()
for arg in "$@"; do
  if [[ "$arg" == "--patch" ]]; then patch=1; else args+=("$arg"); fi
done
set -- "${args[@]+"${args[@]}"}"
bash scripts/setup.sh
bash scripts/build.sh release

build=build/release
game="$build/sample_game"
data="${FRAMEWORK_DATA_DIR:-$build/sample_data}"
client="$build/apps/gameclient/gameclient"
nginx_bin="${NGINX:-/usr/sbin/nginx}"

tmp="$(mktemp -d)"
nginx_pid=""
stop_server() {
  if [[ -n "$nginx_pid" ]] && kill -0 "$nginx_pid" 2>/dev/null; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap stop_server EXIT

# The served files are copied into the temporary folder, which nginx's workers (possibly another user)
# can read.
chmod 755 "$tmp"
mkdir -p "$tmp/www" "$tmp/logs"
cp -R "$build/sample_game_server/." "$tmp/www/"

start_server() {
  local port="$1"
  cat > "$tmp/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $tmp/nginx.pid;
error_log $tmp/logs/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $tmp/body;
  proxy_temp_path $tmp/proxy;
  fastcgi_temp_path $tmp/fastcgi;
  uwsgi_temp_path $tmp/uwsgi;
  scgi_temp_path $tmp/scgi;
  default_type application/octet-stream;
  types { application/json json; }
  server {
    listen 127.0.0.1:$port;
    root $tmp/www;
  }
}
CONF
  "$nginx_bin" -p "$tmp" -c "$tmp/nginx.conf" -e "$tmp/logs/error.log" &
  nginx_pid=$!
  for _ in $(seq 50); do
    if ! kill -0 "$nginx_pid" 2>/dev/null; then
      wait "$nginx_pid" 2>/dev/null || true
      nginx_pid=""
      return 1  # could not bind this port: try another
    fi
    if curl -sf -o /dev/null "http://127.0.0.1:$port/server_config.json"; then return 0; fi
    sleep 0.1
  done
  return 1
}

port=""
for _ in $(seq 20); do
  candidate=$((20000 + RANDOM % 40000))
  if start_server "$candidate"; then port="$candidate"; break; fi
done
if [[ -z "$port" ]]; then
  echo "run.sh: could not start nginx on 127.0.0.1 (see $tmp/logs/error.log)" >&2
  cat "$tmp/logs/error.log" >&2 || true
  exit 1
fi
echo "run.sh: configuration server on http://127.0.0.1:$port/" >&2
if [[ "$patch" == 1 ]]; then
  # The configuration names the patch server; the new version lies beside it.
  sed "s#}\s*\$#, \"patch_url\": \"http://127.0.0.1:$port/patch/\"}#" \
    "$build/sample_game_server/server_config.json" > "$tmp/www/server_config.json"
  echo "run.sh: data version 2 offered at http://127.0.0.1:$port/patch/" >&2
fi

sed "s/@SERVER_PORT@/$port/" examples/sample_game/sdk_info.json > "$game/sdk_info.json"
mkdir -p "$data"
if [[ "$patch" == 1 ]]; then
  rm -rf "$data/Android" "$data/download"  # start from the shipped version, so there is a patch to take
fi
# Frames follow the real clock, as a user sees the game (downloads take real time), unless the caller
# picks a fixed step; the game quits by itself, and a time limit guards against one that does not.
pace=(--realtime)
limit=(--seconds 300)
for arg in "$@"; do
  case "$arg" in
    --fps|--fps=*|--realtime) pace=() ;;
    --frames|--frames=*|--seconds|--seconds=*) limit=() ;;
  esac
done
set +e
# --tap: the arena's button, which the game shows once it listens for the press.
"$client" --game-dir "$game" --data-dir "$data" --strict --tap ArenaUI/PressMe "${pace[@]+"${pace[@]}"}" "${limit[@]+"${limit[@]}"}" "$@"
status=$?
set -e
exit "$status"
