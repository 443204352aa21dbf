"""What the bare-view benches share: a transparent GTK window holding one WebKitGTK view."""
import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import Gdk, Gtk, WebKit2  # noqa: E402

POLICIES = {
    "never": WebKit2.HardwareAccelerationPolicy.NEVER,
    "always": WebKit2.HardwareAccelerationPolicy.ALWAYS,
}
if hasattr(WebKit2.HardwareAccelerationPolicy, "ON_DEMAND"):
    POLICIES["on-demand"] = WebKit2.HardwareAccelerationPolicy.ON_DEMAND


def transparent_view(win, policy):
    """Gives `win` an ARGB visual and a clear background; a clear web view for it (not added yet)
    that renders with `policy` ("default" leaves WebKit's own)."""
    visual = win.get_screen().get_rgba_visual()
    if visual is not None:
        win.set_visual(visual)
    win.set_app_paintable(True)
    # A transparent window background without a cairo draw handler (no python3-gi-cairo).
    css = Gtk.CssProvider()
    css.load_from_data(b"window { background-color: transparent; }")
    Gtk.StyleContext.add_provider_for_screen(win.get_screen(), css,
                                             Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
    view = WebKit2.WebView()
    if policy != "default":
        view.get_settings().set_hardware_acceleration_policy(POLICIES[policy])
    view.set_background_color(Gdk.RGBA(0, 0, 0, 0))
    return view
