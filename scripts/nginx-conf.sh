# Sourced by scripts that serve files from nginx on loopback (tools/demo.sh,
# bench/run.sh). nginx_conf FOLDER HTTP-BODY writes FOLDER/nginx.conf: nginx
# in the foreground with its pid, error log and temporary files in FOLDER,
# and HTTP-BODY (types, logging, server blocks) inside its http block.
# Start it with: /usr/sbin/nginx -e FOLDER/error.log -p FOLDER -c FOLDER/nginx.conf
nginx_conf() {
  mkdir -p "$1/tmp"
  cat > "$1/nginx.conf" <<CONF
worker_processes 2;
daemon off;
pid $1/nginx.pid;
error_log $1/error.log;
events { worker_connections 256; }
http {
  client_body_temp_path $1/tmp/body;
  proxy_temp_path $1/tmp/proxy;
  fastcgi_temp_path $1/tmp/fastcgi;
  uwsgi_temp_path $1/tmp/uwsgi;
  scgi_temp_path $1/tmp/scgi;
  $2
}
CONF
}
