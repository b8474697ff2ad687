# The local S3 server (moto) on 127.0.0.1, shared by the test peers (scripts/with-test-peers) and
# the try-out (scripts/try). Sourced, not run. moto keeps everything in memory: each start is empty.
#
#   local_s3_start PORT LOG  starts the server, logging to LOG, and waits until it listens; sets
#                            LOCAL_S3_ENDPOINT. Fails with a message on stderr.
#   local_s3_stop            stops the server started here (nothing when none was).
#   local_s3_free_port       prints a port on 127.0.0.1 nothing listens on.
#   local_s3_listening PORT  whether something listens on 127.0.0.1:PORT.

local_s3_pid=""
LOCAL_S3_ENDPOINT=""

local_s3_say() { echo "${0##*/}: $*" >&2; }

local_s3_free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

local_s3_listening() {
  /usr/bin/python3 -c "import socket,sys; s=socket.socket(); sys.exit(s.connect_ex(('127.0.0.1',$1)))" 2>/dev/null
}

local_s3_start() {
  local port=$1 log=$2
  if ! command -v moto_server >/dev/null; then
    local_s3_say "the local S3 server 'moto_server' is not installed (pip install \"moto[server]\" provides it)"
    return 1
  fi
  # Checked first: a server already there would answer for moto, which then exits at once.
  if local_s3_listening "$port"; then
    local_s3_say "port $port on 127.0.0.1 is already in use"
    return 1
  fi
  moto_server -H 127.0.0.1 -p "$port" >"$log" 2>&1 &
  local_s3_pid=$!
  # moto imports a large Python tree: on a cold cache (right after a build) and a busy machine
  # its first start has taken over 10 s, so wait up to a minute; a ready server ends the wait.
  for _ in $(seq 1 600); do
    if ! kill -0 "$local_s3_pid" 2>/dev/null; then
      local_s3_pid=""
      local_s3_say "the S3 server exited at start: $(tail -5 "$log")"
      return 1
    fi
    if local_s3_listening "$port"; then
      LOCAL_S3_ENDPOINT="http://127.0.0.1:$port"
      return 0
    fi
    sleep 0.1
  done
  local_s3_say "the S3 server did not listen on 127.0.0.1:$port within 60 s"
  return 1
}

local_s3_stop() {
  [ -n "$local_s3_pid" ] || return 0
  # Both may fail (the server already gone, its exit status by the signal): neither may end a
  # caller's clean-up under set -e.
  kill "$local_s3_pid" 2>/dev/null || true
  wait "$local_s3_pid" 2>/dev/null || true
  local_s3_pid=""
}
