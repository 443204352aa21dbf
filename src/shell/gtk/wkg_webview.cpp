// Web views and the page bridge: page messages in (one reply each), events out.
#include <fmt/format.h>

#include <atomic>

#include "shell/gtk/gtk_app.h"

namespace rz {

namespace {

// Events wait at most this many per page while it loads; a page that never loads drops the oldest.
constexpr std::size_t kMaxPendingEvents = 512;
// A page whose web process keeps ending is reloaded only this often.
constexpr int kMaxReloads = 5;

// Called with the event name and the payload's JSON text as arguments: nothing of either is ever
// part of the script's text.
constexpr const char* kEventScript = R"JS(
const event = JSON.parse(payload);
if (typeof window.__rz_deliver === "function") window.__rz_deliver(name, event);
else if (typeof window.__rz_event === "function") window.__rz_event(name, event);
)JS";

// Runs before any script of every page. The page's shell module installs window.__rz_event while
// its modules load, which may be after the load has finished from our side; events that come
// earlier wait here and are handed over, in order, once the page's modules have run (a task
// later, so that listeners registered at module level see them).
constexpr const char* kPageStartScript = R"JS(
(() => {
  const waiting = [];
  let handler;
  let open = false;
  const drain = () => {
    open = true;
    for (const [name, payload] of waiting.splice(0)) {
      try {
        handler(name, payload);
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    }
  };
  Object.defineProperty(window, "__rz_event", {
    configurable: true,
    get() { return handler; },
    set(value) {
      handler = value;
      if (typeof value === "function" && !open) setTimeout(drain, 0);
    },
  });
  Object.defineProperty(window, "__rz_deliver", {
    value(name, payload) {
      if (open && typeof handler === "function") handler(name, payload);
      else if (!open && waiting.length < 512) waiting.push([name, payload]);
    },
  });
})();
)JS";

bool own_page(const char* uri) {
  if (!uri) return false;
  std::string_view text(uri);
  return text.starts_with("rz://localhost/") || text == "about:blank";
}

// One page request waiting for its answer. The answer may come from any thread and at any time;
// it is handed to the main thread. A request whose Reply is dropped unanswered still gets an
// error, so no page promise hangs.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() { answer(fail("the request ended without an answer")); }

  void answer(Result<Json> result) {
    if (answered_.exchange(true)) return;
    auto* task = new Task{reply_, context_, std::move(result)};
    reply_ = nullptr;
    context_ = nullptr;
    // Answered while the main loop dispatches (the usual case): at once; otherwise through it.
    if (g_main_context_is_owner(g_main_context_default()))
      finish(task);
    else
      g_idle_add_full(G_PRIORITY_DEFAULT, run, task, finish);
  }

 private:
  struct Task {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    Result<Json> result;
    bool sent = false;
  };

  static gboolean run(gpointer data) {
    auto* task = static_cast<Task*>(data);
    send(*task);
    return G_SOURCE_REMOVE;
  }
  static void send(Task& task) {
    if (task.sent) return;
    task.sent = true;
    if (task.result) {
      std::string text;
      try {
        text = task.result->dump(-1, ' ', false, Json::error_handler_t::replace);
      } catch (const std::exception& e) {
        webkit_script_message_reply_return_error_message(task.reply, e.what());
        return;
      }
      JSCValue* value = jsc_value_new_from_json(task.context, text.c_str());
      if (!value) {
        jsc_context_clear_exception(task.context);
        webkit_script_message_reply_return_error_message(task.reply, "the reply is not JSON");
        return;
      }
      webkit_script_message_reply_return_value(task.reply, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(task.reply, task.result.error().c_str());
    }
  }
  // Also runs when the loop drops the task unrun: the page still gets its answer if possible.
  static void finish(gpointer data) {
    auto* task = static_cast<Task*>(data);
    send(*task);
    webkit_script_message_reply_unref(task->reply);
    g_object_unref(task->context);
    delete task;
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
};

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto& entry = *static_cast<GtkWindowEntry*>(data);
  entry.app->page_message(entry, message, reply);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& entry = *static_cast<GtkWindowEntry*>(data);
  entry.app->page_load_changed(entry, event);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // The bridge is open to whatever document a view shows, so the views show only our own pages.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (own_page(uri)) {
      webkit_policy_decision_use(decision);
    } else {
      log_stderr(fmt::format("[ruvelozibo] blocked navigation to {}", uri ? uri : "(none)"));
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// The engine's own menu (Back, Reload, Inspect Element...) belongs to a browser, not to these
// pages: none opens, except the editing entries of a text field. With the inspector on (a
// developer's start) the whole menu stays.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  if (gtk_inspector_enabled()) return FALSE;
  if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* it = items; it != nullptr; it = it->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        break;
      default:
        webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

// The engine's compositor redraws only the part of each frame that changed, where it would
// otherwise redraw the whole window: for a small moving picture on a long, clear strip, most of
// the compositing work of a frame.
WebKitSettings* changes_only_settings() {
  WebKitSettings* settings = gtk_page_settings(WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "UseDamagingInformationForCompositing") == 0)
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
  webkit_feature_list_unref(features);
  return settings;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& entry = *static_cast<GtkWindowEntry*>(data);
  entry.app->web_process_ended(entry, reason);
}

}  // namespace

void GtkApp::attach_page(GtkWindowEntry& e) {
  e.content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(e.content, "rz", nullptr);
  gtk_connect(e, e.content, "script-message-with-reply-received::rz", on_message);
  WebKitUserScript* start = webkit_user_script_new(kPageStartScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(e.content, start);
  webkit_user_script_unref(start);

  // Every view is related to the first one still open, so all pages share one web process (about
  // half the memory of one process each); each keeps its own content manager to know its sender.
  WebKitWebView* related = nullptr;
  for (const std::string& label : window_order_) {
    GtkWindowEntry* other = entry(label);
    if (other && other->view) {
      related = other->view;
      break;
    }
  }
  WebKitSettings* settings = e.attrs.transparent ? web_settings_ : opaque_settings_;
  if (e.attrs.transparent && e.attrs.redraw_changes_only) {
    if (!changes_only_settings_) changes_only_settings_ = changes_only_settings();
    settings = changes_only_settings_;
  }
  GObject* view = related ? static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                               "user-content-manager", e.content, "settings",
                                                               settings, nullptr))
                          : static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                                               "user-content-manager", e.content, "settings",
                                                               settings, nullptr));
  e.view = WEBKIT_WEB_VIEW(view);
  gtk_connect(e, e.view, "load-changed", on_load_changed);
  gtk_connect(e, e.view, "decide-policy", on_decide_policy);
  gtk_connect(e, e.view, "web-process-terminated", on_web_process_terminated);
  gtk_connect(e, e.view, "context-menu", on_context_menu);
}

void GtkApp::page_message(GtkWindowEntry& e, JSCValue* message, WebKitScriptMessageReply* reply) {
  JSCContext* context = jsc_value_get_context(message);
  char* text = jsc_value_to_json(message, 0);
  if (!text) {
    // undefined, a cycle, a BigInt...: answer at once rather than let the page wait.
    if (context) jsc_context_clear_exception(context);
    webkit_script_message_reply_return_error_message(reply, "the message is not JSON");
    return;
  }
  std::string json(text);
  g_free(text);
  auto pending = std::make_shared<PendingReply>(reply, context);
  Reply answer([pending](Result<Json> result) { pending->answer(std::move(result)); });
  try {
    shell_handle_page_message(*this, e.attrs.label, json, answer);
  } catch (const std::exception& ex) {
    answer.reject(fmt::format("the request failed: {}", ex.what()));
  }
}

void GtkApp::page_load_changed(GtkWindowEntry& e, WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_STARTED) {
    e.page_ready = false;
    return;
  }
  if (event != WEBKIT_LOAD_FINISHED) return;
  // The new document (with the start script) exists by now; hand it what waited.
  e.page_ready = true;
  const std::string label = e.attrs.label;
  auto waiting = std::move(e.pending_events);
  e.pending_events.clear();
  for (auto& [name, payload] : waiting) {
    GtkWindowEntry* still = entry(label);
    if (!still) return;
    deliver_to(*still, name, payload);
  }
}

void GtkApp::web_process_ended(GtkWindowEntry& e, WebKitWebProcessTerminationReason reason) {
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED            ? "it crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it used too much memory"
                                                                        : "it was ended";
  e.page_ready = false;
  if (++e.reloads > kMaxReloads) {
    log_stderr(fmt::format("[ruvelozibo] the page of window '{}' stopped ({}); not reloading it again", e.attrs.label,
                           why));
    return;
  }
  log_stderr(fmt::format("[ruvelozibo] the page of window '{}' stopped ({}); reloading it", e.attrs.label, why));
  webkit_web_view_reload(e.view);
}

void GtkApp::deliver_to(GtkWindowEntry& e, const std::string& name, const std::string& payload_json) {
  if (!e.page_ready) {
    if (e.pending_events.size() >= kMaxPendingEvents) e.pending_events.pop_front();
    e.pending_events.emplace_back(name, payload_json);
    return;
  }
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr) ||
      !g_utf8_validate(payload_json.data(), static_cast<gssize>(payload_json.size()), nullptr)) {
    log_stderr(fmt::format("[ruvelozibo] dropped event {}: its payload is not UTF-8", name));
    return;
  }
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert_value(&arguments, "name", g_variant_new_string(name.c_str()));
  g_variant_dict_insert_value(&arguments, "payload", g_variant_new_string(payload_json.c_str()));
  // WebKit reads the arguments during the call and takes no reference of its own: a floating one
  // would stay behind with the whole payload, every event.
  GVariant* call_arguments = g_variant_ref_sink(g_variant_dict_end(&arguments));
  webkit_web_view_call_async_javascript_function(e.view, kEventScript, -1, call_arguments, nullptr,
                                                 "rz://localhost/__rz_event", nullptr, nullptr, nullptr);
  g_variant_unref(call_arguments);
}

// Runs on the main thread: shell_emit posts the delivery from other threads.
void GtkApp::deliver_event_impl(const std::optional<std::string>& target, const std::string& name,
                                const std::string& payload_json) {
  if (target) {
    if (GtkWindowEntry* e = entry(*target)) deliver_to(*e, name, payload_json);
    return;
  }
  // Copy the labels: a page's answer cannot run in between, but keep the walk independent of it.
  const std::vector<std::string> labels = window_order_;
  for (const std::string& label : labels)
    if (GtkWindowEntry* e = entry(label)) deliver_to(*e, name, payload_json);
}

}  // namespace rz
