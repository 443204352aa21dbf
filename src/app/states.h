// The managed states: the only data that outlives one command, event or pass of a background thread.
// Each owns its locks and atomic flags; no lock is shared between states.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "shell/sync.h"

namespace rz {

// Whether the mascot window has been placed at least once. The flag is shared with the watchdog.
struct ZiboPlaced {
  std::shared_ptr<std::atomic<bool>> placed = std::make_shared<std::atomic<bool>>(false);
};

struct ZiboColor {
  std::unique_ptr<Guarded<std::string>> color = std::make_unique<Guarded<std::string>>("yellow");
};

struct RegisteredHotkeys {
  std::unique_ptr<Guarded<std::vector<Shortcut>>> hotkeys = std::make_unique<Guarded<std::vector<Shortcut>>>();
};

struct BadgeSize {
  double width = 74;
  double height = 24;
};

struct Badge {
  std::unique_ptr<Guarded<BadgeSize>> size = std::make_unique<Guarded<BadgeSize>>();
  std::unique_ptr<std::atomic<bool>> wanted = std::make_unique<std::atomic<bool>>(false);
  std::unique_ptr<std::atomic<bool>> sized = std::make_unique<std::atomic<bool>>(false);
  std::unique_ptr<std::atomic<bool>> below = std::make_unique<std::atomic<bool>>(false);
};

struct EmotePayload {
  double ms = 0;
  std::optional<std::string> glyph;
  std::optional<std::string> image;
  std::optional<double> size;
};

struct Emote {
  std::unique_ptr<Guarded<EmotePayload>> pending = std::make_unique<Guarded<EmotePayload>>();
  std::unique_ptr<std::atomic<bool>> active = std::make_unique<std::atomic<bool>>(false);
  std::unique_ptr<std::atomic<bool>> ready = std::make_unique<std::atomic<bool>>(false);
};

struct StripRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const StripRect&) const = default;
};

struct RoamBounds {
  double left = 0, right = 0;
  bool operator==(const RoamBounds&) const = default;
};

struct Roam {
  std::unique_ptr<Guarded<std::optional<double>>> menus_edge = std::make_unique<Guarded<std::optional<double>>>();
  std::unique_ptr<Guarded<std::optional<StripRect>>> strip_rect =
      std::make_unique<Guarded<std::optional<StripRect>>>();
  std::unique_ptr<Guarded<std::optional<RoamBounds>>> last_bounds =
      std::make_unique<Guarded<std::optional<RoamBounds>>>();
  std::unique_ptr<std::atomic<bool>> roaming = std::make_unique<std::atomic<bool>>(false);
  std::unique_ptr<std::atomic<bool>> page_ready = std::make_unique<std::atomic<bool>>(false);
  std::unique_ptr<std::atomic<bool>> return_to_desktop = std::make_unique<std::atomic<bool>>(false);
  std::unique_ptr<std::atomic<bool>> watching = std::make_unique<std::atomic<bool>>(false);
};

struct Wakes {
  std::unique_ptr<Guarded<std::map<std::string, uint64_t>>> generations =
      std::make_unique<Guarded<std::map<std::string, uint64_t>>>();
};

struct Updates {
  std::unique_ptr<std::atomic<bool>> checking = std::make_unique<std::atomic<bool>>(false);
  std::unique_ptr<std::atomic<bool>> installed = std::make_unique<std::atomic<bool>>(false);
};

// Registered by the setup hook once the status item exists; read-only afterwards.
struct TrayChecks {
  MenuItem desktop;
  MenuItem menu_bar;
};

}  // namespace rz
