// The GTK application: start-up, the single-instance run, main-thread marshalling, quitting and
// restarting, and the status item, shortcuts and notifications wired to the App hooks.
#include "shell/gtk/gtk_app.h"

#include <fmt/format.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>
// Xlib's macro would hide our own Status type.
#undef Status

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "shell/gtk/gtk_notify.h"
#include "shell/gtk/x11_stacking.h"
#include "shell/updater/bundle.h"
#include "shell/gtk/gtk_tray.h"
#include "shell/gtk/gtk_user_time.h"
#include "shell/gtk/x11_hotkey.h"
#include "shell/store/store_saver.h"

namespace rz {

bool gtk_inspector_enabled() {
  const char* value = std::getenv("RUVELOZIBO_INSPECTOR");
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

namespace {

// A task posted to the main loop; the destroy notify frees it whether it ran or not.
gboolean run_posted(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  try {
    (*task)();
  } catch (const std::exception& e) {
    log_stderr(fmt::format("[ruvelozibo] a main-thread task failed: {}", e.what()));
  } catch (...) {
    log_stderr("[ruvelozibo] a main-thread task failed");
  }
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

void set_default_icon(std::span<const uint8_t> rgba) {
  constexpr int side = 32;
  if (rgba.size() != side * side * 4) return;
  GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, side, side, side * 4);
  g_bytes_unref(bytes);
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
}

std::vector<std::string> own_command_line() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string current;
  for (char c : all) {
    if (c == '\0') {
      args.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) args.push_back(std::move(current));
  return args;
}

}  // namespace

WebKitSettings* gtk_page_settings(WebKitHardwareAccelerationPolicy policy) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, policy);
  // The web inspector is for developers only (RUVELOZIBO_INSPECTOR=1).
  webkit_settings_set_enable_developer_extras(settings, gtk_inspector_enabled());
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  if (std::getenv("RUVELOZIBO_PAGE_CONSOLE")) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  return settings;
}

GtkApp::GtkApp(AppBuilder builder, Context context)
    : App(std::move(builder), context), main_thread_(std::this_thread::get_id()) {
  web_context_ = webkit_web_context_new();
  // The document viewer's model has no memory cache at all, and with none a page's modulepreload
  // links are wasted: the engine fetched each shared module twice, the second time only once the
  // page script had been parsed, on the mascot's road to the screen; and the main window's page
  // fetched them all again. The browser's model keeps them (measured: no more private memory; the
  // pages hold these resources anyway); its back-forward cache stays empty, as nothing navigates.
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  gtk_register_scheme(web_context_);

  // Compositing the mascot's endless bob as a layer is the cheapest way to draw it: measured under
  // Xvfb with llvmpipe, about 15 % of a core against 23-25 % with acceleration off.
  web_settings_ = gtk_page_settings(WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  // An opaque page is painted without compositing: its first picture comes without setting up a
  // GL scene under software rendering (about a second, measured, for the main window's first
  // showing) and it holds no GL memory. Transparent pages stay composited: painted, their moving
  // parts leave trails.
  opaque_settings_ = gtk_page_settings(WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  set_default_icon(config().default_window_icon);
  store_saves_in_background(true);  // the main thread draws every window
}

GtkApp::~GtkApp() {
  teardown();
  destroying_ = true;
  hotkeys_.reset();
  stacking_.reset();
  trays_.clear();
  // Destroying a window removes its entry (window_destroyed); take the labels first.
  std::vector<GtkWindow*> windows;
  for (auto& [label, entry] : windows_) windows.push_back(entry->window);
  for (GtkWindow* window : windows) gtk_widget_destroy(GTK_WIDGET(window));
  g_clear_object(&web_settings_);
  g_clear_object(&opaque_settings_);
  g_clear_object(&changes_only_settings_);
  g_clear_object(&web_context_);
}

// --- running ------------------------------------------------------------------------------------

Status GtkApp::start(RunEventHandler handler) {
  run_handler_ = std::move(handler);
  loop_ready_ = true;
  return on_loop_ready(run_handler_);
}

void GtkApp::on_activate() {
  if (!loop_ready_) {
    loop_ready_ = true;
    // No window is registered with GtkApplication: hold it so it keeps running until quit.
    g_application_hold(G_APPLICATION(application_));
    Status ready = on_loop_ready(run_handler_);
    if (!ready) {
      log_stderr(ready.error());
      exit_status_ = 1;
      g_application_quit(G_APPLICATION(application_));
    }
    return;
  }
  // A second launch of the program while this one runs.
  if (!run_handler_) return;
  // The launch's own time, when the launcher gave one: GDK saw no event of it.
  uint32_t launch_time = 0;
  if (const char* id = gdk_x11_display_get_startup_notification_id(gdk_display_get_default()))
    launch_time = startup_id_time(id).value_or(0);
  ScopedUserTime during(action_time_, launch_time);
  RunEvent event{RunEventKind::Reopen, false};
  for (auto& [label, entry] : windows_)
    if (gtk_widget_get_visible(GTK_WIDGET(entry->window))) event.has_visible_windows = true;
  run_handler_(*this, event);
}

int GtkApp::run(RunEventHandler handler) {
  run_handler_ = std::move(handler);
  const std::string& id = config().identity.bundle_identifier;
  application_ =
      gtk_application_new(g_application_id_is_valid(id.c_str()) ? id.c_str() : nullptr, G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(application_, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                     try {
                       static_cast<GtkApp*>(self)->on_activate();
                     } catch (const std::exception& e) {
                       log_stderr(fmt::format("[ruvelozibo] {}", e.what()));
                       static_cast<GtkApp*>(self)->exit_status_ = 1;
                       g_application_quit(G_APPLICATION(static_cast<GtkApp*>(self)->application_));
                     }
                   }),
                   this);
  // GTK has parsed its options already; GApplication gets only the program name, so that it neither
  // treats arguments as files to open nor rejects them.
  std::string name = config().identity.package_name;
  char* argv[] = {name.data(), nullptr};
  const guint on_term = g_unix_signal_add(SIGTERM, &GtkApp::on_stop_signal<SIGTERM>, this);
  const guint on_int = g_unix_signal_add(SIGINT, &GtkApp::on_stop_signal<SIGINT>, this);
  int status = g_application_run(G_APPLICATION(application_), 1, argv);
  g_source_remove(on_term);
  g_source_remove(on_int);
  if (status == 0) status = exit_status_;
  if (run_handler_ && loop_ready_) {
    try {
      run_handler_(*this, RunEvent{RunEventKind::Exit, false});
    } catch (...) {
    }
  }
  // The process ends with _Exit: a save asked for just before the end still reaches the disk, the
  // program's threads end before what they use goes (a thread that asked for the restart waits for
  // the new program, which replaces them all), and the status item's picture folder goes.
  if (!store_saves_finish(std::chrono::seconds(5))) log_stderr("[ruvelozibo] a store file was still being saved at exit");
  if (!restart_requested_)
    (void)stop_owned_threads(std::chrono::seconds(2), [] { g_main_context_iteration(nullptr, FALSE); });
  teardown();
  trays_.clear();
  if (restart_requested_) exec_self();
  return status;
}

template <int Signal>
gboolean GtkApp::on_stop_signal(gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  // A second signal while the first one's quit is under way ends the process at once.
  if (self->quit_requested_) std::_Exit(128 + Signal);
  self->exit_status_ = 128 + Signal;
  self->quit_impl();
  return G_SOURCE_CONTINUE;
}

guint32 GtkApp::user_action_time() const {
  const guint32 current = gtk_get_current_event_time();
  return current != GDK_CURRENT_TIME ? current : action_time_;
}

// --- main thread --------------------------------------------------------------------------------

bool GtkApp::is_main_thread_impl() const { return std::this_thread::get_id() == main_thread_; }

void GtkApp::post_to_main_impl(std::function<void()> task) {
  // g_idle_add_full, not g_main_context_invoke: the latter runs the task on the calling thread
  // whenever that thread can acquire the context (e.g. before the loop runs).
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(task)), free_posted);
}

// --- quitting and restarting --------------------------------------------------------------------

void GtkApp::quit_impl() {
  auto quit = [this] {
    quit_requested_ = true;
    if (application_) g_application_quit(G_APPLICATION(application_));
  };
  if (is_main_thread_impl())
    quit();
  else
    post_to_main_impl(quit);
}

void GtkApp::exec_self() {
  trays_.clear();  // the new process makes its own picture folder
  if (application_ && g_application_get_is_registered(G_APPLICATION(application_))) {
    // Give up the instance name at once, so the new process becomes the primary instance instead
    // of handing its launch to this ending one.
    if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_))) {
      const char* id = g_application_get_application_id(G_APPLICATION(application_));
      if (id) {
        GVariant* answer =
            g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "ReleaseName", g_variant_new("(s)", id), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                        2000, nullptr, nullptr);
        if (answer) g_variant_unref(answer);
      }
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
  }
  std::vector<std::string> args = own_command_line();
  if (args.empty()) args.push_back(config().identity.package_name);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  // Nothing of this process (X connection, web-process sockets) may leak into the new one.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  // The path resolved at start: after an update swapped the install folders, /proc/self/exe names
  // the old binary, while this path names the new one.
  auto exe = installed_executable();
  execv(exe ? exe->c_str() : "/proc/self/exe", argv.data());
  log_stderr(fmt::format("[ruvelozibo] could not restart: {}", std::strerror(errno)));
  std::_Exit(1);
}

void GtkApp::restart_impl() {
  if (!is_main_thread_impl()) {
    post_to_main_impl([this] {
      restart_requested_ = true;
      if (application_)
        g_application_quit(G_APPLICATION(application_));  // run() starts the program again
      else
        exec_self();
    });
    // The main thread replaces the process; this thread only waits for that.
    for (;;) pause();
  }
  // Called from inside the loop, which cannot end while this call does not return: start the new
  // program now; replacing the process ends this loop as well.
  restart_requested_ = true;
  exec_self();
}

// --- application policy, status item, shortcuts, notifications ------------------------------------

Status GtkApp::set_activation_policy_impl(ActivationPolicy) {
  // Nothing to do on Linux: there is no dock icon, and the mascot's windows skip the task bar.
  return ok();
}

Status GtkApp::build_tray_impl(const TrayBuilder& builder) {
  return on_main(*this, [&]() -> Status {
    if (trays_.contains(builder.id)) return fail(fmt::format("a status item with id '{}' already exists", builder.id));
    auto tray = GtkTray::create(
        builder, [this](const std::string& item_id) { on_tray_menu(item_id); }, [this] { quit_impl(); });
    if (!tray) return fail(tray.error());
    trays_.emplace(builder.id, std::move(*tray));
    return ok();
  });
}

Status GtkApp::tray_set_icon_impl(const std::string& id, const Image& icon) {
  return on_main(*this, [&]() -> Status {
    auto it = trays_.find(id);
    if (it == trays_.end()) return tray_missing_error(id);
    return it->second->set_icon(icon);
  });
}

Result<std::optional<TrayRect>> GtkApp::tray_rect_impl(const std::string& id) {
  return on_main(*this, [&]() -> Result<std::optional<TrayRect>> {
    if (!trays_.contains(id)) return tray_missing_error(id);
    // App indicators do not tell where they are on screen.
    return std::optional<TrayRect>{};
  });
}

Status GtkApp::menu_item_set_checked_impl(const MenuItemState& item, bool checked) {
  return on_main(*this, [&]() -> Status {
    // The item does not know its status item; the one that holds it takes the mark.
    Status result = ok();
    for (auto& [id, tray] : trays_) {
      Status status = tray->set_checked(item, checked);
      if (status) return status;
      result = status;
    }
    return result;
  });
}

Status GtkApp::shortcut_register_impl(const Shortcut& shortcut) {
  return on_main(*this, [&]() -> Status {
    if (!hotkeys_)
      hotkeys_ = std::make_unique<X11Hotkeys>(
          [this](uint32_t shortcut_id, ShortcutState state) {
            // The key press went to our root-window filter, not through GDK.
            ScopedUserTime during(action_time_, hotkeys_->event_time());
            on_shortcut(shortcut_id, state);
          });
    return hotkeys_->grab(shortcut);
  });
}

Status GtkApp::shortcut_unregister_impl(const Shortcut& shortcut) {
  return on_main(*this, [&]() -> Status {
    if (!hotkeys_) return ok();
    return hotkeys_->ungrab(shortcut);
  });
}

Status GtkApp::notify_impl(const std::string& title, const std::string& body) {
  return on_main(*this, [&] { return gtk_notify(config().identity.display_name, title, body, config().default_window_icon); });
}

void GtkApp::notification_service_impl(std::function<void(Status)> done) {
  if (is_main_thread_impl()) return gtk_notification_service(std::move(done));
  post_to_main_impl([done = std::move(done)]() mutable { gtk_notification_service(std::move(done)); });
}

// --- start-up functions of this backend -----------------------------------------------------------

Result<std::unique_ptr<App>> shell_build(AppBuilder builder, Context context) {
  if (!context.config) return fail("no application configuration");
  // The shell relies on X11 (window levels, input shapes, key grabs); Wayland sessions run it
  // through XWayland.
  gdk_set_allowed_backends("x11");
  // The rendering environment, set here while the process has a single thread (setenv is not
  // thread-safe); the web process inherits it, and a value the user set wins.
  // - LP_NUM_THREADS=0: Mesa's software rasteriser (llvmpipe) spreads each tiny frame over one
  //   thread per core, which costs more than it saves at the mascot's size; single-threaded it
  //   uses a third less CPU. Only software GL reads it.
  // - WEBKIT_SKIA_ENABLE_CPU_RENDERING=1: the pages are painted on the CPU and only their layers
  //   go through GL; painting these small pages through GL saves no CPU and costs about 20 MiB.
  // - Malloc=1: the engine's allocator (libpas) hands memory to the system's malloc. Its own
  //   scavenger thread wakes ten times a second while memory is freed, which every frame does,
  //   and walks every thread's cache each time: a sixth of the web process's CPU while the mascot
  //   bobs. The system's malloc leaves the pages about 3 MiB less private memory, too. (This
  //   process's own allocator started before main, so only the web process gains.)
  setenv("LP_NUM_THREADS", "0", 0);
  setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
  setenv("Malloc", "1", 0);
  g_set_prgname(context.config->identity.package_name.c_str());
  g_set_application_name(context.config->identity.display_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the X11 display");
  return std::unique_ptr<App>(std::make_unique<GtkApp>(std::move(builder), context));
}

void shell_run(std::unique_ptr<App> app, RunEventHandler handler) {
  auto* gtk = dynamic_cast<GtkApp*>(app.get());
  if (!gtk) {
    log_stderr("[ruvelozibo] the application was not built by the GTK shell");
    std::_Exit(1);
  }
  int status = gtk->run(std::move(handler));
  std::fflush(nullptr);
  // Detached threads may still use the application: end without running destructors.
  (void)app.release();
  std::_Exit(status);
}

}  // namespace rz
