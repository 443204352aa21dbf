#!/usr/bin/env bash
# requires: tray mascot-page
# With a status-item host (xfce4-panel's tray, which owns org.kde.StatusNotifierWatcher) the
# status item is shown by the panel itself, not as an XEmbed icon: the mascot in the saved colour,
# and the colour saved for the next run.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../tray_lib.sh"

need_tool xfce4-panel xfce4-panel
xfconfd=/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd
[[ -x $xfconfd ]] || fail "missing $xfconfd (package: xfconf)"

# One panel along the top edge holding only the tray.
conf=$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml
mkdir -p "$conf"
cat >"$conf/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=720;y=15"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
PANEL_RECT="0 0 $SCREEN_W 30"

# Started here rather than by the bus, which would give it another HOME.
"$xfconfd" >"$E2E_CHECK_DIR/xfconfd.log" 2>&1 &
wait_until 10 bus_owned org.xfce.Xfconf || fail "xfconfd did not start"
xfce4-panel >"$E2E_CHECK_DIR/panel.log" 2>&1 &
wait_until 15 bus_owned org.kde.StatusNotifierWatcher || fail "xfce4-panel's tray took no org.kde.StatusNotifierWatcher"

save_colour pink
rz_start
rz_wait_up
wait_shows_colour "$PANEL_RECT" pink "$E2E_CHECK_DIR/panel-pink.ppm"
! xtray icon "$RZ_PID" 0 >/dev/null || fail "the program shows an XEmbed icon although a host is on the bus"
rz_stop

save_colour mint
rz_start
rz_wait_up
wait_shows_colour "$PANEL_RECT" mint "$E2E_CHECK_DIR/panel-mint.ppm"
