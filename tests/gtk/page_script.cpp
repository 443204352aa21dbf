/*
 * Pumps the default GLib main loop from test code and runs scripts in a page through it.
 * pump_until iterates the loop until a predicate holds or time runs out. run_js starts an async
 * WebKit call, then waits in pump_until for the completion callback to mark a shared Outcome done,
 * so its result only arrives while that loop is being pumped.
 */
#include "page_script.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <thread>

namespace rz::test {

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    // The deadline is checked only after done() fails, so a predicate that holds at the deadline
    // still counts as success.
    if (std::chrono::steady_clock::now() > end) return false;
    // The iteration does not block; when nothing was dispatched, the 1 ms sleep keeps the wait
    // from spinning a core.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
  }
  return true;
}

Result<Json> run_js(GtkApp& on, const std::string& label, const std::string& body, const Json& input,
                    std::chrono::milliseconds timeout) {
  WebKitWebView* view = on.web_view(label);
  if (!view) return fail("no window " + label);
  struct Outcome {
    bool done = false;
    Result<Json> value;
  };
  // Shared with the callback, which may still come after a timeout.
  auto outcome = std::make_shared<Outcome>();
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert_value(&arguments, "input", g_variant_new_string(input.dump().c_str()));
  // WebKit does not sink the arguments: ours to release.
  GVariant* args = g_variant_ref_sink(g_variant_dict_end(&arguments));
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, args, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the heap-held shared_ptr passed as user data, so the Outcome stays alive
        // until here even if run_js already gave up.
        std::unique_ptr<std::shared_ptr<Outcome>> held(static_cast<std::shared_ptr<Outcome>*>(data));
        Outcome& out = **held;
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          out.value = fail(error ? error->message : "no result");
          g_clear_error(&error);
        } else {
          // A body that returns nothing yields undefined, which becomes JSON null instead of being
          // serialised.
          char* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          out.value = text ? Json::parse(text) : Json(nullptr);
          g_free(text);
          g_object_unref(value);
        }
        out.done = true;
      },
      new std::shared_ptr<Outcome>(outcome));
  g_variant_unref(args);
  // On timeout the callback may still run later, writing into the Outcome only it then holds.
  if (!pump_until([&] { return outcome->done; }, timeout)) return fail("the script did not finish");
  return outcome->value;
}

}  // namespace rz::test
