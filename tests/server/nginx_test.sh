#!/bin/sh
# nginx_test.sh VILO_SERVER CONF: the office server page's nginx configuration run
# as written, in front of vilo-server: TLS with a certificate made here, the login, the
# answers and their headers passed on. Skips (77) without nginx, openssl or curl, or
# when not root (nginx's workers drop to another user).
set -u
server=$1
conf=$2
for tool in nginx openssl curl; do
    command -v "$tool" >/dev/null 2>&1 || [ -x "/usr/sbin/$tool" ] || { echo "SKIP: no $tool"; exit 77; }
done
[ "$(id -u)" -eq 0 ] || { echo "SKIP: nginx is started as root"; exit 77; }
nginx=$(command -v nginx || echo /usr/sbin/nginx)

work=$(mktemp -d)
chmod 755 "$work"
server_pid=""
nginx_pid=""
cleanup() {
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    [ -f "$work/error.log" ] && cat "$work/error.log"
    exit 1
}

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# A home of its own: the alias stands for its data folder, seeded with the default tables.
XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data "$server" --listen 127.0.0.1:0 2>"$work/server.log" &
server_pid=$!
port=""
for _ in $(seq 1 100); do
    port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/server.log")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || fail "vilo-server did not start: $(cat "$work/server.log")"

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=vilo.example.org \
    -keyout "$work/vilo.key" -out "$work/vilo.pem" 2>/dev/null || fail "no certificate"
printf 'engineer:%s\n' "$(openssl passwd -apr1 'slab on ground')" >"$work/vilo.htpasswd"
chmod 644 "$work/vilo.htpasswd"
https=$(free_port)
http=$(free_port)
# The page's configuration with this test's files and ports, nothing else changed.
sed -e "s|/etc/ssl/certs/vilo.pem|$work/vilo.pem|" \
    -e "s|/etc/ssl/private/vilo.key|$work/vilo.key|" \
    -e "s|/etc/nginx/vilo.htpasswd|$work/vilo.htpasswd|" \
    -e "s|http://127.0.0.1:8080|http://127.0.0.1:$port|" \
    -e "s|listen 443 ssl;|listen 127.0.0.1:$https ssl;|" -e "s|listen \[::\]:443 ssl;||" \
    -e "s|listen 80;|listen 127.0.0.1:$http;|" -e "s|listen \[::\]:80;||" \
    "$conf" >"$work/vilo.conf"
cat >"$work/nginx.conf" <<CONF
pid $work/nginx.pid;
error_log $work/error.log;
events {}
http {
    access_log off;
    client_body_temp_path $work/temp-body;
    proxy_temp_path $work/temp-proxy;
    fastcgi_temp_path $work/temp-fastcgi;
    uwsgi_temp_path $work/temp-uwsgi;
    scgi_temp_path $work/temp-scgi;
    include $work/vilo.conf;
}
CONF
"$nginx" -t -p "$work" -c "$work/nginx.conf" >"$work/check.log" 2>&1 || fail "nginx refuses it: $(cat "$work/check.log")"
"$nginx" -p "$work" -c "$work/nginx.conf" -g 'daemon off;' 2>>"$work/error.log" &
nginx_pid=$!
for _ in $(seq 1 50); do
    curl -sk -o /dev/null "https://127.0.0.1:$https/" && break
    sleep 0.1
done

base="https://127.0.0.1:$https"
status=$(curl -sk -o /dev/null -w '%{http_code}' "$base/api/tables")
[ "$status" = 401 ] || fail "no login asked for: $status"
status=$(curl -sk -o /dev/null -w '%{http_code}' -u engineer:wrong "$base/api/tables")
[ "$status" = 401 ] || fail "a wrong password let in: $status"
curl -sSk -D "$work/head" -o "$work/body" -u 'engineer:slab on ground' "$base/api/tables?language=sv" ||
    fail "no answer through nginx: $(cat "$work/head")"
grep -q '^HTTP/1.1 200' "$work/head" || fail "tables: $(head -1 "$work/head")"
grep -q '"language":"sv"' "$work/body" || fail "not the tables: $(head -c 200 "$work/body")"
grep -qi "^content-security-policy: default-src 'self'" "$work/head" || fail "the service's headers were lost"
grep -qi '^server: nginx/' "$work/head" && fail "nginx names its version"
body='{"language":"en","decimal_separator":".","inputs":{"indoor_temp":"20","moisture_supplement":"3","length":"10","width":"8","concrete_thickness":"0.1","insulation_thickness":"0.2"},"floor_structure":false,"vapour_barrier":false,"city":"Stockholm","concrete":"Concrete w/c 0.40","insulation":"EPS 80 (expanded polystyrene)","soil":"Clay or silt","floor":null}'
result=$(curl -sk -u 'engineer:slab on ground' -H 'Content-Type: application/json' --data "$body" "$base/api/calculate")
echo "$result" | grep -q '"concrete_top_rh":"' || fail "no calculation through nginx: $result"
# The page's event stream passes through as it is written: the tag at once, a table
# changed by another program while the stream is open.
curl -sNk --max-time 6 -u 'engineer:slab on ground' -H "Last-Event-ID: stale" \
    "$base/api/events?language=en" >"$work/stream" 2>/dev/null &
stream_pid=$!
for _ in $(seq 1 50); do
    grep -q '^event: tables' "$work/stream" 2>/dev/null && break
    sleep 0.1
done
grep -q '^event: tables' "$work/stream" || fail "no event through nginx: $(head -c 300 "$work/stream")"
city="$work/data/Vilo/vilo/tables/CityEng.DB"
[ -f "$city" ] || city=$(find "$work/data" -name CityEng.DB | head -n 1)
column=$(sqlite3 "$city" "SELECT name FROM pragma_table_info('CityEng') WHERE cid = 1")
sqlite3 "$city" "UPDATE CityEng SET \"$column\" = -12.5 WHERE rowid = (SELECT min(rowid) FROM CityEng)" ||
    fail "the city table could not be changed"
for _ in $(seq 1 40); do
    [ "$(grep -c '^event: tables' "$work/stream")" -ge 2 ] && break
    sleep 0.1
done
[ "$(grep -c '^event: tables' "$work/stream")" -ge 2 ] || fail "the change did not stream through nginx: $(cat "$work/stream")"
kill "$stream_pid" 2>/dev/null
wait "$stream_pid" 2>/dev/null
status=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$http/")
[ "$status" = 301 ] || fail "plain HTTP is not sent on: $status"
echo "nginx in front of vilo-server: login, TLS, answers, headers and the event stream as configured"
