// Global shortcuts: the accelerator parser and the table of registered handlers.
#include <array>
#include <cctype>
#include <string>

#include <fmt/format.h>

#include "shell/shortcuts.h"

#include "shell/backend.h"

namespace rz {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps tolower defined for bytes above 127, which are negative as
  // plain char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view text) {
  // Only the six ASCII whitespace characters are trimmed, whatever the locale.
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<uint32_t> modifier_of(const std::string& name) {
  // Names arrive already lower-cased, so "Alt" and "ALT" both reach here as "alt".
  if (name == "alt" || name == "option") return modifier::Alt;
  // On Linux "CmdOrCtrl" means Control: Super is the desktop's own key there.
  if (name == "ctrl" || name == "control" || name == "cmdorctrl" || name == "commandorcontrol") return modifier::Control;
  if (name == "shift") return modifier::Shift;
  if (name == "super" || name == "cmd" || name == "command") return modifier::Super;
  return std::nullopt;
}

struct NamedKey {
  std::string_view name;  // lower case
  uint32_t keysym;
};

// Several spellings share one keysym, for example "enter" and "return" both give 0xff0d, and
// punctuation may be named or written as the character itself.
constexpr std::array kNamedKeys = {
    NamedKey{"space", 0x0020},      NamedKey{"enter", 0xff0d},        NamedKey{"return", 0xff0d},
    NamedKey{"tab", 0xff09},        NamedKey{"escape", 0xff1b},       NamedKey{"esc", 0xff1b},
    NamedKey{"backspace", 0xff08},  NamedKey{"delete", 0xffff},       NamedKey{"insert", 0xff63},
    NamedKey{"home", 0xff50},       NamedKey{"end", 0xff57},          NamedKey{"pageup", 0xff55},
    NamedKey{"pagedown", 0xff56},   NamedKey{"left", 0xff51},         NamedKey{"up", 0xff52},
    NamedKey{"right", 0xff53},      NamedKey{"down", 0xff54},         NamedKey{"arrowleft", 0xff51},
    NamedKey{"arrowup", 0xff52},    NamedKey{"arrowright", 0xff53},   NamedKey{"arrowdown", 0xff54},
    NamedKey{"minus", 0x002d},      NamedKey{"-", 0x002d},            NamedKey{"equal", 0x003d},
    NamedKey{"=", 0x003d},          NamedKey{"comma", 0x002c},        NamedKey{",", 0x002c},
    NamedKey{"period", 0x002e},     NamedKey{".", 0x002e},            NamedKey{"slash", 0x002f},
    NamedKey{"/", 0x002f},          NamedKey{"semicolon", 0x003b},    NamedKey{";", 0x003b},
    NamedKey{"quote", 0x0027},      NamedKey{"'", 0x0027},            NamedKey{"bracketleft", 0x005b},
    NamedKey{"[", 0x005b},          NamedKey{"bracketright", 0x005d}, NamedKey{"]", 0x005d},
    NamedKey{"backslash", 0x005c},  NamedKey{"\\", 0x005c},           NamedKey{"backquote", 0x0060},
    NamedKey{"`", 0x0060},
};

std::optional<uint32_t> key_of(const std::string& name) {
  // Letters and digits, bare or in the "KeyN" / "Digit1" spelling of browser key codes.
  std::string_view bare = name;
  // Only exact lengths are stripped: "keya" becomes "a", while "keyab" stays whole and fails the
  // single-character test.
  if (bare.size() == 4 && bare.starts_with("key")) bare.remove_prefix(3);
  if (bare.size() == 6 && bare.starts_with("digit")) bare.remove_prefix(5);
  if (bare.size() == 1) {
    const char c = bare[0];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return static_cast<uint32_t>(c);
  }
  // A lone "f" never gets here: the single-letter branch above has already returned it as a
  // letter.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    int n = 0;
    for (size_t i = 1; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9') return std::nullopt;
      n = n * 10 + (name[i] - '0');
    }
    // Example: "f5" gives n = 5 and 0xffbe + 4 = 0xffc2; "f0", "f25" and "f05" (leading zero) are
    // refused.
    if (n >= 1 && n <= 24 && name[1] != '0') return 0xffbe + static_cast<uint32_t>(n - 1);
    return std::nullopt;
  }
  for (const NamedKey& key : kNamedKeys)
    if (key.name == name) return key.keysym;
  return std::nullopt;
}

// Keysyms of the keys above fit in 28 bits, so the four modifier bits go on top.
uint32_t shortcut_id(uint32_t modifiers, uint32_t key) { return (modifiers << 28) | (key & 0x0fffffffu); }

}  // namespace

Result<Shortcut> shortcut_parse(std::string_view text) {
  // A blank string is caught before splitting, where it would only become one empty part with a
  // vaguer message.
  if (trim(text).empty()) return fail("empty shortcut");
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t plus = text.find('+', start);
    // Every "+" splits, so "Ctrl+Shift+A" gives three trimmed parts; a doubled or trailing "+"
    // leaves an empty part, refused below, so "+" itself can never be the key.
    parts.push_back(trim(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  for (std::string_view part : parts)
    if (part.empty()) return fail("empty part between '+' signs");

  Shortcut shortcut;
  // Every part but the last must be a modifier; the last must be the key.
  const std::string last = lower(parts.back());
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string name = lower(parts[i]);
    if (auto mod = modifier_of(name)) {
      shortcut.modifiers |= *mod;
      continue;
    }
    // A key in a modifier position gets a specific message: "two keys" when the last part is also
    // a key, otherwise a wrong order as in "A+Ctrl".
    if (key_of(name)) {
      if (key_of(last)) return fail(fmt::format("two keys '{}' and '{}': only one key may follow the modifiers", parts[i], parts.back()));
      return fail(fmt::format("the key '{}' must come after the modifiers", parts[i]));
    }
    return fail(fmt::format("unknown modifier '{}'", parts[i]));
  }
  // A lone modifier such as "Ctrl", or a chain ending in one, is refused here.
  if (modifier_of(last)) return fail("no key after the modifiers");
  const auto key = key_of(last);
  if (!key) return fail(fmt::format("unknown key '{}'", parts.back()));
  shortcut.key = *key;
  // A repeated modifier just sets the same bit again, so "Ctrl+Control+A" equals "Ctrl+A"; the id
  // puts modifiers in bits 28-31, e.g. Ctrl+A is (2 << 28) | 0x61 = 0x20000061.
  shortcut.id = shortcut_id(shortcut.modifiers, shortcut.key);
  return shortcut;
}

Status shortcut_register(App& app, const Shortcut& shortcut, ShortcutHandler handler) {
  {
    std::lock_guard lock(app.shortcut_mutex_);
    // Only the id is compared, so two spellings with the same modifiers and key collide here.
    if (app.shortcuts_.contains(shortcut.id)) return fail("this shortcut is already registered");
    // Inserting before the backend call makes a concurrent register of the same id fail at the
    // check above.
    app.shortcuts_.emplace(shortcut.id, std::make_pair(shortcut, std::move(handler)));
  }
  // The backend registers on the main thread and may wait for it: never under the table's lock.
  if (Status registered = on_main(app, [&] { return app_hooks(app).shortcut_register_impl(shortcut); }); !registered) {
    // When the backend refuses, the entry is taken out again so the table matches what the backend
    // holds.
    std::lock_guard lock(app.shortcut_mutex_);
    app.shortcuts_.erase(shortcut.id);
    return registered;
  }
  return ok();
}

Status shortcut_unregister(App& app, const Shortcut& shortcut) {
  {
    std::lock_guard lock(app.shortcut_mutex_);
    // The entry is removed before the backend call, so a backend failure is returned while the
    // handler stays removed.
    if (app.shortcuts_.erase(shortcut.id) == 0) return fail("this shortcut is not registered");
  }
  return on_main(app, [&] { return app_hooks(app).shortcut_unregister_impl(shortcut); });
}

}  // namespace rz
