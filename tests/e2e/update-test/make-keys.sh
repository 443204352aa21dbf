#!/usr/bin/env bash
# Throwaway keys for the update test build: a minisign key pair without password (release.key,
# release.pub) and a self-signed certificate for 127.0.0.1 (cert.pem, cert.key).
#   tests/e2e/update-test/make-keys.sh FOLDER
set -euo pipefail
dir=$1
mkdir -p "$dir"
rm -f "$dir/release.key" "$dir/release.pub"
minisign -G -W -p "$dir/release.pub" -s "$dir/release.key" >/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$dir/cert.key" \
  -out "$dir/cert.pem" -days 3650 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null
