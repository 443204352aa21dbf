// The headless desktop's menu bar beyond the monitors: scripted by the tests.
#include "shell/headless/headless.h"

namespace rz {

// None, the default, is returned as none by on_screen_windows_impl and stays distinct from an
// empty list; the same holds for the two setters below.
void HeadlessApp::set_screen_windows(std::optional<std::vector<ScreenWindow>> windows) {
  std::lock_guard lock(mutex_);
  screen_windows_ = std::move(windows);
}

void HeadlessApp::set_front_menu_bar(std::optional<std::vector<MenuBarEntry>> entries) {
  std::lock_guard lock(mutex_);
  front_menu_bar_ = std::move(entries);
}

void HeadlessApp::set_accessibility_trusted(bool trusted) {
  std::lock_guard lock(mutex_);
  trusted_ = trusted;
}

void HeadlessApp::set_screen_panels(std::optional<std::vector<ScreenPanel>> panels) {
  std::lock_guard lock(mutex_);
  screen_panels_ = std::move(panels);
}

std::optional<std::vector<ScreenPanel>> HeadlessApp::screen_panels_impl() {
  std::lock_guard lock(mutex_);
  return screen_panels_;
}

int HeadlessApp::accessibility_prompts() const {
  std::lock_guard lock(mutex_);
  return prompts_;
}

std::optional<std::vector<ScreenWindow>> HeadlessApp::on_screen_windows_impl() {
  std::lock_guard lock(mutex_);
  return screen_windows_;
}

// Each prompting call is counted whether or not the program is trusted, and a prompt never grants
// trust: only set_accessibility_trusted changes the answer.
bool HeadlessApp::accessibility_trusted_impl(bool prompt) {
  std::lock_guard lock(mutex_);
  if (prompt) ++prompts_;
  return trusted_;
}

std::optional<std::vector<MenuBarEntry>> HeadlessApp::front_menu_bar_impl() {
  std::lock_guard lock(mutex_);
  return front_menu_bar_;
}

}  // namespace rz
