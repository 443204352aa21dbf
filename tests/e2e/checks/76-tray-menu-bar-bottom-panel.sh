#!/usr/bin/env bash
# requires: tray tray-actions mascot-page
# With only a bottom panel the strip lies over that panel: "Zibo in Menu Bar" and back, as with a
# top panel.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../tray_lib.sh"
menu_bar_round_trip bottom
