// The main window's page laid out by WebKit itself: with long texts, several cards and failures on
// show, at the smallest, the default and the maximised size, every control stays inside the window
// and its card and clear of its neighbours. Pictures go through WebKit's own decoder.
// RZ_LAYOUT_SHOTS=DIR also saves each case as DIR/CASE-SIZE-THEME.png for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/startup.h"
#include "gtk_test_support.h"

namespace rz::test {
namespace {

// Shared by the page scripts: waiting, pressing buttons by name, typing and picking files as the
// page's own handlers see them.
constexpr const char* kHelpers = R"JS(
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const until = async (what, test, ms = 8000) => {
  const end = Date.now() + ms;
  for (;;) {
    const value = test();
    if (value) return value;
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await sleep(50);
  }
};
const name_of = (b) => b.getAttribute("aria-label") ?? b.textContent.trim();
const buttons = (name) => [...document.querySelectorAll("button")].filter((b) => name_of(b) === name);
const press = async (name, index = 0) => (await until(name, () => buttons(name)[index])).click();
const type = (field, text) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, text);
  field.dispatchEvent(new Event("input", { bubbles: true }));
};
const pick = (input, file) => {
  const picked = new DataTransfer();
  picked.items.add(file);
  input.files = picked.files;
  input.dispatchEvent(new Event("change", { bubbles: true }));
};
const section = async (name, heading) => {
  await press(name);
  await until(heading, () => [...document.querySelectorAll("h1")].some((h) => h.textContent.trim() === heading));
};
const b64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
)JS";

// What a person would see as wrong: a control outside the window's width, outside its card (or
// group, or head row), a card outside the section's column, a pane that scrolls sideways, or two
// neighbours drawn over each other. A control's extent includes text that runs out of a box that
// does not clip it.
constexpr const char* kLayoutFaults = R"JS(
const faults = [];
const width = document.documentElement.clientWidth;
const say = (el) => {
  const text = (el.getAttribute("aria-label") || el.textContent || el.getAttribute("src") || "").trim();
  return `${el.tagName.toLowerCase()}.${[...el.classList].join(".")} "${text.slice(0, 24)}"`;
};
const drawn = (el) => {
  const box = el.getBoundingClientRect();
  let { left, top, right, bottom } = box;
  if (el.tagName !== "INPUT" && getComputedStyle(el).overflowX === "visible") {
    const range = document.createRange();
    range.selectNodeContents(el);
    for (const r of range.getClientRects()) {
      if (r.width === 0 || r.height === 0) continue;
      left = Math.min(left, r.left); right = Math.max(right, r.right);
      top = Math.min(top, r.top); bottom = Math.max(bottom, r.bottom);
    }
  }
  return { left, top, right, bottom };
};
const inside = (a, b, slack = 1) =>
  a.left >= b.left - slack && a.right <= b.right + slack && a.top >= b.top - slack && a.bottom <= b.bottom + slack;
const apart = (a, b, slack = 2) =>
  a.right - slack <= b.left || b.right - slack <= a.left || a.bottom - slack <= b.top || b.bottom - slack <= a.top;
const px = (r) => `${Math.round(r.left)}..${Math.round(r.right)} x ${Math.round(r.top)}..${Math.round(r.bottom)}`;

const pane = document.querySelector(".app-content");
if (pane.scrollWidth > pane.clientWidth + 1) faults.push(`the content pane scrolls sideways (${pane.scrollWidth} > ${pane.clientWidth})`);

const column = document.querySelector(".settings");
const padded = (el) => {
  const r = el.getBoundingClientRect(), s = getComputedStyle(el);
  return { left: r.left + parseFloat(s.paddingLeft), right: r.right - parseFloat(s.paddingRight), top: r.top, bottom: r.bottom };
};
const cards = [...document.querySelectorAll(".rem, .group")];
for (const card of cards) {
  const r = card.getBoundingClientRect();
  if (!inside(r, padded(column))) faults.push(`${say(card).slice(0, 40)} at ${px(r)} leaves the column ${px(padded(column))}`);
}
const rems = [...document.querySelectorAll(".rem")];
for (let i = 0; i < rems.length; i++)
  for (let j = i + 1; j < rems.length; j++)
    if (!apart(rems[i].getBoundingClientRect(), rems[j].getBoundingClientRect(), 0.5)) faults.push(`cards ${i} and ${j} overlap`);

const controls = [...document.querySelectorAll(
  "button, input:not([type=file]), audio, img, .switch, .row__label, .timer-row__time, .rem__warn, .rem__note," +
  " .error-text, .avatar__error, .timer-start__error, .emoji__preview, .rem__glyph-chip, .settings__sub, .path, .cat__empty")]
  .filter((el) => { const r = el.getBoundingClientRect(); return r.width > 0 && r.height > 0 && !el.closest(".visually-hidden, .app-sidebar"); });
const holder = (el) => el.parentElement.closest(".rem, .group, .cat__head, .settings");
for (const el of controls) {
  const r = drawn(el);
  if (r.left < -1 || r.right > width + 1) faults.push(`${say(el)} at ${px(r)} lies outside the window's width ${width}`);
  const box = holder(el);
  if (box && !inside(r, box.getBoundingClientRect())) faults.push(`${say(el)} at ${px(r)} runs out of its ${say(box).slice(0, 30)} ${px(box.getBoundingClientRect())}`);
}
for (let i = 0; i < controls.length; i++) {
  for (let j = i + 1; j < controls.length; j++) {
    const a = controls[i], b = controls[j];
    if (a.contains(b) || b.contains(a) || holder(a) !== holder(b)) continue;
    if (!apart(drawn(a), drawn(b))) faults.push(`${say(a)} at ${px(drawn(a))} overlaps ${say(b)} at ${px(drawn(b))}`);
  }
}
return faults;
)JS";

// One window size to check. A width of 0 selects the maximised case, and the height is then
// unused.
struct Size {
  const char* name;
  int width;  // 0: maximised
  int height;
};
// Order matters: check_every_size ends by resizing to front(), so the default size is where every
// check begins and ends.
const std::vector<Size> kSizes = {{"default", 880, 640}, {"smallest", 680, 480}, {"maximised", 0, 0}};

// Runs the program's own application and its main window. SetUp waits until the page has loaded,
// shows the window, waits until the X server has it mapped, and then opens the Reminders section.
class MainWindowPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pump_until([&] { return app().page_ready("app"); }, 20s));
    ASSERT_TRUE(shell_show_window(Window(app(), "app")));
    ASSERT_TRUE(pump_until([&] { return mapped(app(), "app"); }));
    // Each test starts on the Reminders section, where a fresh start shows its one reminder.
    auto shown = script(R"JS(
      await until("the page", () => buttons("Reminders")[0], 18000);
      await section("Reminders", "Reminders");
      await until("the reminders", () => document.querySelector(".rem"), 18000);
    )JS");
    // Stops the test when the page never reached Reminders, and prints the script's error.
    ASSERT_TRUE(shown) << shown.error();
  }

  static GtkApp& app() { return program_app(); }

  // Puts the shared helpers and the body inside one async function whose promise is returned. This
  // lets bodies use await and the helpers, and read the JSON text `input` with JSON.parse. The
  // timeout is 20 s, longer than the helpers' own waits.
  static Result<Json> script(const std::string& body, const Json& input = nullptr) {
    return run_js(app(), "app", std::string("return (async () => {") + kHelpers + body + "})();", input, 20s);
  }

  // Resizes the window and waits until the page has taken the new width.
  void resize(const Size& size) {
    GtkWindow* window = app().gtk_window("app");
    // Maximises for the zero-width case. Otherwise it unmaximises first, so that a maximised case
    // before it does not keep the window at full size, and then asks for the exact size.
    if (size.width == 0) {
      gtk_window_maximize(window);
    } else {
      gtk_window_unmaximize(window);
      ASSERT_TRUE(shell_set_window_size(Window(app(), "app"), size.width, size.height));
    }
    // The page's innerWidth shows when WebKit has taken the new size. Fixed sizes must match
    // exactly. The maximised case only has to be wider than 1200 px, because the screen's width is
    // not known here.
    const bool taken = pump_until(
        [&] {
          auto got = run_js(app(), "app", "return innerWidth;");
          if (!got || !got->is_number()) return false;
          const int inner = got->get<int>();
          return size.width == 0 ? inner > 1200 : inner == size.width;
        },
        10s);
    ASSERT_TRUE(taken) << "the page did not take the size " << size.name;
    pump_for(500ms);  // entrance animations and the relayout settle
  }

  // The pane scrolled to what the case is about (a CSS selector; empty: the top).
  void shoot(const std::string& name, const std::string& scroll_to) {
    // Screenshots are taken only when RZ_LAYOUT_SHOTS is set and not empty. Otherwise the call
    // does nothing.
    const char* dir = std::getenv("RZ_LAYOUT_SHOTS");
    if (!dir || !*dir) return;
    (void)run_js(app(), "app", R"JS(
      const target = JSON.parse(input) ? document.querySelector(JSON.parse(input)) : null;
      if (target) target.scrollIntoView({ block: "center" });
      else document.querySelector(".app-content").scrollTop = 0;
    )JS", scroll_to);
    // Switches the page's data-theme and waits 400 ms for the repaint before each capture, giving
    // one file per theme, NAME-light.png and NAME-dark.png.
    for (const char* theme : {"light", "dark"}) {
      (void)run_js(app(), "app", std::string("document.documentElement.dataset.theme = '") + theme + "';");
      pump_for(400ms);
      GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(app().gtk_window("app")));
      // Captures the whole GdkWindow at its current size. The pixbuf is released after it is
      // saved.
      GdkPixbuf* shot = gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window), gdk_window_get_height(window));
      ASSERT_TRUE(shot);
      const std::string path = std::string(dir) + "/" + name + "-" + theme + ".png";
      EXPECT_TRUE(gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr)) << path;
      g_object_unref(shot);
    }
  }

  // At every size: no layout fault in the page as it is now.
  void check_every_size(const std::string& what, const std::string& scroll_to = "") {
    // At each size the fault script must return an empty array. A non-empty array is printed with
    // the case and the size that produced it.
    for (const Size& size : kSizes) {
      resize(size);
      auto faults = run_js(app(), "app", kLayoutFaults);
      ASSERT_TRUE(faults) << what << ": " << faults.error();
      EXPECT_EQ(*faults, Json::array()) << what << " at the " << size.name << " size";
      std::string name = what;
      // Turns the description into a file name: "2 reminders, one expanded" becomes
      // "2-reminders--one-expanded".
      for (char& c : name)
        if (c == ' ' || c == ',') c = '-';
      shoot(name + "-" + size.name, scroll_to);
    }
    // Goes back to the default size, so the next script and the next test start from the same
    // layout.
    resize(kSizes.front());
  }
};

// The shared application keeps its state between scripts: the first Add makes two cards and the
// second makes three. Each count is checked expanded and then collapsed.
TEST_F(MainWindowPage, RemindersStayInsideTheColumnAndApart) {
  // A fresh start holds one reminder; each "Add" puts one more in its category, expanded.
  for (int count : {2, 3}) {
    // Waits for exactly `want` cards, so an Add that made no card or two cards times out.
    auto added = script(R"JS(
      const want = JSON.parse(input);
      await press("Add");
      await until("a card more", () => document.querySelectorAll(".rem").length === want);
      await until("the new card expanded", () => document.querySelector(".rem[data-expanded]"));
    )JS",
                        count);
    ASSERT_TRUE(added) << added.error();
    check_every_size(std::to_string(count) + " reminders, one expanded");
    auto collapsed = script(R"JS(
      await press("Show less");
      await until("the card collapsed", () => !document.querySelector(".rem[data-expanded]"));
    )JS");
    // "Show less" must leave no card expanded before the collapsed layout is checked.
    ASSERT_TRUE(collapsed) << collapsed.error();
    check_every_size(std::to_string(count) + " reminders, collapsed");
  }
}

TEST_F(MainWindowPage, LongTextsStayInsideTheirBoxes) {
  // 135 characters without a space, as a downloaded file is often named.
  const std::string long_name = std::string(131, 'x').replace(0, 24, "IMG_20240611_181512_ver_") + ".txt";
  // Expands a card, types text into its emoji field, and feeds a text file with the long name to
  // both the picture and the sound upload. The layout is checked only after both warnings are
  // shown.
  auto card = script(R"JS(
    await press("Show more");
    const card = await until("the expanded card", () => document.querySelector(".rem[data-expanded]"));
    type(card.querySelector(".emoji__field"), "no emoji yet");
    const name = JSON.parse(input);
    pick(card.querySelector("[data-upload=picture]"), new File(["not a picture"], name, { type: "text/plain" }));
    pick(card.querySelector("[data-upload=sound]"), new File(["not a sound"], name, { type: "text/plain" }));
    await until("both upload errors", () => card.querySelectorAll(".rem__warn").length === 2);
  )JS",
                     long_name);
  ASSERT_TRUE(card) << card.error();
  check_every_size("emoji field holding text, upload errors naming a long file", ".rem__warn");

  // Starts a timer with a 90-character label and no spaces through the 1m button. It then enters a
  // very large custom duration, so the start error shows next to the timer's row.
  auto timer = script(R"JS(
    await section("Timer", "Timer");
    const label = "SteepTheOolongForFourMinutesThenPourItOverIceAndTakeItOutToTheBalconyBeforeTheCallAtFour!!";
    type(await until("the label field", () => document.querySelector("[aria-label='What this timer is for']")), label);
    await press("1m");
    await until("the timer's row", () => document.querySelector(".timer-row__time"));
    type(document.querySelector("[aria-label='Custom duration']"), "9999999999999999");
    await press("Start");
    await until("the duration's error", () => document.querySelector(".timer-start__error"));
    return label.length;
  )JS");
  ASSERT_TRUE(timer) << timer.error();
  // The page counted 90 characters, so the label reached the page whole.
  EXPECT_EQ(*timer, 90);
  check_every_size("a 90-character timer label");

  // Opens Settings and feeds the mascot's picture input the same long-named text file. The check
  // waits for the picture error.
  auto settings = script(R"JS(
    await section("Settings", "Ruvelo Zibo Settings");
    const name = JSON.parse(input);
    const field = await until("the picture input", () => document.querySelector("input[type=file]"));
    pick(field, new File(["not a picture"], name, { type: "text/plain" }));
    await until("the picture error", () => document.querySelector(".avatar__error"));
  )JS",
                         long_name);
  ASSERT_TRUE(settings) << settings.error();
  check_every_size("mascot picture error naming a long file");
}

// Files that look like pictures by their type and first bytes, then hold garbage; and a real one.
constexpr const char* kPictures = R"JS(
const bytes = (...parts) => new Blob(parts.map((p) => typeof p === "string" ? new TextEncoder().encode(p) : new Uint8Array(p)));
const garbage = "this is not picture data ".repeat(20);
const broken = {
  gif: new File([bytes("GIF89a", [16, 0, 16, 0, 0, 0, 0], garbage)], "broken.gif", { type: "image/gif" }),
  png: new File([bytes([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], garbage)], "broken.png", { type: "image/png" }),
  jpeg: new File([bytes([0xff, 0xd8, 0xff, 0xe0], garbage)], "broken.jpg", { type: "image/jpeg" }),
};
const dot = "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";  // a 1 x 1 GIF
const good = new File([b64(dot)], "dot.gif", { type: "image/gif" });
const text = (el) => el ? el.textContent.trim() : null;
)JS";

// Each broken file has the type and first bytes of a picture but does not decode. It must be
// refused with a message that starts with its own name, and nothing may be stored. The good GIF
// must then be stored exactly as given.
TEST_F(MainWindowPage, PicturesThatDoNotDecodeAreRefusedByName) {
  // A reminder's picture.
  auto card = script(std::string(kPictures) + R"JS(
    await press("Show more");
    const card = await until("the expanded card", () => document.querySelector(".rem[data-expanded]"));
    const input = card.querySelector("[data-upload=picture]");
    const seen = {};
    for (const file of [broken.gif, broken.png, broken.jpeg]) {
      pick(input, file);
      await until("the refusal of " + file.name, () => text(card.querySelector(".rem__warn"))?.startsWith(file.name));
      seen[file.name] = { warning: text(card.querySelector(".rem__warn")), stored: Boolean(card.querySelector(".glyph-image__preview")) };
    }
    pick(input, good);
    const preview = await until("the good GIF", () => card.querySelector(".glyph-image__preview"));
    seen["dot.gif"] = { stored: preview.getAttribute("src") === "data:image/gif;base64," + dot, warning: text(card.querySelector(".rem__warn")) };
    return seen;
  )JS");
  // The script returns, per file name, the warning shown and whether a preview exists. text()
  // gives null when there is no warning, which is what the good GIF expects.
  ASSERT_TRUE(card) << card.error();
  // same_json is used because the page may hand the object's keys back in any order, and the dump
  // prints what the page actually returned.
  EXPECT_PRED2(same_json, *card, (Json{
    {"broken.gif", {{"warning", "broken.gif is not a PNG, JPEG, GIF or WebP."}, {"stored", false}}},
    {"broken.png", {{"warning", "broken.png is not a PNG, JPEG, GIF or WebP."}, {"stored", false}}},
    {"broken.jpg", {{"warning", "broken.jpg is not a PNG, JPEG, GIF or WebP."}, {"stored", false}}},
    {"dot.gif", {{"warning", nullptr}, {"stored", true}}},
  })) << card->dump();

  // The mascot's picture.
  auto settings = script(std::string(kPictures) + R"JS(
    await section("Settings", "Ruvelo Zibo Settings");
    const input = await until("the picture input", () => document.querySelector("input[type=file]"));
    const sprite = document.querySelector(".avatar__preview").getAttribute("src");
    const seen = {};
    for (const file of [broken.gif, broken.png, broken.jpeg]) {
      pick(input, file);
      await until("the refusal of " + file.name, () => text(document.querySelector(".avatar__error"))?.startsWith(file.name));
      seen[file.name] = { error: text(document.querySelector(".avatar__error")), kept: document.querySelector(".avatar__preview").getAttribute("src") === sprite };
    }
    pick(input, good);
    await until("the good GIF", () => document.querySelector(".avatar__preview").getAttribute("src").startsWith("data:"));
    seen["dot.gif"] = { stored: document.querySelector(".avatar__preview").getAttribute("src") === "data:image/gif;base64," + dot, error: text(document.querySelector(".avatar__error")) };
    return seen;
  )JS");
  // For the mascot, "kept" compares the preview's src with the sprite read before any pick. Each
  // refusal must keep it, and the good GIF must replace it with its data URL.
  ASSERT_TRUE(settings) << settings.error();
  // The good GIF's entry has "stored" instead of "kept" and expects no error text.
  EXPECT_PRED2(same_json, *settings, (Json{
    {"broken.gif", {{"error", "broken.gif is not a PNG, JPEG, GIF or WebP."}, {"kept", true}}},
    {"broken.png", {{"error", "broken.png is not a PNG, JPEG, GIF or WebP."}, {"kept", true}}},
    {"broken.jpg", {{"error", "broken.jpg is not a PNG, JPEG, GIF or WebP."}, {"kept", true}}},
    {"dot.gif", {{"error", nullptr}, {"stored", true}}},
  })) << settings->dump();
}


}  // namespace
}  // namespace rz::test
