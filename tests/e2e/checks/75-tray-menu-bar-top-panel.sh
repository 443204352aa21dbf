#!/usr/bin/env bash
# requires: tray tray-actions mascot-page
# With a panel along the top edge, "Zibo in Menu Bar" hides the mascot and shows the strip over
# the panel; "Zibo on Desktop" brings the mascot back after the walker has left; the check marks
# follow (read over D-Bus).
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../tray_lib.sh"
menu_bar_round_trip top
