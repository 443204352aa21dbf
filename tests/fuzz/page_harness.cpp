// The page-message harness. Input forms:
//
// Text ("#!page" on the first line), one message a line:
//   <label> <message text>      a page of window <label> posts <message text>; "~" is the empty label
//   bytes <label> <command>     the page calls <command> with a bytes payload
//   fresh                       a fresh desktop from here on
//   # ...                       a comment
//
// Bytes: a decoder reads labels, names (from the command table, the grant and the refused
// operations), argument keys (each command's own from the table, plus others) and values (valid,
// mistyped, huge, deeply nested), and sometimes breaks the JSON text on purpose.
#include "fuzz/page_harness.h"

#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "app/startup.h"
#include "commands/dispatcher.h"
#include "hotkey/hotkey.h"
#include "shell/headless/headless.h"
#include "shell/store/store.h"
#include "fuzz/operations.h"
#include "tray/tray.h"
#include "updater/update_state.h"
#include "wake/wake_state.h"
#include "windows/badge_state.h"
#include "windows/emote_state.h"
#include "windows/roam_state.h"
#include "windows/tray_picture.h"
#include "windows/zibo_state.h"

namespace fs = std::filesystem;

namespace rz::fuzz {
namespace {

// Caps how many messages one bytes input is decoded into. Decoding stops at 256 messages even if
// bytes remain, or earlier once the input runs out.
constexpr std::size_t kMaxMessagesPerInput = 256;

// Rejections that refuse a request before anything runs: such a request changes nothing.
bool is_refusal(const std::string& error) {
  // The " is not available" test uses find, so an error ending " is not available yet" also counts
  // as a refusal here. post therefore adds such names to the reached set separately.
  return error.starts_with("malformed page message") || error.ends_with(" not allowed") ||
         (error.starts_with("Command ") && error.ends_with(" not found")) || error.starts_with("invalid args") ||
         error.find(" is not available") != std::string::npos || error == "invalid event name" ||
         error.starts_with("invalid store file name");
}

std::size_t thread_count() {
  std::ifstream stat("/proc/self/stat");
  // Reads the whole stat line in one piece. Fields are split on whitespace after the command name.
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Field 20 (num_threads) counts from after the command name's closing parenthesis.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  // The first field read is field 3, the state. Each pass reads one more, so after the loop
  // `field` holds field 20, or the last field present if the line is shorter.
  for (int i = 3; i <= 20 && fields >> field; ++i) {}
  // strtoul yields 0 when nothing was read.
  return std::strtoul(field.c_str(), nullptr, 10);
}

// A private home for the store files and the launch-at-login entry, emptied for every desktop.
const fs::path& fuzz_home() {
  // Never destroyed, so the clean-up at exit can still name it.
  static const fs::path* home = [] {
    // Uses /dev/shm when that directory exists, otherwise the system temp directory.
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "rz-fuzz-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of `pattern` in place. That is why the path is built from
    // `pattern` only after the call.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    auto* path = new fs::path(pattern);
    // The handler reads the static `home`, which is assigned before main returns, so it can remove
    // the whole tree at exit. Errors are ignored through the error_code.
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(*home, ec);
    });
    return path;
  }();
  return *home;
}

// Empties the home's contents but keeps the directory itself. Environment variables set afterwards
// by path stay valid across desktops.
void use_fuzz_home() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fuzz_home(), ec)) fs::remove_all(entry.path(), ec);
  // HOME and the two XDG variables all point into the private home, so store files and the
  // launch-at-login entry land there and show up in the snapshot's file listing.
  setenv("HOME", fuzz_home().c_str(), 1);
  setenv("XDG_DATA_HOME", (fuzz_home() / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (fuzz_home() / "config").c_str(), 1);
}

// Formats a shortcut as modifiers:key:id, so hot-keys and registered shortcuts compare as plain
// text in snapshots.
std::string shortcut_text(const Shortcut& s) { return fmt::format("{}:{}:{}", s.modifiers, s.key, s.id); }

// Everything a refused request must leave as it was.
std::string snapshot(HeadlessApp& app) {
  // The result is only compared as text before and after a refused request. Any field added here
  // becomes part of what a refusal must leave unchanged.
  std::string out;
  for (const std::string& label : app.window_labels()) {
    auto w = app.window(label);
    if (!w) continue;
    out += fmt::format("window {} {} {} {} {} {} {} {} {} {} {} {} {} {}\n", label, w->attrs.page, w->attrs.title, w->x,
                       w->y, w->width, w->height, w->scale_factor, w->visible, w->focused, w->minimized,
                       w->ignore_cursor_events, w->level, w->drags);
  }
  // Events whose name starts with "wake:" are left out, so they never count as a change.
  for (const HeadlessEvent& e : app.events())
    if (!e.name.starts_with("wake:")) out += fmt::format("event {} {} {}\n", e.target.value_or("*"), e.name, e.payload.dump());
  for (const HeadlessNotification& n : app.notifications()) out += fmt::format("notification {} {}\n", n.title, n.body);
  for (const Shortcut& s : app.registered_shortcuts()) out += "shortcut " + shortcut_text(s) + "\n";
  if (auto tray = app.tray(std::string(kTrayId))) {
    out += fmt::format("tray {} {} {} {}\n", tray->tooltip, tray->icon.width, tray->icon.height,
                       std::hash<std::string_view>{}(std::string_view(
                           reinterpret_cast<const char*>(tray->icon.rgba.data()), tray->icon.rgba.size())));
    for (const MenuItem& item : tray->items) out += fmt::format("item {} {} {}\n", item->id, item->enabled, item->checked.load());
  }
  // -1 stands for no activation policy set.
  out += fmt::format("policy {} quit {}\n", app.activation_policy() ? int(*app.activation_policy()) : -1, app.quit_requested());

  // Each state appears only if registered on this desktop. try_get returns null otherwise, and
  // that section is skipped.
  StateRegistry& states = app.states();
  if (auto* s = states.try_get<ZiboPlaced>()) out += fmt::format("placed {}\n", s->placed->load());
  if (auto* s = states.try_get<ZiboColor>()) out += fmt::format("color {}\n", *s->color.lock_ignoring_poison());
  if (auto* s = states.try_get<Badge>()) {
    auto size = s->size.lock_ignoring_poison();
    out += fmt::format("badge {} {} {} {} {}\n", size->width, size->height, s->wanted.load(), s->sized.load(), s->below.load());
  }
  if (auto* s = states.try_get<Emote>()) {
    auto p = s->pending.lock_ignoring_poison();
    out += fmt::format("emote {} {} {} {} {} {}\n", p->ms, p->glyph.value_or("-"), p->image.value_or("-"),
                       p->size.value_or(-1), s->active.load(), s->ready.load());
  }
  if (auto* s = states.try_get<Roam>()) {
    auto edge = s->menus_edge.lock_ignoring_poison();
    auto rect = s->strip_rect.lock_ignoring_poison();
    auto bounds = s->last_bounds.lock_ignoring_poison();
    out += fmt::format("roam {} {} {} {} {} {} {} {}\n", edge->value_or(-1), rect->has_value() ? (*rect)->x : -1,
                       rect->has_value() ? (*rect)->width : -1, bounds->has_value() ? (*bounds)->left : -1,
                       s->roaming.load(), s->page_ready.load(), s->return_to_desktop.load(), s->watching.load());
  }
  if (auto* s = states.try_get<Wakes>())
    for (const auto& [kind, generation] : *s->generations.lock_ignoring_poison()) out += fmt::format("wake {} {}\n", kind, generation);
  if (auto* s = states.try_get<Updates>()) out += fmt::format("updates {} {}\n", s->checking.load(), s->installed.load());
  if (auto* s = states.try_get<RegisteredHotkeys>())
    for (const Shortcut& h : *s->hotkeys.lock_ignoring_poison()) out += "hotkey " + shortcut_text(h) + "\n";

  // Three store files are read through the store's "entries" call. A file the store cannot answer
  // for is simply absent.
  for (const char* file : {"prefs.json", "timers.json", "x.json"})
    if (auto entries = app.store().call("entries", Json{{"path", file}})) out += fmt::format("store {} {}\n", file, entries->dump());
  std::error_code ec;
  // Lists every path under the fuzz home with its size. Directories and other non-regular entries
  // show 0.
  for (const auto& entry : fs::recursive_directory_iterator(fuzz_home(), ec))
    out += fmt::format("file {} {}\n", entry.path().string(), entry.is_regular_file() ? entry.file_size() : 0);
  return out;
}

// --- reading the decoder's input --------------------------------------------------------------

class Bytes {
 public:
  // A cursor over the decoder input. Reads past the end never fail, so any byte string decodes to
  // something.
  explicit Bytes(std::string_view data) : data_(data) {}
  bool empty() const { return pos_ >= data_.size(); }
  // Past the end this yields 0. A truncated input decodes as if padded with zero bytes, and every
  // pick then lands on the pool's first entry.
  uint8_t u8() { return empty() ? 0 : static_cast<uint8_t>(data_[pos_++]); }
  // Combines two u8 reads into 16 bits, so picks from long pools can reach past index 255.
  uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
  // Clamps n to what remains. With 5 bytes left, take(10) returns those 5 and empties the reader.
  std::string_view take(std::size_t n) {
    n = std::min(n, data_.size() - std::min(pos_, data_.size()));
    auto part = data_.substr(std::min(pos_, data_.size()), n);
    pos_ += n;
    return part;
  }
  template <class T, std::size_t N>
  const T& pick(const T (&pool)[N]) { return pool[u8() % N]; }
  template <class T>
  const T& pick(const std::vector<T>& pool) { return pool[u16() % pool.size()]; }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

// Window labels mixed with the empty label, a different case, a trailing space and "*", for
// checking how the router matches labels.
constexpr std::string_view kLabels[] = {"zibo", "app", "badge", "emote", "roam", "ghost", "", "ZIBO", "zibo ", "*"};

constexpr std::string_view kStrings[] = {
    "", "timer", "reminders", "settings", "yellow", "orange", "pink", "blue", "mint", "purple", "timers",
    "Alt+N", "Ctrl+Shift+K", "Super+Space", "Alt+", "+", "zibo", "app", "badge", "emote", "roam", "ghost",
    "prefs.json", "timers.json", "x.json", "../prefs.json", "/etc/passwd", "a/b.json", ".json", "prefs:changed",
    "wake:timers", "zibo:visibility", "bad name", "\xf0\x9f\x92\xa7", "data:image/png;base64,iVBORw0KGgo=",
    "rz://localhost/zibo.png", "%2e%2e/", "\u00e9", " Alt+N ", "NaN", "1e999", "null", "\x01#"};

// Numbers at edges: negative zero, the largest and smallest doubles, values either side of
// 4294967295, and ones too big for 64-bit integers.
constexpr double kNumbers[] = {0,     1,       -1,      0.5,      126,     126.5,     1440,    -0.0,
                               1e9,   -1e9,    1e308,   -1e308,   5e-324,  4294967295, 4294967296, 1.8e19,
                               -9.2e18, 1e15,  1.7e12,  80,       24,      100000,    3000,    -32768};

// Argument keys of the commands, plus the empty key and "__proto__" and "constructor".
constexpr std::string_view kKeys[] = {"label", "x", "y", "width", "height", "size", "visible", "event", "target",
                                      "payload", "path", "key", "value", "title", "body", "paths", "section",
                                      "kind", "atMs", "ms", "glyph", "image", "timer", "color", "cmd", "args",
                                      "", "__proto__", "constructor"};

// Argument keys offered to plugin operations when no table command was picked.
constexpr std::string_view kPluginKeys[] = {"label", "x", "y", "width", "height", "event", "target", "payload",
                                            "path", "key", "value", "title", "body", "paths"};

// Large or deep parts are spliced into the JSON text after it is written: a placeholder string
// stands for each, so the harness never builds (or recurses through) a deep value itself.
struct Message {
  Json value;
  std::vector<std::string> splices;

  // Keeps the raw text and returns a string holding "\x01#" and the splice's index. text() later
  // finds that string and replaces it.
  Json splice(std::string text) {
    splices.push_back(std::move(text));
    return Json("\x01#" + std::to_string(splices.size() - 1));
  }
  std::string text() const {
    std::string out = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    for (std::size_t i = 0; i < splices.size(); ++i) {
      // The search pattern includes both quotes, so placeholder 1 cannot match the start of
      // placeholder 10.
      const std::string placeholder = "\"\\u0001#" + std::to_string(i) + "\"";
      // Only the first occurrence is replaced. Each splice index appears once, so that is enough.
      if (auto at = out.find(placeholder); at != std::string::npos) out.replace(at, placeholder.size(), splices[i]);
    }
    return out;
  }
};

Json any_value(Bytes& in, Message& m, int depth);

Json big_value(Bytes& in, Message& m) {
  // Mostly hundreds, once in a while hundreds of thousands (deeper than any stack allows).
  const uint8_t scale = in.u8();
  // With scale 0, n = u16*4+1, up to 262141. Otherwise n = u8*(1+scale%8)+1, at most 2041. For
  // example, scale 3 and a next byte of 100 give 100*4+1 = 401.
  const std::size_t n = scale == 0 ? std::size_t(in.u16()) * 4 + 1 : std::size_t(in.u8()) * (1 + scale % 8) + 1;
  switch (in.u8() % 6) {
    // n opening and n closing brackets: a well-formed array nested n deep.
    case 0: return m.splice(std::string(n, '[') + std::string(n, ']'));
    case 1: {
      std::string text;
      for (std::size_t i = 0; i < n; ++i) text += "{\"a\":";
      return m.splice(text + "1" + std::string(n, '}'));
    }
    // Only n/2 of the n brackets close. For n = 401, 201 stay open.
    case 2: return m.splice(std::string(n, '[') + std::string(n / 2, ']'));  // never closed
    // The one case built as a real Json value: a flat string of n*4 characters, which needs no
    // splicing because it has no depth.
    case 3: return Json(std::string(n * 4, 'x'));
    case 4: {
      std::string text = "[";
      for (std::size_t i = 0; i < n; ++i) text += i ? ",1" : "1";
      return m.splice(text + "]");
    }
    // A string with escaped surrogates, an escaped NUL and a newline ahead of n plain characters.
    default: return m.splice("\"\\ud83d\\ude00\\u0000\\n" + std::string(n, 'y') + "\"");
  }
}

Json string_value(Bytes& in) {
  // One time in eight, up to 31 raw input bytes become the string.
  if (in.u8() % 8 == 0) return Json(std::string(in.take(in.u8() % 32)));  // invalid UTF-8 is replaced when written
  return Json(std::string(in.pick(kStrings)));
}

// Twelve equally likely kinds; strings take two of the twelve slots.
Json any_value(Bytes& in, Message& m, int depth) {
  switch (in.u8() % 12) {
    case 0: return nullptr;
    case 1: return in.u8() % 2 == 0;
    case 2: return in.pick(kNumbers);
    // Sign-extends the 16 bits, giving integers from -32768 to 32767.
    case 3: return static_cast<int64_t>(static_cast<int16_t>(in.u16()));
    // Unsigned values within 255 of the 64-bit maximum.
    case 4: return std::numeric_limits<uint64_t>::max() - in.u8();
    case 5:
    case 6: return string_value(in);
    case 7: return big_value(in, m);
    case 8: {
      Json list = Json::array();
      // At depth 4 or more the loop does not run, so deep lists come out empty. Nesting built here
      // stays within four levels.
      for (int n = in.u8() % 4; n > 0 && depth < 4; --n) list.push_back(any_value(in, m, depth + 1));
      return list;
    }
    default: {
      Json object = Json::object();
      // Repeated keys overwrite each other, so an object may end up with fewer members than n.
      for (int n = in.u8() % 4; n > 0 && depth < 4; --n) object[std::string(in.pick(kKeys))] = any_value(in, m, depth + 1);
      return object;
    }
  }
}

// A value the reader of `kind` accepts, most of the time.
Json value_for(std::string_view kind, Bytes& in, Message& m) {
  // A kind ending in '?' is optional. For those, one time in four the value is null.
  const bool optional = kind.ends_with('?');
  if (optional && in.u8() % 4 == 0) return nullptr;
  // One time in eight the kind is ignored and any value is sent.
  if (in.u8() % 8 == 0) return any_value(in, m, 0);
  if (kind.starts_with("string")) return string_value(in);
  if (kind.starts_with("number")) return in.pick(kNumbers);
  if (kind.starts_with("count")) {
    // Counts at 32-bit boundaries and -1 next to ordinary sizes.
    constexpr int64_t kCounts[] = {0, 1, 24, 126, 200, 4294967295, 4294967296, -1};
    return in.pick(kCounts);
  }
  if (kind == "bool") return in.u8() % 2 == 0;
  // Kinds not matched above get an arbitrary value.
  return any_value(in, m, 0);
}

// What the harness knows of the program from its own tables.
struct Catalogue {
  // The same table the dispatcher uses, so name checks compare against what the program declares.
  std::vector<const Command*> commands = command_list();
  std::set<std::string, std::less<>> command_names;
  std::vector<std::string> granted;
  std::vector<std::string> refused;
  std::vector<std::string> all_plugin_ops;

  Catalogue() {
    for (const Command* c : commands) command_names.emplace(c->name);
    // Plugin operations the generated config grants.
    granted = generated_config().grant.allowed;
    for (std::string_view op : kRefusedOperations) refused.emplace_back(op);
    // Granted operations followed by refused ones, as the pool for mutated plugin names.
    all_plugin_ops = granted;
    all_plugin_ops.insert(all_plugin_ops.end(), refused.begin(), refused.end());
  }
  bool grants(std::string_view op) const { return std::ranges::find(granted, op) != granted.end(); }
};

// Built once, on first use, and shared by every decode and check.
const Catalogue& catalogue() {
  static const Catalogue c;
  return c;
}

// Each case derives a near-miss of a real name. The raw-bytes case (5) consumes up to 23 bytes in
// place of the name.
std::string mutate_name(std::string name, Bytes& in) {
  switch (in.u8() % 8) {
    case 0: for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch))); return name;
    case 1: return name + " ";
    case 2: return "plugin:" + name;
    case 3: return name.substr(0, name.size() / 2);
    case 4: return name + "|" + name;
    case 5: return std::string(in.take(in.u8() % 24));
    case 6: return "plugin:" + std::string(in.pick(kLabels)) + "|";
    default: return name + '\0';
  }
}

// For a message, `text` is the page's JSON text. For a bytes payload, `text` is the payload and
// `name` the command.
struct Decoded {
  std::string label;
  std::string text;
  bool bytes_payload = false;
  std::string name;  // bytes payload: the command
};

// Byte order consumed: label, mode, name choice, then either a payload or the argument shape,
// argument values and a final break of the text.
Decoded decode_one(Bytes& in) {
  const Catalogue& cat = catalogue();
  Decoded d;
  d.label = std::string(in.pick(kLabels));
  const uint8_t mode = in.u8();
  // One mode in sixteen: up to 2047 raw input bytes are posted as the message text.
  if (mode % 16 == 0) {  // the input's own bytes as the message
    d.text = std::string(in.take(in.u16() % 2048));
    return d;
  }
  const Command* command = nullptr;
  std::string name;
  // Out of 20: 0–10 a table command, 11–14 a granted plugin operation, 15–16 a refused one, 17 a
  // mutated command name, 18–19 a mutated plugin name.
  const uint8_t which = in.u8() % 20;
  if (which < 11 && !cat.commands.empty()) {
    command = in.pick(cat.commands);
    name = std::string(command->name);
  } else if (which < 15) {
    name = "plugin:" + in.pick(cat.granted);
  } else if (which < 17) {
    name = "plugin:" + in.pick(cat.refused);
  } else {
    name = mutate_name(which == 17 && !cat.commands.empty() ? std::string(in.pick(cat.commands)->name)
                                                             : "plugin:" + in.pick(cat.all_plugin_ops),
                       in);
  }
  // Mode 1 with a table command sends a bytes payload of up to 255 input bytes to the dispatcher.
  if (command && mode % 16 == 1) {
    d.bytes_payload = true;
    d.name = name;
    d.text = std::string(in.take(in.u8()));
    return d;
  }

  Message m;
  m.value = Json::object();
  m.value["cmd"] = name;
  // Shape 0 leaves out args, 1 sends null, 2 sends any value (possibly not an object). The rest
  // send an args object, and shape 3 also adds a top-level "extra" key.
  const uint8_t shape = in.u8() % 16;
  if (shape == 0) {
    // no args key at all
  } else if (shape == 1) {
    m.value["args"] = nullptr;
  } else if (shape == 2) {
    m.value["args"] = any_value(in, m, 0);
  } else {
    Json args = Json::object();
    if (command) {
      // Each declared key is kept seven times in eight, so required keys are sometimes missing.
      for (const ArgKey& key : command->args)
        if (in.u8() % 8 != 0) args[std::string(key.key)] = value_for(key.kind, in, m);
    } else {
      for (int n = in.u8() % 5; n > 0; --n) args[std::string(in.pick(kPluginKeys))] = any_value(in, m, 0);
    }
    // A second byte is read only when the first lands in 0–1 of 8. It then adds 0–3 keys from
    // kKeys, which may overwrite declared ones.
    for (int n = in.u8() % 8 < 2 ? in.u8() % 4 : 0; n > 0; --n) args[std::string(in.pick(kKeys))] = any_value(in, m, 0);
    m.value["args"] = std::move(args);
  }
  if (shape == 3) m.value["extra"] = any_value(in, m, 0);
  d.text = m.text();
  // Four cases in 32 break the finished text; the rest leave it as written.
  switch (in.u8() % 32) {
    // Truncates to u16 mod (size+1). For a 50-byte text and u16 120, 120 % 51 = 18 bytes remain.
    case 0: d.text.resize(in.u16() % (d.text.size() + 1)); break;
    case 1: if (!d.text.empty()) d.text[in.u16() % d.text.size()] = static_cast<char>(in.u8()); break;
    case 2: d.text += std::string(in.take(in.u8() % 8)); break;
    // Prefixes three fixed bytes and two spaces ahead of the JSON text.
    case 3: d.text = "\xef\xbb\xbf  " + d.text; break;
    default: break;
  }
  return d;
}

// --- the text form ------------------------------------------------------------------------------

std::vector<Decoded> parse_text(std::string_view input, std::vector<std::size_t>& fresh_before) {
  // Parses the text form, one entry per line after the first.
  std::vector<Decoded> out;
  std::size_t start = 0;
  bool first = true;
  // The <= lets a last line without a newline be read. After a trailing newline it yields one
  // empty line, which is skipped.
  while (start <= input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    std::string_view line = input.substr(start, end - start);
    start = end + 1;
    // The first line is skipped whatever it holds; run has already matched "#!page".
    if (first) {  // "#!page"
      first = false;
      continue;
    }
    if (line.empty() || line.starts_with('#')) continue;
    // Records the index the next message will get. Repeated "fresh" lines record the same index
    // and rebuild once, and a trailing "fresh" names an index no message has.
    if (line == "fresh") {
      fresh_before.push_back(out.size());
      continue;
    }
    Decoded d;
    // Everything up to the first space is the label, the rest the message text.
    const auto space = line.find(' ');
    std::string_view head = line.substr(0, space);
    std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    // "bytes zibo show" gives label zibo and command show with an empty payload, since this form
    // sets no payload bytes.
    if (head == "bytes") {
      const auto second = rest.find(' ');
      d.bytes_payload = true;
      d.label = std::string(rest.substr(0, second));
      d.name = second == std::string_view::npos ? std::string() : std::string(rest.substr(second + 1));
    } else {
      d.label = std::string(head);
      d.text = std::string(rest);
    }
    // Applies to both forms, so "bytes ~ show" also posts with the empty label.
    if (d.label == "~") d.label.clear();
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace

// --- the harness ----------------------------------------------------------------------------------

struct PageHarness::Impl {
  HarnessOptions options;
  std::unique_ptr<HeadlessApp> app;
  // Threads a desktop started may still touch it, so such desktops are kept here rather than
  // destroyed.
  std::vector<std::unique_ptr<HeadlessApp>> parked;  // desktops that threads may still reach
  std::size_t threads_at_start = 0;
  bool threads_started = false;
  // Once a name is here, it is skipped while the process holds more than max_threads threads.
  std::set<std::string> spawners;  // commands seen to start a thread
  // One shared count per request the dispatcher took, checked for exactly one reply when the
  // desktop retires. The replies include ones delivered after post returned.
  std::vector<std::shared_ptr<int>> reply_counts;
  uint64_t messages = 0;
  // Keys are the generalised rejection texts from count_outcome.
  std::map<std::string, uint64_t> outcomes;
  std::set<std::string> reached;  // names whose request got past the refusals
  std::vector<std::string> findings;

  // Checks late reply counts, then closes the desktop. Order matters: the counts are read before
  // the desktop can go away.
  void retire() {
    if (!app) return;
    for (const auto& count : reply_counts)
      if (*count != 1) findings.push_back(fmt::format("a request was answered {} times by the time its desktop closed", *count));
    reply_counts.clear();
    // A menu-bar watch ends once the mode is off; the parked desktop stays valid until it has.
    app->states().get<Roam>().roaming.store(false);
    // Only desktops that started threads are parked. The others are destroyed by the reset below.
    if (threads_started) parked.push_back(std::move(app));
    app.reset();
  }

  // Retires the old desktop before emptying the home, so its files are gone before the new desktop
  // starts.
  void fresh_desktop() {
    retire();
    use_fuzz_home();
    AppBuilder builder = assemble_builder();
    // The status item, but not the background threads: they would outlive the desktop.
    builder.setup = [](App& a) { return build_tray(a); };
    app = HeadlessApp::create(std::move(builder));
    // Two displays: "main", 1440x900 at scale 1, and "side", 2560x1440 at x 1440 and scale 2.
    app->set_monitors({DisplayInfo{"main", {0, 0}, {1440, 900}, {0, 25}, {1440, 875}, 1.0},
                       DisplayInfo{"side", {1440, 0}, {2560, 1440}, {1440, 0}, {2560, 1400}, 2.0}},
                      0);
    // The centre of the main display, half of 1440 by 900.
    app->set_cursor(720, 450);
    if (Status started = app->start(on_run_event); !started) throw std::runtime_error("desktop did not start: " + started.error());
    // Startup's events are dropped, so snapshots list only events caused by messages.
    app->clear_events();
    threads_at_start = thread_count();
    threads_started = false;
  }

  // Message texts are cut to 300 characters in findings.
  void report(const Decoded& d, const std::string& what) {
    findings.push_back(fmt::format("{} (label '{}', {}{})", what, d.label, d.bytes_payload ? "bytes payload for " : "message ",
                                   d.bytes_payload ? d.name : d.text.substr(0, 300)));
  }

  // Groups answers into a small set of keys, so names and numbers inside errors do not create one
  // key each.
  void count_outcome(const Result<Json>& result) {
    if (result) {
      ++outcomes["resolved"];
      return;
    }
    const std::string& error = result.error();
    std::string key;
    if (error.starts_with("Command ")) key = error.ends_with(" not found") ? "Command {} not found" : "Command {} failed";
    else if (error.ends_with(" not allowed")) key = "{} not allowed";
    else if (error.ends_with(" is not available")) key = "{} is not available";
    else if (error.ends_with(" is not available yet")) key = "{} is not available yet";
    else key = error.substr(0, std::min<std::size_t>(40, error.find_first_of("`'{:0123456789")));
    ++outcomes["rejected: " + key];
  }

  // What the router must answer, from the message alone: a refusal text, or "not that refusal".
  void check_routing(const Decoded& d, const Json* cmd, const Result<Json>& result) {
    const Catalogue& cat = catalogue();
    // A missing, non-string or empty cmd must draw the malformed-message refusal and nothing else.
    if (!cmd || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
      if (result || !result.error().starts_with("malformed page message"))
        report(d, "a message without a command was not refused as malformed");
      return;
    }
    const std::string& name = cmd->get_ref<const std::string&>();
    const std::string error = result ? std::string() : result.error();
    if (name.starts_with("plugin:")) {
      // substr(7) drops the seven characters of "plugin:" to get the operation name.
      const bool allowed = cat.grants(std::string_view(name).substr(7));
      // Only the grant's own refusal text is checked. A granted operation may still fail for other
      // reasons.
      if (allowed && error == name + " not allowed") report(d, "a granted operation was refused by the grant");
      if (!allowed && error != name + " not allowed") report(d, "an operation outside the grant was not refused with its name");
    } else {
      const bool known = cat.command_names.contains(name);
      // Likewise, a known command may fail in other ways, but never as not found.
      if (known && error == "Command " + name + " not found") report(d, "a command of the table was not found");
      if (!known && error != "Command " + name + " not found") report(d, "an unknown command was not refused with its name");
    }
  }

  // Posts one message and checks it. It returns early, without counting the message, when a known
  // thread starter would push the thread count past the limit.
  void post(const Decoded& d) {
    // A message too deep for the router is one the harness does not parse either: it must be refused.
    Json parsed;
    // The harness parses only texts the router could take. A failed parse leaves a discarded value
    // that is not an object, so cmd stays null.
    if (!d.bytes_payload && !json_nesting_exceeds(d.text)) parsed = Json::parse(d.text, nullptr, false);
    const Json* cmd = parsed.is_object() && parsed.contains("cmd") ? &parsed["cmd"] : nullptr;
    const std::string name = d.bytes_payload ? d.name : cmd && cmd->is_string() ? cmd->get<std::string>() : std::string();
    if (spawners.contains(name) && thread_count() > options.max_threads) return;

    const std::string before = snapshot(*app);
    // Taken before the request so a new thread can be detected afterwards.
    const std::size_t threads_before = thread_count();
    const std::uint64_t spawned_before = threads_spawned();
    auto count = std::make_shared<int>(0);
    // Holds "no reply" until a reply arrives. A request never answered still yields an error for
    // the counters.
    auto last = std::make_shared<Result<Json>>(fail("no reply"));
    // Captures shared pointers, so a reply delivered by a thread after this call still has valid
    // storage.
    Reply reply([count, last](Result<Json> r) {
      ++*count;
      *last = std::move(r);
    });
    ++messages;
    bool handled = true;
    try {
      if (d.bytes_payload) {
        CommandRequest request{*app, d.name, Json::binary(std::vector<uint8_t>(d.text.begin(), d.text.end())), true,
                               d.label, reply};
        // Returns false for a name the dispatcher does not know, and then no reply is expected.
        handled = app->dispatch_command(request);
      } else {
        shell_handle_page_message(*app, d.label, d.text, reply);
      }
      // Runs queued work so that replies due now are delivered before the checks below.
      app->pump();
    } catch (const std::exception& e) {
      report(d, fmt::format("an exception escaped: {}", e.what()));
      // After an exception the request's reply count is not tracked.
      return;
    }
    if (handled) reply_counts.push_back(count);  // a name the dispatcher does not know is the shell's to answer
    // The live count alone can miss a spawn while another thread ends; the spawn counter cannot.
    if (threads_spawned() != spawned_before || thread_count() > threads_before) {
      threads_started = true;
      spawners.insert(name);
    }

    if (d.bytes_payload) {
      const bool known = catalogue().command_names.contains(d.name);
      // Handled must match membership in the command table exactly.
      if (handled != known) report(d, fmt::format("the dispatcher answered {} for a bytes payload", handled));
      if (*count != (handled ? 1 : 0)) report(d, fmt::format("answered {} times", *count));
      if (!handled) return;
    } else {
      // Every page message must have been answered exactly once by the time pump returns. Later
      // checks assume the single reply is in `last`.
      if (*count != 1) {
        report(d, fmt::format("answered {} times", *count));
        return;
      }
      check_routing(d, cmd, *last);
    }
    count_outcome(*last);
    // A name counts as reached when it resolved, failed in some way other than a refusal, or was
    // only "not available yet".
    if (*last || !is_refusal(last->error()) || last->error().ends_with(" is not available yet")) reached.insert(name);
    // Only refusals are checked against the snapshot; other failures may change state.
    if (!*last && is_refusal(last->error())) {
      const std::string after = snapshot(*app);
      if (after != before) report(d, fmt::format("refused ({}) but changed the state:\n--- before\n{}--- after\n{}", last->error(), before, after));
    }
    // Clears events so the next message's snapshot starts without this one's.
    app->clear_events();
  }
};

PageHarness::PageHarness(HarnessOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
}

PageHarness::~PageHarness() {
  // Retire first, so reply counts are checked before the parked desktops are released.
  impl_->retire();
  // Desktops that threads may still reach stay until the process ends.
  for (auto& parked : impl_->parked) (void)parked.release();
}

std::vector<std::string> PageHarness::run(std::string_view input) {
  Impl& h = *impl_;
  // Findings are per input; messages, outcomes and reached accumulate over all runs.
  h.findings.clear();
  h.fresh_desktop();
  if (input.starts_with("#!page")) {
    std::vector<std::size_t> fresh_before;
    const auto messages = parse_text(input, fresh_before);
    for (std::size_t i = 0; i < messages.size(); ++i) {
      // Rebuilds the desktop before a message whose index a "fresh" line recorded.
      if (std::ranges::find(fresh_before, i) != fresh_before.end()) h.fresh_desktop();
      h.post(messages[i]);
    }
  } else {
    Bytes in(input);
    // Stops after 256 messages or when the bytes run out. The last message may be decoded partly
    // from zero padding.
    for (std::size_t n = 0; n < kMaxMessagesPerInput && !in.empty(); ++n) h.post(decode_one(in));
  }
  // Retires the final desktop so its reply counts enter this input's findings.
  h.retire();
  return h.findings;
}

uint64_t PageHarness::messages() const { return impl_->messages; }

std::set<std::string> PageHarness::reached() const { return impl_->reached; }

// Entries come out sorted by key, the order of the map.
std::vector<std::pair<std::string, uint64_t>> PageHarness::outcome_counts() const {
  return {impl_->outcomes.begin(), impl_->outcomes.end()};
}

std::vector<std::string> seeded_inputs(uint64_t seed, std::size_t count, std::size_t bytes) {
  // The same seed yields the same inputs on every run.
  std::mt19937_64 random(seed);
  std::vector<std::string> inputs(count, std::string(bytes, '\0'));
  for (std::string& input : inputs)
    for (char& ch : input) ch = static_cast<char>(random());
  return inputs;
}

}  // namespace rz::fuzz
