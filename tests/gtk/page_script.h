// Driving a GTK application's main loop and its pages from a test or a bench.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "shell/gtk/gtk_app.h"

namespace rz::test {

using namespace std::chrono_literals;

// Iterates the main loop until `done` holds; false on timeout.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15s);

// Runs `body` as an async function in the page of `label`; it sees `input` (JSON text) as a
// parameter of that name. Returns what it returns, as JSON, or the text of what it threw.
Result<Json> run_js(GtkApp& on, const std::string& label, const std::string& body, const Json& input = nullptr,
                    std::chrono::milliseconds timeout = 15s);

}  // namespace rz::test
