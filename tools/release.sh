#!/usr/bin/env bash
# Builds a release: the program's folder as a gzip tar, its minisign signature and the manifest
# that the update endpoint serves (upload both to the site: the archive under URL_BASE, the
# manifest as /updates/latest.json).
#
#   tools/release.sh -k /path/outside/the/repo/ruvelozibo.key -u https://SITE/releases [-b build] [-o out] [-n notes]
#
# The secret key stays outside the repository; minisign asks for its password.
# The updater's end-to-end checks pack their test build with -c (the configuration that names
# its version), -C (its install component) and -t (its target).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build out=$root/release key="" url_base="" notes=""
config=$root/config/ruvelozibo.json component=bundle target=all
while getopts "k:u:b:o:n:c:C:t:" opt; do
  case $opt in
    k) key=$OPTARG ;; u) url_base=${OPTARG%/} ;; b) build=$OPTARG ;; o) out=$OPTARG ;; n) notes=$OPTARG ;;
    c) config=$OPTARG ;; C) component=$OPTARG ;; t) target=$OPTARG ;;
    *) sed -n '2,11p' "$0"; exit 2 ;;
  esac
done
[[ -n $key && -n $url_base ]] || { sed -n '2,11p' "$0"; exit 2; }
[[ $url_base == https://* ]] || { echo "release: the archive URL must be https" >&2; exit 2; }

version=$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["identity"]["version"])' \
  "$config")
name=ruvelozibo-$version-linux-x86_64.tar.gz
cmake --build "$build" --target "$target"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# The bundle component only: the folder as the updater installs it, marker included.
cmake --install "$build" --prefix "$stage/ruvelozibo" --component "$component" --strip >/dev/null
[[ -f $stage/ruvelozibo/.ruvelozibo-app && -x $stage/ruvelozibo/bin/ruvelozibo ]] || { echo "release: bundle incomplete" >&2; exit 1; }
mkdir -p "$out"
tar -C "$stage" --owner=0 --group=0 --numeric-owner --sort=name -czf "$out/$name" ruvelozibo
# The version in the trusted comment binds the signature to this release.
minisign -S -s "$key" -m "$out/$name" -x "$out/$name.minisig" \
  -t "timestamp:$(date +%s)"$'\t'"file:$name"$'\t'"version:$version"
/usr/bin/python3 - "$out" "$name" "$version" "$url_base" "$notes" <<'PY'
import base64, datetime, json, sys
out, name, version, url_base, notes = sys.argv[1:6]
signature = base64.b64encode(open(f"{out}/{name}.minisig", "rb").read()).decode()
entry = {"url": f"{url_base}/{name}", "signature": signature}
manifest = {
    "version": version,
    "notes": notes,
    "pub_date": datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0).isoformat().replace("+00:00", "Z"),
    "platforms": {"linux-x86_64-app": entry, "linux-x86_64": entry},
}
with open(f"{out}/latest.json", "w") as f:
    json.dump(manifest, f, indent=2)
    f.write("\n")
PY
echo "release: $out/$name, $out/$name.minisig and $out/latest.json (version $version)"
