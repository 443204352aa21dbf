// Windows: creation from a WindowSpec, the window operations and queries, and the window events
// (close requests, moves and resizes) handed to the core.
#include <fmt/format.h>

#include <cmath>
#include <utility>

#include "shell/gtk/gtk_app.h"
#include "shell/gtk/x11_stacking.h"

namespace rz {

namespace {

// Window levels in the numbering the core uses (0 normal, 2 above normal windows, 25 the level of
// status items; negative below normal windows). X11 has only three layers: above, normal, below.
void apply_level(GtkWindowEntry& entry) {
  const bool above = entry.level > 0 || (entry.level == 0 && entry.attrs.always_on_top);
  const bool below = entry.level < 0 || (entry.level == 0 && entry.attrs.always_on_bottom && !above);
  gtk_window_set_keep_above(entry.window, above);
  gtk_window_set_keep_below(entry.window, below);
  entry.app->stacking().keep_over_panels(entry, entry.level >= kOverPanelsLevel);
}

void apply_input_shape(GtkWindowEntry& entry) {
  if (entry.shape) return entry.shape->apply();  // shaped to its drawn pixels
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(entry.window));
  if (!window || !gtk_widget_get_mapped(GTK_WIDGET(entry.window))) return;
  if (entry.ignore_cursor) {
    cairo_region_t* nothing = cairo_region_create();
    gdk_window_input_shape_combine_region(window, nothing, 0, 0);
    cairo_region_destroy(nothing);
  } else {
    gdk_window_input_shape_combine_region(window, nullptr, 0, 0);
  }
}

int logical(double value) { return static_cast<int>(std::lround(value)); }

// GTK sizes a window that is not resizable by its content's natural size and ignores what the
// program asks for; so such windows stay resizable for GTK and are pinned to their size by
// min = max hints (which also stop the user from resizing them).
void apply_size_hints(GtkWindowEntry& entry, int width, int height) {
  const WindowSpec& attrs = entry.attrs;
  GdkGeometry hints{};
  int mask = 0;
  if (!attrs.resizable) {
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    mask = GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
  } else {
    if (attrs.min_width || attrs.min_height) {
      hints.min_width = logical(attrs.min_width.value_or(0));
      hints.min_height = logical(attrs.min_height.value_or(0));
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (attrs.max_width || attrs.max_height) {
      hints.max_width = attrs.max_width ? logical(*attrs.max_width) : G_MAXSHORT;
      hints.max_height = attrs.max_height ? logical(*attrs.max_height) : G_MAXSHORT;
      mask |= GDK_HINT_MAX_SIZE;
    }
  }
  gtk_window_set_geometry_hints(entry.window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
}

int scale_of(GtkWindowEntry& entry) { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(entry.window))); }

// Where the window manager put the outer frame, in logical pixels; false while unmapped.
bool frame_extents(GtkWindowEntry& entry, GdkRectangle& frame) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(entry.window));
  if (!window || !gtk_widget_get_mapped(GTK_WIDGET(entry.window))) return false;
  gdk_window_get_frame_extents(window, &frame);
  return true;
}

// How long our own move or resize counts as the window's place before the window manager answers.
constexpr gint64 kRequestTrustMicros = 500'000;

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& entry = *static_cast<GtkWindowEntry*>(data);
  WindowEvent event;
  event.kind = WindowEventKind::CloseRequested;
  try {
    entry.app->on_window_event(entry.attrs.label, event);
  } catch (const std::exception& e) {
    log_stderr(fmt::format("[ruvelozibo] window event handler failed: {}", e.what()));
    return TRUE;  // keep the window when the handler could not decide
  }
  return event.close_prevented ? TRUE : FALSE;
}

// The window manager takes a window's workspace and state away when it is hidden (openbox erases
// _NET_WM_DESKTOP and _NET_WM_STATE), and GTK maps it again with what it then saw: so a window
// on every workspace asks for that again before each show.
void stick_again(GtkWindowEntry& entry) {
  if (entry.attrs.visible_on_all_workspaces) gtk_window_stick(entry.window);
}

bool first_button_held(GtkWindowEntry& entry) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(entry.window)));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return false;
  GdkModifierType mask{};
  gdk_window_get_device_position(gdk_get_default_root_window(), pointer, nullptr, nullptr, &mask);
  return (mask & GDK_BUTTON1_MASK) != 0;
}

void report_configured(GtkWindowEntry& entry) {
  try {
    entry.app->window_configured(entry);
  } catch (const std::exception& e) {
    log_stderr(fmt::format("[ruvelozibo] window event handler failed: {}", e.what()));
  }
}

// Some window managers (openbox) tell a window where it went only when a drag ends, and X moves no
// transient window with its owner; so while a drag this shell began goes on, the frame's place is
// read at every frame of the window and reported as it changes, which carries the windows that
// follow it along.
gboolean on_drag_tick(GtkWidget*, GdkFrameClock*, gpointer data) {
  auto& entry = *static_cast<GtkWindowEntry*>(data);
  const bool held = first_button_held(entry);
  report_configured(entry);
  if (held) return G_SOURCE_CONTINUE;
  entry.drag_tick = 0;
  return G_SOURCE_REMOVE;
}

void follow_drag(GtkWindowEntry& entry) {
  // One at a time; GTK removes it with the window, after the entry has gone, so nothing of the
  // entry is touched then.
  if (entry.drag_tick != 0) gtk_widget_remove_tick_callback(GTK_WIDGET(entry.window), entry.drag_tick);
  entry.drag_tick = gtk_widget_add_tick_callback(GTK_WIDGET(entry.window), on_drag_tick, &entry, nullptr);
}

// A window manager may put a window somewhere else when it maps it (openbox pushes a window the
// program placed out of a panel's band), while it leaves moves after the map alone: so a place this
// shell asked for and did not get by the map is asked for again.
void keep_requested_place(GtkWindowEntry& entry) {
  if (!entry.requested_position) return;
  GdkRectangle frame;
  if (!frame_extents(entry, frame)) return;
  const int scale = scale_of(entry);
  const PhysicalPosition asked = *entry.requested_position;
  if (asked == PhysicalPosition{frame.x * scale, frame.y * scale}) return;
  gtk_window_move(entry.window, asked.x / scale, asked.y / scale);
  entry.requested_at = g_get_monotonic_time();
}

gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  report_configured(*static_cast<GtkWindowEntry*>(data));
  return FALSE;
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
  auto& entry = *static_cast<GtkWindowEntry*>(data);
  keep_requested_place(entry);
  entry.awaiting_map = false;
  // Input shapes set before the window manager maps the frame do not hold, so (re)apply here.
  apply_input_shape(entry);
  if (auto time = std::exchange(entry.activate_at_map, std::nullopt))
    gtk_window_present_with_time(entry.window, *time);
  if (entry.level >= kOverPanelsLevel) entry.app->stacking().raise_over_panels(entry);
  entry.app->keep_levels_above(entry);
  // A configure-event that came while the window manager was taking the window in (frame made at
  // 0,0, moved to its place later without a new event) reported the frame's passing place, so the
  // place is read again now that the window manager has finished and shown it.
  report_configured(entry);
  return FALSE;
}

// The window manager raises a window that is clicked or focused, over windows of higher levels too.
gboolean on_raised(GtkWidget*, GdkEvent*, gpointer data) {
  auto& entry = *static_cast<GtkWindowEntry*>(data);
  entry.app->keep_levels_above(entry);
  return FALSE;
}

void on_realize(GtkWidget* widget, gpointer data) {
  const WindowSpec& attrs = static_cast<GtkWindowEntry*>(data)->attrs;
  if (attrs.resizable && attrs.minimizable && attrs.maximizable && attrs.closable) return;
  int functions = GDK_FUNC_MOVE;
  if (attrs.resizable) functions |= GDK_FUNC_RESIZE;
  if (attrs.minimizable) functions |= GDK_FUNC_MINIMIZE;
  if (attrs.maximizable) functions |= GDK_FUNC_MAXIMIZE;
  if (attrs.closable) functions |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(functions));
}

gboolean clear_background(GtkWidget*, cairo_t* cr, gpointer) {
  // Transparent windows start from fully transparent pixels; the page paints what shows.
  cairo_save(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto& entry = *static_cast<GtkWindowEntry*>(data);
  entry.app->window_destroyed(entry);
}

}  // namespace

std::string gtk_page_uri(std::string_view page) {
  while (!page.empty() && page.front() == '/') page.remove_prefix(1);
  return fmt::format("rz://localhost/{}", page);
}

GtkWindowEntry* GtkApp::entry(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

GtkWindow* GtkApp::gtk_window(const std::string& label) const {
  GtkWindowEntry* found = entry(label);
  return found ? found->window : nullptr;
}

WebKitWebView* GtkApp::web_view(const std::string& label) const {
  GtkWindowEntry* found = entry(label);
  return found ? found->view : nullptr;
}

bool GtkApp::page_ready(const std::string& label) const {
  GtkWindowEntry* found = entry(label);
  return found && found->page_ready;
}

bool GtkApp::has_window_impl(const std::string& label) {
  return on_main(*this, [&] { return entry(label) != nullptr; });
}

Status GtkApp::create_window_impl(const WindowSpec& attrs) {
  return on_main(*this, [&]() -> Status {
    if (attrs.label.empty()) return fail("a window needs a label");
    if (entry(attrs.label)) return fail(fmt::format("a window with label '{}' already exists", attrs.label));
    GtkWindowEntry* parent = nullptr;
    if (attrs.parent) {
      parent = entry(*attrs.parent);
      if (!parent) return window_missing_error(*attrs.parent);
    }

    auto owned = std::make_unique<GtkWindowEntry>();
    GtkWindowEntry& e = *owned;
    e.app = this;
    e.attrs = attrs;
    e.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWidget* widget = GTK_WIDGET(e.window);

    gtk_window_set_title(e.window, attrs.title.c_str());
    // Tests and desktop tools find the program's windows by label through WM_WINDOW_ROLE.
    gtk_window_set_role(e.window, attrs.label.c_str());
    gtk_window_set_default_size(e.window, std::max(1, logical(attrs.width)), std::max(1, logical(attrs.height)));
    apply_size_hints(e, logical(attrs.width), logical(attrs.height));
    if (attrs.x && attrs.y)
      gtk_window_move(e.window, logical(*attrs.x), logical(*attrs.y));
    else if (attrs.center)
      gtk_window_set_position(e.window, GTK_WIN_POS_CENTER);
    gtk_window_set_decorated(e.window, attrs.decorations);
    gtk_window_set_deletable(e.window, attrs.closable);
    apply_level(e);
    if (attrs.visible_on_all_workspaces) gtk_window_stick(e.window);
    gtk_window_set_skip_taskbar_hint(e.window, attrs.skip_taskbar);
    gtk_window_set_skip_pager_hint(e.window, attrs.skip_taskbar);
    gtk_window_set_accept_focus(e.window, attrs.focusable);
    gtk_window_set_focus_on_map(e.window, attrs.focusable && attrs.focused);
    if (parent) {
      // An owned window is part of its owner: no task of its own, and (when it takes no focus) a
      // utility window, which openbox keeps above its owner and never focuses on map or click.
      gtk_window_set_transient_for(e.window, parent->window);
      gtk_window_set_skip_taskbar_hint(e.window, TRUE);
      gtk_window_set_skip_pager_hint(e.window, TRUE);
      if (!attrs.focusable) gtk_window_set_type_hint(e.window, GDK_WINDOW_TYPE_HINT_UTILITY);
    }

    if (attrs.transparent) {
      GdkScreen* screen = gtk_widget_get_screen(widget);
      if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(widget, rgba);
      gtk_widget_set_app_paintable(widget, TRUE);
      gtk_connect(e, widget, "draw", clear_background);
      gtk_shape_attach(e);
      gtk_no_shadow_attach(e);
    }

    attach_page(e);
    if (attrs.transparent) {
      GdkRGBA clear{0, 0, 0, 0};
      webkit_web_view_set_background_color(e.view, &clear);
    }
    gtk_container_add(GTK_CONTAINER(e.window), GTK_WIDGET(e.view));
    gtk_widget_show(GTK_WIDGET(e.view));
    gtk_widget_set_can_focus(GTK_WIDGET(e.view), attrs.focusable && attrs.webview_focus);
    if (attrs.focusable && attrs.webview_focus) gtk_widget_grab_focus(GTK_WIDGET(e.view));

    gtk_connect(e, widget, "delete-event", on_delete);
    gtk_connect(e, widget, "configure-event", on_configure);
    gtk_connect(e, widget, "map-event", on_map);
    gtk_connect(e, widget, "focus-in-event", on_raised);
    gtk_connect(e, e.view, "button-press-event", on_raised);
    gtk_connect(e, widget, "realize", on_realize);
    gtk_connect(e, widget, "destroy", on_destroy);
    gtk_connect_key_equivalents(e);

    // A hidden window still gets its X window now, so desktop tools can find it by role from the start.
    gtk_widget_realize(widget);

    windows_.emplace(attrs.label, std::move(owned));
    window_order_.push_back(attrs.label);

    if (!attrs.defer_page) request_page(e);
    if (attrs.maximized) gtk_window_maximize(e.window);
    if (attrs.fullscreen) gtk_window_fullscreen(e.window);
    if (attrs.visible) return show_window_impl(attrs.label);
    return ok();
  });
}

void GtkApp::window_destroyed(GtkWindowEntry& e) {
  const std::string label = e.attrs.label;
  if (!destroying_) {
    WindowEvent event;
    event.kind = WindowEventKind::Destroyed;
    try {
      on_window_event(label, event);
    } catch (const std::exception& ex) {
      log_stderr(fmt::format("[ruvelozibo] window event handler failed: {}", ex.what()));
    }
  }
  for (auto [instance, id] : e.signals) g_signal_handler_disconnect(instance, id);
  e.signals.clear();
  g_clear_object(&e.content);
  std::erase(window_order_, label);
  windows_.erase(label);  // frees `e`
}

void GtkApp::window_configured(GtkWindowEntry& e) {
  GdkRectangle frame;
  if (!frame_extents(e, frame)) return;
  const int scale = scale_of(e);
  const PhysicalPosition position{frame.x * scale, frame.y * scale};
  const PhysicalSize size{static_cast<uint32_t>(std::max(0, frame.width * scale)),
                          static_cast<uint32_t>(std::max(0, frame.height * scale))};
  int width = 0, height = 0;
  gtk_window_get_size(e.window, &width, &height);
  e.frame_extra = {static_cast<uint32_t>(std::max(0, (frame.width - width) * scale)),
                   static_cast<uint32_t>(std::max(0, (frame.height - height) * scale))};

  // Until the window manager has mapped the window, what the server says is not its answer: the
  // window may still sit where this shell put it, and be placed elsewhere when the window manager
  // takes it in. The map checks the request then (keep_requested_place).
  const gint64 now = g_get_monotonic_time();
  const bool settled = now - e.requested_at > kRequestTrustMicros;
  if (!e.awaiting_map) {
    if (e.requested_position && (*e.requested_position == position || settled)) e.requested_position.reset();
    if (e.requested_size && (*e.requested_size == size || settled)) e.requested_size.reset();
  }

  const std::string label = e.attrs.label;
  if (e.last_position != position) {
    e.last_position = position;
    WindowEvent event;
    event.kind = WindowEventKind::Moved;
    event.position = position;
    on_window_event(label, event);  // also tells the window's pages ("window:moved")
  }
  GtkWindowEntry* still = entry(label);
  if (still && still->last_size != size) {
    still->last_size = size;
    WindowEvent event;
    event.kind = WindowEventKind::Resized;
    event.size = size;
    on_window_event(label, event);
  }
}

// --- operations ---------------------------------------------------------------------------------

void GtkApp::request_page(GtkWindowEntry& e) {
  if (e.page_requested) return;
  e.page_requested = true;
  webkit_web_view_load_uri(e.view, gtk_page_uri(e.attrs.page).c_str());
}

Status GtkApp::load_page_impl(const std::string& label) {
  return on_main(*this, [&]() -> Status {
    GtkWindowEntry* e = entry(label);
    if (!e) return window_missing_error(label);
    request_page(*e);
    return ok();
  });
}

Status GtkApp::show_window_impl(const std::string& label) {
  return on_main(*this, [&]() -> Status {
    GtkWindowEntry* e = entry(label);
    if (!e) return window_missing_error(label);
    // Showing never takes the keyboard from the user's current window (the mascot appears at
    // login); only focus_window_impl activates a window.
    gtk_window_set_focus_on_map(e->window, FALSE);
    // A shown window never stays blank, deferred or not.
    request_page(*e);
    stick_again(*e);
    if (!gtk_widget_get_mapped(GTK_WIDGET(e->window))) e->awaiting_map = true;
    gtk_widget_show(GTK_WIDGET(e->window));
    return ok();
  });
}

Status GtkApp::hide_window_impl(const std::string& label) {
  return on_main(*this, [&]() -> Status {
    GtkWindowEntry* e = entry(label);
    if (!e) return window_missing_error(label);
    e->activate_at_map.reset();
    e->awaiting_map = false;
    gtk_widget_hide(GTK_WIDGET(e->window));
    return ok();
  });
}

Status GtkApp::unminimize_window_impl(const std::string& label) {
  return on_main(*this, [&]() -> Status {
    GtkWindowEntry* e = entry(label);
    if (!e) return window_missing_error(label);
    gtk_window_deiconify(e->window);
    return ok();
  });
}

Status GtkApp::focus_window_impl(const std::string& label) {
  return on_main(*this, [&]() -> Status {
    GtkWindowEntry* e = entry(label);
    if (!e) return window_missing_error(label);
    const guint32 time = user_action_time();
    last_activation_time_ = time;
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(e->window));
    const bool unmapped = !window || (gdk_window_get_state(window) & GDK_WINDOW_STATE_WITHDRAWN);
    if (unmapped && gtk_widget_get_visible(GTK_WIDGET(e->window))) e->activate_at_map = time;
    gtk_window_present_with_time(e->window, time);
    return ok();
  });
}

Status GtkApp::set_window_size_impl(const std::string& label, double width, double height) {
  return on_main(*this, [&]() -> Status {
    GtkWindowEntry* e = entry(label);
    if (!e) return window_missing_error(label);
    // X11 has no empty windows: a size below one pixel is kept at one.
    const int w = std::max(1, logical(width)), h = std::max(1, logical(height));
    if (!e->attrs.resizable) apply_size_hints(*e, w, h);
    gtk_window_resize(e->window, w, h);
    const int scale = scale_of(*e);
    e->requested_size = PhysicalSize{static_cast<uint32_t>(w * scale) + e->frame_extra.width,
                                     static_cast<uint32_t>(h * scale) + e->frame_extra.height};
    e->requested_at = g_get_monotonic_time();
    return ok();
  });
}

Status GtkApp::set_window_position_impl(const std::string& label, double x, double y) {
  return on_main(*this, [&]() -> Status {
    GtkWindowEntry* e = entry(label);
    if (!e) return window_missing_error(label);
    const int lx = logical(x), ly = logical(y);
    // With the default north-west gravity this places the outer frame's top-left corner.
    gtk_window_move(e->window, lx, ly);
    const int scale = scale_of(*e);
    e->requested_position = PhysicalPosition{lx * scale, ly * scale};
    e->requested_at = g_get_monotonic_time();
    return ok();
  });
}

Status GtkApp::set_ignore_cursor_events_impl(const std::string& label, bool ignore) {
  return on_main(*this, [&]() -> Status {
    GtkWindowEntry* e = entry(label);
    if (!e) return window_missing_error(label);
    e->ignore_cursor = ignore;
    apply_input_shape(*e);  // now when mapped, else at map-event
    return ok();
  });
}

Status GtkApp::set_window_level_impl(const std::string& label, int level) {
  return on_main(*this, [&]() -> Status {
    GtkWindowEntry* e = entry(label);
    if (!e) return window_missing_error(label);
    e->level = level;
    apply_level(*e);
    if (gtk_widget_get_mapped(GTK_WIDGET(e->window))) {
      gdk_window_raise(gtk_widget_get_window(GTK_WIDGET(e->window)));
      keep_levels_above(*e);
    }
    return ok();
  });
}

Status GtkApp::start_drag_impl(const std::string& label) {
  return on_main(*this, [&]() -> Status {
    GtkWindowEntry* e = entry(label);
    if (!e) return window_missing_error(label);
    if (!gtk_widget_get_mapped(GTK_WIDGET(e->window))) return fail(fmt::format("window '{}' is not visible", label));
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(e->window));
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail("no pointer device");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(e->window, 1, x, y, GDK_CURRENT_TIME);
    // The window manager has the window from here: its place is what the X server says.
    e->requested_position.reset();
    gtk_release_page_pointer(*e, pointer, x, y, 1);
    follow_drag(*e);
    return ok();
  });
}

// --- queries ------------------------------------------------------------------------------------

Result<bool> GtkApp::window_is_visible_impl(const std::string& label) {
  return on_main(*this, [&]() -> Result<bool> {
    GtkWindowEntry* e = entry(label);
    if (!e) return window_missing_error(label);
    return gtk_widget_get_visible(GTK_WIDGET(e->window)) != FALSE;
  });
}

Result<PhysicalPosition> GtkApp::window_outer_position_impl(const std::string& label) {
  return on_main(*this, [&]() -> Result<PhysicalPosition> {
    GtkWindowEntry* e = entry(label);
    if (!e) return window_missing_error(label);
    // What this shell last asked for until the window manager has reported it (on screen, for a
    // short while only: a window manager may put the window elsewhere without another report).
    if (e->requested_position && (!gtk_widget_get_mapped(GTK_WIDGET(e->window)) ||
                                  g_get_monotonic_time() - e->requested_at <= kRequestTrustMicros))
      return *e->requested_position;
    const int scale = scale_of(*e);
    GdkRectangle frame;
    if (frame_extents(*e, frame)) return PhysicalPosition{frame.x * scale, frame.y * scale};
    int x = 0, y = 0;
    gtk_window_get_position(e->window, &x, &y);
    return PhysicalPosition{x * scale, y * scale};
  });
}

Result<PhysicalSize> GtkApp::window_outer_size_impl(const std::string& label) {
  return on_main(*this, [&]() -> Result<PhysicalSize> {
    GtkWindowEntry* e = entry(label);
    if (!e) return window_missing_error(label);
    if (e->requested_size) return *e->requested_size;
    const int scale = scale_of(*e);
    GdkRectangle frame;
    if (frame_extents(*e, frame))
      return PhysicalSize{static_cast<uint32_t>(std::max(0, frame.width * scale)),
                          static_cast<uint32_t>(std::max(0, frame.height * scale))};
    int width = 0, height = 0;
    gtk_window_get_size(e->window, &width, &height);
    return PhysicalSize{static_cast<uint32_t>(std::max(0, width * scale)) + e->frame_extra.width,
                        static_cast<uint32_t>(std::max(0, height * scale)) + e->frame_extra.height};
  });
}

Result<double> GtkApp::window_scale_factor_impl(const std::string& label) {
  return on_main(*this, [&]() -> Result<double> {
    GtkWindowEntry* e = entry(label);
    if (!e) return window_missing_error(label);
    return static_cast<double>(scale_of(*e));
  });
}

}  // namespace rz
