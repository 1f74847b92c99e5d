#!/usr/bin/env bash
# A private ClickHouse server for the collector's tests and benchmarks, nothing of the system's:
#   scripts/clickhouse.sh start DIR [HTTP_PORT]   installs Debian's clickhouse-server when missing,
#                                                 starts it with its data, logs and ports in DIR,
#                                                 waits until it answers, prints its store address
#   scripts/clickhouse.sh stop DIR                stops it and waits for it to end
#   scripts/clickhouse.sh install                 only installs the package
# The HTTP port defaults to 18123; the native and inter-server ports are the next two.
set -euo pipefail

usage() { echo "usage: $0 start DIR [HTTP_PORT] | stop DIR | install" >&2; exit 2; }

install() {
  command -v clickhouse-server > /dev/null && return 0
  echo "clickhouse.sh: installing clickhouse-server"
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends clickhouse-server
}

[ $# -ge 1 ] || usage
command=$1
if [ "$command" = install ]; then
  install
  exit 0
fi
[ $# -ge 2 ] || usage
dir=$2

case "$command" in
start)
  port=${3:-18123}
  case "$port" in ''|*[!0-9]*) echo "clickhouse.sh: the port must be a number, got \"$port\"" >&2; exit 2 ;; esac
  install
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  if [ -f "$dir/server.pid" ] && kill -0 "$(cat "$dir/server.pid")" 2> /dev/null; then
    echo "clickhouse.sh: a server started from $dir is running already (pid $(cat "$dir/server.pid"))" >&2
    exit 1
  fi
  for p in "$port" $((port + 1)) $((port + 2)); do
    if (exec 3<> "/dev/tcp/127.0.0.1/$p") 2> /dev/null; then
      echo "clickhouse.sh: port $p is in use; give another" >&2
      exit 3
    fi
  done
  mkdir -p "$dir/data" "$dir/tmp" "$dir/user_files" "$dir/format_schemas" "$dir/log"
  # The system's config with every path moved into DIR, loopback only, the ports moved.
  sed -e "s|/var/lib/clickhouse/tmp/|$dir/tmp/|" \
      -e "s|/var/lib/clickhouse/user_files/|$dir/user_files/|" \
      -e "s|/var/lib/clickhouse/format_schemas/|$dir/format_schemas/|" \
      -e "s|<path>/var/lib/clickhouse/</path>|<path>$dir/data/</path>|" \
      -e "s|/var/log/clickhouse-server/|$dir/log/|g" \
      -e "s|<http_port>8123</http_port>|<http_port>$port</http_port>|" \
      -e "s|<tcp_port>9000</tcp_port>|<tcp_port>$((port + 1))</tcp_port>|" \
      -e "s|<interserver_http_port>9009</interserver_http_port>|<interserver_http_port>$((port + 2))</interserver_http_port>|" \
      -e "s|<listen_host>::1</listen_host>||" \
      /etc/clickhouse-server/config.xml > "$dir/config.xml"
  cp /etc/clickhouse-server/users.xml "$dir/users.xml"
  rm -f "$dir"/log/*.log
  (cd "$dir" && exec clickhouse-server --config-file="$dir/config.xml" > "$dir/log/stdout.log" 2>&1) &
  pid=$!
  echo "$pid" > "$dir/server.pid"
  # A server that could not take its ports, or never answers, is ended here, not left behind.
  give_up() {
    echo "clickhouse.sh: $1; its log:" >&2
    tail -n 5 "$dir/log/clickhouse-server.err.log" >&2 2> /dev/null || true
    kill -9 "$pid" 2> /dev/null || true
    rm -f "$dir/server.pid"
    exit "$2"
  }
  for _ in $(seq 1 600); do
    if curl -sf "http://127.0.0.1:$port/" > /dev/null 2>&1; then
      echo "clickhouse://127.0.0.1:$port/quarrow"
      exit 0
    fi
    kill -0 "$pid" 2> /dev/null || give_up "the server ended at start" 1
    grep -qs "Address already in use" "$dir/log/clickhouse-server.err.log" && give_up "a port was taken meanwhile" 3
    sleep 0.1
  done
  give_up "the server did not answer on port $port within 60 s" 1
  ;;
stop)
  [ -f "$dir/server.pid" ] || exit 0
  pid=$(cat "$dir/server.pid")
  if kill "$pid" 2> /dev/null; then
    for _ in $(seq 1 300); do
      kill -0 "$pid" 2> /dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2> /dev/null || true
  fi
  rm -f "$dir/server.pid"
  ;;
*) usage ;;
esac
