/*
 * Registers global keyboard shortcuts on an X11 display by taking passive key grabs on the root
 * window, and turns the grabbed key events into press and release notices. grab resolves the
 * shortcut's keysym to a key code, translates its modifiers to X bits and grabs the combination
 * once for each lock-key state, recording it in grabs_; the first successful grab installs a GDK
 * filter on the root window. That filter hands every X event to handle_xevent, which matches it to
 * a grab, tracks whether the key is down so repeats are dropped, and calls the delivery callback
 * with the shortcut id. ungrab and the destructor release the grabs again.
 */
#include "shell/gtk/x11_hotkey.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <X11/keysym.h>
// Xlib's macro would hide our own Status type.
#undef Status

namespace rz {

namespace {

// The modifier bits an X key event can carry; button bits are ignored.
constexpr unsigned kModifierBits =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

// Translates the shell's modifier flags into X modifier bits, with Alt on Mod1 and Super on Mod4;
// any other flag contributes nothing.
unsigned x_mask(uint32_t modifiers) {
  unsigned mask = 0;
  if (modifiers & modifier::Shift) mask |= ShiftMask;
  if (modifiers & modifier::Control) mask |= ControlMask;
  if (modifiers & modifier::Alt) mask |= Mod1Mask;
  if (modifiers & modifier::Super) mask |= Mod4Mask;
  return mask;
}

// NumLock sits on whichever of Mod1..Mod5 the keyboard map gives it.
unsigned numlock_mask(Display* display) {
  // A keyboard without a NumLock key yields 0, which grab then folds away as a duplicate variant.
  KeyCode numlock = XKeysymToKeycode(display, XK_Num_Lock);
  if (numlock == 0) return 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (map == nullptr) return 0;
  unsigned mask = 0;
  // The map has eight rows, one per modifier bit in the order Shift, Lock, Control, Mod1..Mod5,
  // each holding max_keypermod key codes; the row holding NumLock gives the bit, e.g. row 4 gives
  // 1 << 4, which is Mod2Mask, and the outer loop stops at the first row found.
  for (int mod = 0; mod < 8 && mask == 0; ++mod) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      if (map->modifiermap[mod * map->max_keypermod + k] == numlock) {
        mask = 1u << mod;
        break;
      }
    }
  }
  // The map is freed on every path once it was obtained.
  XFreeModifiermap(map);
  return mask;
}

std::string keysym_text(uint32_t key) {
  // Prefers the keysym's X name for error text and falls back to hex, so key 0 prints as 0x0.
  const char* name = key != 0 ? XKeysymToString(key) : nullptr;
  return name ? std::string(name) : fmt::format("0x{:x}", key);
}

GdkDisplay* x11_display() {
  GdkDisplay* display = gdk_display_get_default();
  // Null under any non-X11 GDK backend, which makes every X call in this file skipped or refused.
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return display;
}

GdkFilterReturn key_filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  // Removing the event keeps GDK from also processing key events that matched a grab; all other
  // events pass on.
  return static_cast<X11Hotkeys*>(data)->handle_xevent(xevent) ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

}  // namespace

X11Hotkeys::X11Hotkeys(std::function<void(uint32_t, ShortcutState)> deliver) : deliver_(std::move(deliver)) {}

X11Hotkeys::~X11Hotkeys() {
  // Grabs are released only while an X11 display is still there; the filter is detached only if
  // install_filter ran.
  if (x11_display() != nullptr) {
    for (const Grab& grab : grabs_) release_variants(grab, grab.variants.size());
  }
  if (root_ != nullptr) gdk_window_remove_filter(static_cast<GdkWindow*>(root_), key_filter, this);
}

void X11Hotkeys::install_filter() {
  // One filter serves all grabs; root_ records that it is installed so later grabs do not add it
  // twice.
  if (root_ != nullptr) return;
  GdkWindow* root = gdk_get_default_root_window();
  gdk_window_add_filter(root, key_filter, this);
  root_ = root;
}

void X11Hotkeys::release_variants(const Grab& grab, size_t count) {
  GdkDisplay* display = x11_display();
  if (display == nullptr) return;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  ::Window root = gdk_x11_get_default_root_xwindow();
  // Errors from ungrabbing are synced and discarded rather than reported.
  gdk_x11_display_error_trap_push(display);
  // count lets a failed grab release only the variants it already grabbed; the size check keeps
  // count within range.
  for (size_t i = 0; i < count && i < grab.variants.size(); ++i) {
    XUngrabKey(xdisplay, static_cast<int>(grab.keycode), grab.mask | grab.variants[i], root);
  }
  XSync(xdisplay, False);
  gdk_x11_display_error_trap_pop_ignored(display);
}

Status X11Hotkeys::grab(const Shortcut& shortcut) {
  GdkDisplay* display = x11_display();
  if (display == nullptr) return fail("global shortcuts need an X11 display");
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  ::Window root = gdk_x11_get_default_root_xwindow();

  // Grabbing a shortcut that is already held succeeds without new grabs.
  for (const Grab& held : grabs_) {
    if (held.shortcut == shortcut) return ok();
  }
  KeyCode keycode = shortcut.key != 0 ? XKeysymToKeycode(xdisplay, shortcut.key) : 0;
  if (keycode == 0) return fail(fmt::format("the key {} is not on this keyboard", keysym_text(shortcut.key)));

  Grab grab;
  grab.shortcut = shortcut;
  grab.keycode = keycode;
  grab.mask = x_mask(shortcut.modifiers);
  // A different shortcut mapping to the same key code and modifier bits would share the X grab, so
  // it is refused.
  for (const Grab& held : grabs_) {
    if (held.keycode == grab.keycode && held.mask == grab.mask) {
      return fail("the key combination is already registered as another shortcut");
    }
  }
  // A grab only matches the exact modifier state, so CapsLock and NumLock need grabs of their own.
  unsigned numlock = numlock_mask(xdisplay);
  // With NumLock on Mod2 this gives the variants 0, Lock, Mod2 and Mod2|Lock; with no NumLock key
  // numlock is 0, the duplicates drop out and two variants remain.
  for (unsigned lock : {0u, unsigned{LockMask}, numlock, numlock | LockMask}) {
    if (std::find(grab.variants.begin(), grab.variants.end(), lock) == grab.variants.end()) {
      grab.variants.push_back(lock);
    }
  }

  // Each request is synced inside its own error trap so an error is attributed to this variant; on
  // failure the variants 0 to i-1 already grabbed are released before returning.
  for (size_t i = 0; i < grab.variants.size(); ++i) {
    gdk_x11_display_error_trap_push(display);
    XGrabKey(xdisplay, keycode, grab.mask | grab.variants[i], root, False, GrabModeAsync, GrabModeAsync);
    XSync(xdisplay, False);
    int error = gdk_x11_display_error_trap_pop(display);
    if (error != 0) {
      release_variants(grab, i);
      // BadAccess is what X reports when another client already holds a grab on the same
      // combination.
      if (error == BadAccess) return fail("the key combination is already grabbed by another application");
      return fail(fmt::format("could not grab the key combination (X error {})", error));
    }
  }
  // The filter is installed only after every variant succeeded, and stays installed after ungrab.
  install_filter();
  grabs_.push_back(std::move(grab));
  return ok();
}

Status X11Hotkeys::ungrab(const Shortcut& shortcut) {
  // Shortcuts are matched by full equality, as in grab; the server grabs are released before the
  // record is erased.
  auto it = std::find_if(grabs_.begin(), grabs_.end(), [&](const Grab& g) { return g.shortcut == shortcut; });
  if (it == grabs_.end()) return fail("the shortcut is not registered");
  release_variants(*it, it->variants.size());
  grabs_.erase(it);
  return ok();
}

bool X11Hotkeys::handle_xevent(void* xevent) {
  auto* event = static_cast<XEvent*>(xevent);
  if (event->type != KeyPress && event->type != KeyRelease) return false;
  const XKeyEvent& key = event->xkey;

  // ours tells the filter to swallow the event even when nothing is delivered, as for an
  // auto-repeat.
  bool ours = false;
  std::optional<std::pair<uint32_t, ShortcutState>> delivery;
  for (Grab& grab : grabs_) {
    if (grab.keycode != key.keycode) continue;
    if (event->type == KeyPress) {
      unsigned locks = 0;
      // The lock bits grabbed as variants are masked out of the event state before comparing: with
      // mask ControlMask and NumLock on Mod2, state Control|Mod2 becomes Control and matches,
      // while Control|Shift does not.
      for (unsigned v : grab.variants) locks |= v;
      if ((key.state & kModifierBits & ~locks) != grab.mask) continue;
      ours = true;
      // Held keys repeat as further presses (GDK asks for detectable auto-repeat).
      if (grab.down) break;
      grab.down = true;
      delivery.emplace(grab.shortcut.id, ShortcutState::Pressed);
      break;
    }
    // The release may come after the modifiers went up, so match it by the press it ends.
    if (!grab.down) continue;
    ours = true;
    // XEventsQueued with QueuedAfterReading does not wait, and the check ensures that XPeekEvent,
    // which blocks on an empty queue, has an event to return.
    if (XEventsQueued(key.display, QueuedAfterReading) > 0) {
      // Without detectable auto-repeat a repeat is a release and a press with the same time.
      XEvent next;
      XPeekEvent(key.display, &next);
      // A matching press with the same time marks this release as a repeat: the key stays down,
      // nothing is delivered, and the following press is swallowed by the down check.
      if (next.type == KeyPress && next.xkey.keycode == key.keycode && next.xkey.time == key.time) break;
    }
    grab.down = false;
    delivery.emplace(grab.shortcut.id, ShortcutState::Released);
    break;
  }
  // Delivery runs after the loop has ended, with event_time_ set so the handler can read the key's
  // server time through event_time(); exceptions are logged rather than allowed to leave the GDK
  // callback.
  if (delivery && deliver_) {
    event_time_ = static_cast<uint32_t>(key.time);
    try {
      deliver_(delivery->first, delivery->second);
    } catch (const std::exception& e) {
      log_stderr(fmt::format("[ruvelozibo] shortcut handler failed: {}", e.what()));
    } catch (...) {
      log_stderr("[ruvelozibo] shortcut handler failed");
    }
    event_time_ = 0;
  }
  return ours;
}

}  // namespace rz
