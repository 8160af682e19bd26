#!/usr/bin/env bash
# Sets everything up, builds Brevilo and starts it on a demo site: a local FTP server on
# 127.0.0.1 serving a copy of the sample site, and a demo configuration in a folder of its own,
# so the user's own configuration is left untouched. Closing Brevilo stops the demo server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j"$(nproc)" --target brevilo brevilo-pages

demo=$PWD/out/demo
rm -rf "$demo"
mkdir -p "$demo/site" "$demo/config"
cp samples/site/* "$demo/site/"

# The demo server: a plain pyftpdlib server on a free port (no faults injected).
/usr/bin/python3 tests/ftp/ftp_server.py --root "$demo/site" --user demo --password demo \
  --control "$demo/server-control" >"$demo/server-port" 2>"$demo/server.log" &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q '^PORT ' "$demo/server-port" 2>/dev/null && break
  sleep 0.1
done
port=$(sed -n 's/^PORT //p' "$demo/server-port")
[ -n "$port" ] || { echo "The demo FTP server did not start:"; cat "$demo/server.log"; exit 1; }

cat <<EOF
Brevilo runs on a demo site: ftp://127.0.0.1:$port/ (user demo, password demo).
The site's files are in $demo/site; after a post, open $demo/site/index.html in a browser.
Try Web > Connect for News-Update (Ctrl+N), edit, then Web > Post (Ctrl+M); the links likewise
with Ctrl+L and Ctrl+K on the Links page; Web > Properties (Alt+Enter) holds the settings.
EOF

# The demo configuration is written where the program runs, so that its password goes into the
# same credential store the program reads (typed on standard input, never on a command line).
# The demo server on this machine speaks plain FTP.
run=(sh -c 'printf demo | env BREVILO_CONFIG_DIR="$1" "$0" config "$1/Brevilo.dbd" "Host=127.0.0.1:$2" Protocol=FTP Username=demo \
  Password=- Yourname=Demo SyntaxHighlight=TRUE && exec env BREVILO_CONFIG_DIR="$1" "$3"' \
  "$PWD/build/release/pagetool/brevilo-pages" "$demo/config" "$port" "$PWD/build/release/app/brevilo")
# Without a desktop session, a D-Bus session of its own with a fresh keyring keeps the password.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  mkdir -p "$demo/keyring"
  # The keyring answers only once it holds its name on the bus; a request before that would start
  # a second, locked one that asks for a new password.
  run=(dbus-run-session -- sh -c 'printf demo | XDG_DATA_HOME="$0" gnome-keyring-daemon --unlock --components=secrets >/dev/null
    for _ in $(seq 50); do
      dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
      sleep 0.1
    done
    exec "$@"' "$demo/keyring" "${run[@]}")
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: Brevilo runs on a virtual X display (Xvfb); set DISPLAY to see it."
  run=(xvfb-run -a -s '-screen 0 1280x800x24' "${run[@]}")
fi
"${run[@]}"
