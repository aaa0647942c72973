#!/usr/bin/env bash
# Measures quiltmark-serve with wrk on loopback, in one run, against two others that
# answer the same URLs (/{value}.png?size=N):
#   nginx      the same pictures, rendered beforehand by quiltmark-render, as files:
#              the most a server of files can do here (the ceiling);
#   jdenticon  a Node.js server (one worker per core) that answers with the npm package
#              jdenticon's toPng(value, size).
# Every request asks for another value (a wrk Lua script walks through VALUES values
# spread over the whole 32-bit range: small numbers are grey pictures), as PNG of 64 and
# of 256 pixels, over 64 kept-alive connections, and from quiltmark-serve alone as
# lossless WebP of 64 pixels. Then /healthz is asked on one connection
# while 16 others fetch 1024 px pictures, and quiltmark-serve answers a million more
# requests before its resident memory is read. The 1024 px clients again against a copy
# on every core, and small pictures beside a slow client that holds a 4096 px
# picture: refusals counted.
# Prints a Markdown table of rates and latencies and the ratios to the goals:
# at 64 px at least 0.8 x nginx's rate and 10 x jdenticon's, a 99th percentile under
# 5 ms; /healthz's 99th percentile under 10 ms beside the large pictures; resident
# memory under 64 MB after a million requests; no picture refused.
#
# Usage: bench/serve_bench.sh [BUILD_DIR]   (default: build)
# Environment: SECONDS_PER_RUN (default 10), VALUES (default 50000), CONNECTIONS (64),
#   REQUESTS (for the memory, default 1000000).
# Installs wrk and nginx (scripts/packages.txt), and Node.js and npm where missing; jdenticon is installed with npm
# into BUILD_DIR/serve-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${SECONDS_PER_RUN:-10}
values=${VALUES:-50000}
connections=${CONNECTIONS:-64}
requests=${REQUESTS:-1000000}
work=$(realpath -m "$build/serve-bench")
sizes="64 256"
# Each server runs on the same CPUs and wrk on others, so that a ratio means the same on
# two cores and on fifteen: SERVER_CPUS and CLIENT_CPUS (taskset lists), by default 0,1
# and 2,3 on a machine of four cores or more, and all cores for both on a smaller one.
if [ "$(nproc)" -ge 4 ]; then
  server_cpus=${SERVER_CPUS:-0,1} client_cpus=${CLIENT_CPUS:-2,3}
else
  server_cpus=${SERVER_CPUS:-} client_cpus=${CLIENT_CPUS:-}
fi
# Starts a server in the background on the servers' CPUs (its pid is $!).
on_server_cpus() {
  if [ -n "$server_cpus" ]; then exec taskset -c "$server_cpus" "$@"; else exec "$@"; fi
}
# Runs wrk on the clients' CPUs.
wrk() {
  if [ -n "$client_cpus" ]; then taskset -c "$client_cpus" wrk "$@"; else command wrk "$@"; fi
}
server_cores=$(if [ -n "$server_cpus" ]; then taskset -c "$server_cpus" nproc; else nproc; fi)

scripts/install-deps.sh   # wrk and nginx
# Node.js and npm only where the machine has none: a Node.js of its own (as from
# NodeSource) clashes with Debian's npm package.
if ! command -v node > /dev/null || ! command -v npm > /dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nodejs npm
fi
nginx_program=$(command -v nginx || echo /usr/sbin/nginx)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" --target quiltmark-serve quiltmark-render > /dev/null
serve=$build/server/quiltmark-serve
render=$build/cli/quiltmark-render

mkdir -p "$work"
if [ ! -f "$work/node_modules/jdenticon/package.json" ]; then
  (cd "$work" && npm install --no-save --no-audit --no-fund --loglevel=error jdenticon > /dev/null)
fi

# The I-th value is I times an odd number modulo 2^32, as a signed number: VALUES
# distinct values over the whole range. values.lua computes the same ones.
spread_values() {
  awk -v n="$values" 'BEGIN {
    for (i = 0; i < n; i++) {
      v = (i * 2654435761) % 4294967296
      if (v >= 2147483648) v -= 4294967296
      printf "%.0f\n", v
    } }'
}

# The pictures as files for nginx, one folder per size.
for size in $sizes; do
  folder=$work/files/$size
  if [ "$(find "$folder" -name '*.png' 2> /dev/null | wc -l)" -ne "$values" ] ||
     [ ! -f "$folder/-1640531535.png" ]; then
    echo "rendering $values pictures of $size px for nginx..." >&2
    rm -rf "$folder" && mkdir -p "$folder"
    spread_values | "$render" -s "$size" -o "$folder/{value}.png" --quiet
  fi
done

cat > "$work/values.lua" <<'LUA'
-- Each request another value: the I-th values after the thread's number, STEP apart
-- (mod COUNT), the I-th value being I times an odd number modulo 2^32 (exact in a
-- double), as a signed number. The script runs wrk with one thread.
local threads = {}
function setup(thread)
  thread:set("id", #threads)
  table.insert(threads, thread)
end
function init(args)
  size = args[1]
  count = tonumber(args[2])
  step = tonumber(args[3])
  extension = args[4] or "png"
  n = id
end
function request()
  n = (n + step) % count
  local v = (n * 2654435761) % 4294967296
  if v >= 2147483648 then v = v - 4294967296 end
  return wrk.format("GET", string.format("/%.0f.%s?size=%s", v, extension, size))
end
LUA

cat > "$work/jdenticon-server.js" <<'JS'
// Answers /{value}.png?size=N with jdenticon's toPng, WORKERS workers.
const cluster = require("cluster");
const http = require("http");
const os = require("os");
const jdenticon = require("jdenticon");
const port = Number(process.argv[2]);
if (cluster.isPrimary) {
  for (let i = 0; i < Number(process.env.WORKERS || os.cpus().length); i++) cluster.fork();
} else {
  http.createServer((request, response) => {
    const url = new URL(request.url, "http://localhost");
    const match = /^\/(-?\d+)\.png$/.exec(url.pathname);
    if (!match) {
      response.writeHead(404).end();
      return;
    }
    const png = jdenticon.toPng(match[1], Number(url.searchParams.get("size") || 256));
    response.writeHead(200, { "Content-Type": "image/png", "Content-Length": png.length });
    response.end(png);
  }).listen(port, "127.0.0.1");
}
JS

free_port() { /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
wait_for() {
  for _ in $(seq 100); do
    (exec 3<> "/dev/tcp/127.0.0.1/$1") 2> /dev/null && return 0
    sleep 0.1
  done
  echo "serve_bench: nothing answers on port $1" >&2
  exit 1
}

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done; wait 2> /dev/null || true; }
trap cleanup EXIT

nginx_port=$(free_port)
mkdir -p "$work/nginx/temp"
cat > "$work/nginx/nginx.conf" <<EOF
daemon off;
worker_processes $server_cores;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_requests 1000000;
    client_body_temp_path $work/nginx/temp;
    proxy_temp_path $work/nginx/temp;
    fastcgi_temp_path $work/nginx/temp;
    uwsgi_temp_path $work/nginx/temp;
    scgi_temp_path $work/nginx/temp;
    types { image/png png; }
    server {
        listen 127.0.0.1:$nginx_port;
        location / { root $work/files/\$arg_size; }
    }
}
EOF
# As root, nginx's workers run as nobody: the files must be theirs to read.
chmod -R a+rX "$work/files"
chmod a+x "$work" "$(dirname "$work")"
on_server_cpus "$nginx_program" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
pids+=($!)

serve_port=$(free_port)
on_server_cpus "$serve" --listen "127.0.0.1:$serve_port" 2> "$work/serve.log" &
serve_pid=$!
pids+=($serve_pid)

node_port=$(free_port)
(cd "$work" && WORKERS=$server_cores on_server_cpus node jdenticon-server.js "$node_port") &
pids+=($!)

wait_for "$nginx_port"
wait_for "$serve_port"
wait_for "$node_port"

# wrk's latencies (12.5us, 3.2ms, 1.1s) in milliseconds, for awk.
wrk_ms='function ms(t) {
  if (t ~ /us$/) return t * 0.001; if (t ~ /ms$/) return t + 0; if (t ~ /s$/) return t * 1000
  return t }'

# Writes wrk's summary to $work/result.txt as "requests rate p50 p99" (latencies in ms).
measure() {
  local port=$1 size=$2 duration=$3 step=$4 extension=${5:-png}
  wrk -t1 -c"$connections" -d"${duration}s" --latency -s "$work/values.lua" \
      "http://127.0.0.1:$port" -- "$size" "$values" "$step" "$extension" > "$work/wrk.txt"
  if grep -q "Non-2xx" "$work/wrk.txt"; then
    echo "serve_bench: port $port answered with errors:" >&2
    cat "$work/wrk.txt" >&2
    exit 1
  fi
  awk "$wrk_ms"'
       / requests in / { n = $1 }
       /^Requests\/sec:/ { rate = $2 }
       $1 == "50%" { p50 = ms($2) }
       $1 == "99%" { p99 = ms($2) }
       END { printf "%d %.0f %.2f %.2f\n", n, rate, p50, p99 }' "$work/wrk.txt" > "$work/result.txt"
}

echo "quiltmark-serve against nginx (files) and jdenticon (Node.js, $server_cores workers): PNG, ${seconds} s a run,"
echo "$connections connections, wrk with 1 thread, servers on CPUs ${server_cpus:-all}, wrk on ${client_cpus:-all},"
echo "every request another of $values values"
echo
echo "| size | server | requests/s | p50 ms | p99 ms |"
echo "|---:|---|---:|---:|---:|"
declare -A rate
for size in $sizes; do
  for server in nginx quiltmark jdenticon; do
    case $server in
      nginx) port=$nginx_port ;;
      quiltmark) port=$serve_port ;;
      jdenticon) port=$node_port ;;
    esac
    measure "$port" "$size" 2 7919  # warm up, on other values
    measure "$port" "$size" "$seconds" 1
    read -r _ r p50 p99 < "$work/result.txt"
    rate[$server$size]=$r
    printf "| %d | %s | %d | %.2f | %.2f |\n" "$size" "$server" "$r" "$p50" "$p99"
    if [ "$server" = quiltmark ] && [ "$size" = 64 ]; then
      quiltmark_p99=$p99
    fi
  done
done
# Lossless WebP at 64 px from quiltmark-serve alone (the others serve PNG).
measure "$serve_port" 64 2 7919 webp
measure "$serve_port" 64 "$seconds" 1 webp
read -r _ webp_rate webp_p50 webp_p99 < "$work/result.txt"
printf "| 64 | quiltmark .webp | %d | %.2f | %.2f |\n" "$webp_rate" "$webp_p50" "$webp_p99"

# /healthz on one connection while 16 others fetch 1024 px PNGs, each another value;
# refusals (503 while the service's picture memory is spoken for) are counted apart.
wrk -t1 -c16 -d"$((seconds + 2))s" -s "$work/values.lua" "http://127.0.0.1:$serve_port" \
    -- 1024 "$values" 1 > "$work/large.txt" &
large_pid=$!
sleep 1
wrk -t1 -c1 -d"${seconds}s" --latency "http://127.0.0.1:$serve_port/healthz" > "$work/wrk.txt"
wait "$large_pid"
health_p99=$(awk "$wrk_ms"'
       $1 == "99%" { printf "%.2f", ms($2) }' "$work/wrk.txt")
large=$(awk '/ requests in / { n = $1 } /Non-2xx/ { r = $NF } END { printf "%d %d", n - r, r }' \
    "$work/large.txt")
read -r large_served large_refused <<< "$large"

# The same 16 clients of 1024 px against a copy on every core with its default threads
# (one a core it may use, up to a cap): a picture that finds no room waits for it, so none is refused. Then 16 clients
# of 32 px beside a slow client that holds a 4096 px BMP it does not read: small pictures
# keep their share of the picture memory, so none of them is refused either.
wide_port=$(free_port)
"$serve" --listen "127.0.0.1:$wide_port" --max-size 4096 2> "$work/wide.log" &
wide_pid=$!
pids+=($wide_pid)
wait_for "$wide_port"
refusals() {  # the requests answered, and those among them not 2xx or 3xx
  awk '/ requests in / { n = $1 } /Non-2xx/ { r = $NF } END { printf "%d %d", n, r }' "$1"
}
wrk -t1 -c16 -d"${seconds}s" -s "$work/values.lua" "http://127.0.0.1:$wide_port" \
    -- 1024 "$values" 1 > "$work/wide.txt"
read -r wide_total wide_refused <<< "$(refusals "$work/wide.txt")"
/usr/bin/python3 -c '
import socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
s.connect(("127.0.0.1", int(sys.argv[1])))
s.sendall(b"GET /7.bmp?size=4096 HTTP/1.1\r\nHost: a\r\n\r\n")
time.sleep(float(sys.argv[2]))
' "$wide_port" "$((seconds + 2))" &
hoarder_pid=$!
sleep 1
wrk -t1 -c16 -d"${seconds}s" -s "$work/values.lua" "http://127.0.0.1:$wide_port" \
    -- 32 "$values" 1 > "$work/hoarded.txt"
wait "$hoarder_pid" || true
read -r hoarded_total hoarded_refused <<< "$(refusals "$work/hoarded.txt")"
kill "$wide_pid" && wait "$wide_pid" || true

# A million requests more, then the service's memory.
total=0
while [ "$total" -lt "$requests" ]; do
  measure "$serve_port" 64 20 1
  read -r n _ < "$work/result.txt"
  total=$((total + n))
done
rss=$(awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$serve_pid/status")
peak=$(awk '/^VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$serve_pid/status")

echo
awk -v q="${rate[quiltmark64]}" -v n="${rate[nginx64]}" -v j="${rate[jdenticon64]}" \
    -v q2="${rate[quiltmark256]}" -v n2="${rate[nginx256]}" -v j2="${rate[jdenticon256]}" \
    -v p99="$quiltmark_p99" -v w="$webp_rate" -v hp99="$health_p99" -v served="$large_served" \
    -v refused="$large_refused" -v rss="$rss" -v peak="$peak" -v total="$total" \
    -v ptotal="$wide_total" -v prefused="$wide_refused" \
    -v htotal="$hoarded_total" -v hrefused="$hoarded_refused" 'BEGIN {
  printf "| measure | 64 px | 256 px | goal |\n|---|---:|---:|---|\n"
  printf "| quiltmark / nginx | %.2f | %.2f | at least 0.8 at 64 px |\n", q / n, q2 / n2
  printf "| quiltmark / jdenticon | %.1f | %.1f | at least 10 |\n", q / j, q2 / j2
  printf "| quiltmark p99 latency | %.2f ms | | under 5 ms at 64 px |\n", p99
  printf "| quiltmark .webp / .png rate | %.3f | | |\n", w / q
  printf "| quiltmark /healthz p99 beside 16 clients of 1024 px (%d served, %d refused) | %.2f ms | | under 10 ms |\n", served, refused, hp99
  printf "| quiltmark refusals of 16 clients of 1024 px, on the server CPUs / on every core | %d of %d / %d of %d | | 0 |\n", refused, served + refused, prefused, ptotal
  printf "| quiltmark refusals of 16 clients of 32 px beside a slow 4096 px client | %d of %d | | 0 |\n", hrefused, htotal
  printf "| quiltmark resident memory after %d requests | %s MB (peak %s MB) | | under 64 MB |\n", total + 0, rss, peak
}'
