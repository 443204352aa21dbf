// Global shortcuts on X11: passive key grabs on the root window of GDK's display. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "shell/shell.h"

namespace rz {

class X11Hotkeys {
 public:
  explicit X11Hotkeys(std::function<void(uint32_t shortcut_id, ShortcutState state)> deliver);
  ~X11Hotkeys();
  X11Hotkeys(const X11Hotkeys&) = delete;
  X11Hotkeys& operator=(const X11Hotkeys&) = delete;

  // Fails when the key has no key code or another application holds the combination.
  Status grab(const Shortcut& shortcut);
  Status ungrab(const Shortcut& shortcut);

  // Called by the GDK event filter with an XEvent; true when the event was one of ours.
  bool handle_xevent(void* xevent);
  // The X server time of the key event being delivered (0 outside a delivery).
  uint32_t event_time() const { return event_time_; }

 private:
  struct Grab {
    Shortcut shortcut;
    unsigned keycode = 0;
    unsigned mask = 0;
    std::vector<unsigned> variants;  // extra lock bits grabbed on top of `mask`
    bool down = false;
  };
  void release_variants(const Grab& grab, size_t count);
  void install_filter();

  std::function<void(uint32_t, ShortcutState)> deliver_;
  std::vector<Grab> grabs_;
  void* root_ = nullptr;  // GdkWindow* with our filter, once installed
  unsigned lock_bits_ = 0;
  uint32_t event_time_ = 0;
};

}  // namespace rz
