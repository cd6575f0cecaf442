# Sourced by the benchmarks that need a server over ssh:
#
#   start_ssh_server
#
# starts an sshd of the benchmark's own on 127.0.0.1 with keys made for it
# alone (in $work: host_key, user_key, known_hosts with the server's key),
# and, when $rtt is not 0, the delay relay in front of it, which delays each
# direction by $rtt/2 ms. Sets $port to where clients connect. The caller's
# clean-up kills $work/sshd.pid and $work/relay.pid.
start_ssh_server() {
  local relay=build/tests/tandemfold-delay-relay
  mkdir -p "$work/remote" /run/sshd
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$work/user_key"
  cp "$work/user_key.pub" "$work/authorized_keys"
  cat > "$work/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile $work/sshd.pid
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
UsePAM no
StrictModes no
Subsystem sftp internal-sftp
CONFIG
  /usr/sbin/sshd -f "$work/sshd_config" -E "$work/sshd.log"
  for _ in $(seq 50); do [ -f "$work/sshd.pid" ] && break; sleep 0.1; done
  if [ "$rtt" != 0 ]; then
    "$relay" "$port" "$(echo "$rtt / 2" | bc -l)" > "$work/relay.port" &
    echo $! > "$work/relay.pid"
    for _ in $(seq 50); do [ -s "$work/relay.port" ] && break; sleep 0.1; done
    port=$(cat "$work/relay.port")
  fi
  echo "[127.0.0.1]:$port $(cut -d' ' -f1-2 "$work/host_key.pub")" > "$work/known_hosts"
}
