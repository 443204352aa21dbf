// The shell's contract against the headless desktop: two monitors side by side, the second at
// twice the scale, and a home of its own for the store.
#include "contract/shell_contract.h"

#include "core_fixture.h"
#include "shell_test_support.h"

namespace {

class HeadlessContract : public rz::testing::TempHome {
 protected:
  struct Desktop : rz::contract::ContractDesktop {
    std::unique_ptr<rz::HeadlessApp> headless;
    rz::App& app() override { return *headless; }
    void hold_shortcut_elsewhere(const rz::Shortcut&) override { headless->refuse_shortcuts(true); }
    void release_shortcut() override { headless->refuse_shortcuts(false); }
  };

  void SetUp() override {
    TempHome::SetUp();
    desktop_.headless = rz::testing::started_desktop(
        {rz::testing::main_monitor(), rz::testing::monitor("right", 1440, 0, 2880, 1800, 1440, 0, 2880, 1700, 2.0)});
  }
  rz::contract::ContractDesktop& desktop() { return desktop_; }

  Desktop desktop_;
};

RZ_SHELL_CONTRACT_TESTS(HeadlessContract)

}  // namespace
