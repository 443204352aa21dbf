#!/usr/bin/python3
"""Writes the update test build's configuration: the program's own, with the updater pointed at
a local server, a throwaway public key, and the version given.

usage: test-config.py CONFIG_JSON OUT_JSON ENDPOINT PUBKEY_FILE VERSION
"""
import base64
import json
import os
import sys

source, out, endpoint, pubkey_file, version = sys.argv[1:6]
with open(source, encoding="utf-8") as f:
    config = json.load(f)
base = os.path.dirname(os.path.abspath(source))
# The copy lives elsewhere: paths relative to the original's folder become absolute.
config["build"]["frontendDist"] = os.path.normpath(os.path.join(base, config["build"]["frontendDist"]))
config["app"]["defaultWindowIcon"] = os.path.join(base, config["app"]["defaultWindowIcon"])
config["identity"]["version"] = version
with open(pubkey_file, "rb") as f:
    pubkey = base64.b64encode(f.read()).decode()
config["plugins"]["updater"] = {"endpoints": [endpoint], "pubkey": pubkey}
os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
with open(out + ".tmp", "w", encoding="utf-8") as f:
    json.dump(config, f, indent=2)
    f.write("\n")
os.replace(out + ".tmp", out)
