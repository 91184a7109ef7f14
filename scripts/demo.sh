#!/usr/bin/env bash
# Runs one upgrade end to end on this machine: a local nginx serves an example
# update (three files with digests) behind two broken mirrors, and the upgrader
# brings a demo program directory from version 1.0 to 2.0.
# With a display, the window opens there and you click 退出 (Exit) at the end.
# Without one, it runs under Xvfb, saves screenshots and clicks Exit itself.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

scripts/install-deps.sh demo
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release --target upgrade
binary=$top/build/linux-release/src/app/gtk/upgrade

work=$top/build/demo
rm -rf "$work"
mkdir -p "$work/www/v2" "$work/app" "$work/screens" "$work/nginx"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT

# The program being upgraded: version 1.0 now, 2.0 on the server.
demo_program() {
    printf '#!/bin/sh\n# demo program %s\ncd "$(dirname "$0")"\necho "demo program %s started" > started.txt\n' "$1" "$1"
}
demo_program 1.0 > "$work/app/demo-program"
chmod 755 "$work/app/demo-program"
demo_program 2.0 > "$work/www/v2/demo-program"
printf 'Demo program 2.0\r\nWhat is new: everything.\r\n' > "$work/www/v2/readme.txt"
head -c 3000000 /dev/urandom > "$work/www/v2/data.bin"
cp "$binary" "$work/app/upgrade"

# nginx on a free loopback port; mirror 1 refuses connections, mirror 2 lacks the files.
port=
for _ in 1 2 3 4 5 6 7 8; do
    candidate=$((20000 + RANDOM % 20000))
    cat > "$work/nginx/nginx.conf" <<CONF
$([ "$(id -u)" -eq 0 ] && echo 'user root;')
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
    access_log $work/nginx/access.log;
    client_body_temp_path $work/nginx;
    proxy_temp_path $work/nginx;
    fastcgi_temp_path $work/nginx;
    uwsgi_temp_path $work/nginx;
    scgi_temp_path $work/nginx;
    server {
        listen 127.0.0.1:$candidate;
        root $work/www;
        limit_rate 400k;
    }
}
CONF
    nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' 2>/dev/null &
    pids+=($!)
    sleep 0.5
    if kill -0 "${pids[-1]}" 2>/dev/null; then port=$candidate; break; fi
done
[ -n "$port" ] || { echo "demo: could not start nginx on a loopback port" >&2; exit 1; }
closed=$((port == 65535 ? port - 1 : port + 1))

entry() { echo "$1,$(stat -c %s "$work/www/v2/$1"),$(md5sum "$work/www/v2/$1" | cut -c1-32)"; }
title=$(printf '演示程序 2.0 升级' | iconv -f UTF-8 -t CP936)
{
    printf '# written by the demo program 1.0 before it exits\r\n'
    printf '[UPDATE]\r\n'
    printf 'root=http://127.0.0.1:%s/v2|http://127.0.0.1:%s/missing|http://127.0.0.1:%s/v2\r\n' \
        "$closed" "$port" "$port"
    printf 'list=%s|%s|%s\r\n' "$(entry demo-program)" "$(entry readme.txt)" "$(entry data.bin)"
    printf 'load=demo-program\r\n'
    printf 'title=%s\r\n' "$title"
} > "$work/app/update.ini"

echo "Demo program directory: $work/app"
echo "update.ini:"
iconv -f CP936 -t UTF-8 "$work/app/update.ini" | sed 's/\r$//; s/^/    /'
echo "The upgrader starts on a random mirror; two of the three are broken, so it usually fails over."

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    echo "Running the upgrader on $DISPLAY: click 退出 (Exit) when it says 升级成功!"
    "$work/app/upgrade" || true
else
    display=:$((50 + RANDOM % 50))
    # -noreset: the server would reset when xdpyinfo leaves, and refuse openbox meanwhile.
    Xvfb "$display" -screen 0 800x600x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    pids+=($!)
    export DISPLAY=$display
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    openbox >/dev/null 2>&1 &
    pids+=($!)
    echo "No display: running under Xvfb ($display), taking a screenshot every second."
    "$work/app/upgrade" &
    upgrader=$!
    for second in $(seq -w 1 60); do
        sleep 1
        import -window root "$work/screens/$second.png" 2>/dev/null || true
        kill -0 "$upgrader" 2>/dev/null || break
        if [ ! -e "$work/app/update.ini" ]; then
            # The run has ended; click Exit, at its place in the dialog's layout.
            window=$(xdotool search --class upgrade | tail -n 1)
            eval "$(xdotool getwindowgeometry --shell "$window")"
            xdotool mousemove --window "$window" $((WIDTH * 227 / 251)) $((HEIGHT * 23 / 43)) click 1
            sleep 1
            import -window root "$work/screens/after-exit.png" 2>/dev/null || true
            break
        fi
    done
    for _ in $(seq 50); do kill -0 "$upgrader" 2>/dev/null || break; sleep 0.1; done
    kill "$upgrader" 2>/dev/null || true
    echo "Screenshots: $work/screens/"
fi

sleep 1
echo
echo "Installed files:"
ls -l "$work/app"
if [ -e "$work/app/started.txt" ]; then
    echo "The upgraded program ran: $(cat "$work/app/started.txt")"
else
    echo "The upgraded program did not run (the upgrade failed or was abandoned)."
fi
