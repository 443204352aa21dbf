// The status item as a status-item host sees it over D-Bus, and desktop notifications.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gtk_test_support.h"
#include "shell/gtk/gtk_notify.h"
#include "shell/gtk/gtk_tray.h"

namespace rz {
namespace {

using namespace std::chrono_literals;
using test::pump_until;

// Calls our own exported objects. The call must be asynchronous: the objects answer on this
// thread's main context, which a synchronous call would block.
Result<GVariant*> bus_call(const std::string& path, const char* interface, const char* method, GVariant* params,
                           const char* reply_type) {
  // Each call takes its own reference to the session bus and drops it after the wait; without a
  // bus the call fails with "no session bus".
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return fail("no session bus");
  // Filled in by the completion callback through the user-data pointer; done is what the pump loop
  // below watches.
  struct Outcome {
    bool done = false;
    GVariant* value = nullptr;
    std::string error;
  } outcome;
  // The destination is this connection's own unique name, so the call reaches objects exported on
  // this same connection; passing reply_type makes GDBus turn a reply of any other signature into
  // an error, and the timeout is 3000 ms.
  g_dbus_connection_call(
      bus, g_dbus_connection_get_unique_name(bus), path.c_str(), interface, method, params,
      G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // On success value holds the reply and error stays null; on failure value is null, and the
        // message is copied out before the GError is freed.
        auto* out = static_cast<Outcome*>(data);
        GError* error = nullptr;
        out->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (error) out->error = error->message;
        g_clear_error(&error);
        out->done = true;
      },
      &outcome);
  // Spins the main context for up to 5 s, so the exported objects can serve the call and the
  // callback can run; the result of the wait is not used, since done is checked right after.
  pump_until([&] { return outcome.done; }, 5s);
  g_object_unref(bus);
  // Three outcomes: no callback at all gives "no answer", a failed call gives GDBus's message, and
  // success returns the reply, which the caller owns and must unref.
  if (!outcome.done) return fail("no answer");
  if (outcome.value == nullptr) return fail(outcome.error);
  return outcome.value;
}

// One child row of the exported menu as the tests see it; operator== leaves out dbus_id, because
// the exporter assigns the ids, so expected rows can carry 0 there.
struct Row {
  int32_t dbus_id = 0;
  std::string label;
  std::string type;
  std::string toggle_type;
  std::optional<int32_t> toggle_state;
  bool enabled = true;
  bool has_shortcut = false;
  bool operator==(const Row& o) const {
    return label == o.label && type == o.type && toggle_type == o.toggle_type && toggle_state == o.toggle_state &&
           enabled == o.enabled && has_shortcut == o.has_shortcut;
  }
};

// googletest uses this overload to print Rows in failure messages; an absent toggle state prints
// "-", and the flags appear only when they differ from the defaults, e.g. "{Zibo on
// Desktop||checkmark|1}".
void PrintTo(const Row& r, std::ostream* os) {
  *os << "{" << r.label << "|" << r.type << "|" << r.toggle_type << "|"
      << (r.toggle_state ? std::to_string(*r.toggle_state) : "-") << (r.enabled ? "" : "|disabled")
      << (r.has_shortcut ? "|shortcut" : "") << "}";
}

std::string menu_path(const std::string& id) { return "/org/ayatana/NotificationItem/" + id + "/Menu"; }
std::string item_path(const std::string& id) { return "/org/ayatana/NotificationItem/" + id; }

// Asks for the layout from the root (parent 0), at unlimited depth (-1), with all properties (an
// empty list), and turns only the root's direct children into Rows; grandchildren are read and
// then dropped.
Result<std::vector<Row>> layout(const std::string& id) {
  auto reply = bus_call(menu_path(id), "com.canonical.dbusmenu", "GetLayout",
                        g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), "(u(ia{sv}av))");
  if (!reply) return std::unexpected(reply.error());
  std::vector<Row> rows;
  GVariant* children = nullptr;
  guint32 revision = 0;
  int32_t root_id = 0;
  GVariant* root_props = nullptr;
  // The "@" formats hand back the root's properties and child array as new references, which are
  // released at the end; revision and root_id are not used.
  g_variant_get(*reply, "(u(i@a{sv}@av))", &revision, &root_id, &root_props, &children);
  GVariantIter iter;
  g_variant_iter_init(&iter, children);
  // Each child comes boxed in a variant (the av), so it is unwrapped before its (id, properties,
  // children) tuple is read; both references are released at the end of the loop.
  while (GVariant* boxed = g_variant_iter_next_value(&iter)) {
    GVariant* child = g_variant_get_variant(boxed);
    Row row;
    GVariant* props = nullptr;
    GVariant* grandchildren = nullptr;
    g_variant_get(child, "(i@a{sv}@av)", &row.dbus_id, &props, &grandchildren);
    GVariantDict dict;
    g_variant_dict_init(&dict, props);
    // "&s" borrows the string from the dictionary, so it is copied into the Row before
    // g_variant_dict_clear runs.
    const char* text = nullptr;
    if (g_variant_dict_lookup(&dict, "label", "&s", &text)) row.label = text;
    if (g_variant_dict_lookup(&dict, "type", "&s", &text)) row.type = text;
    if (g_variant_dict_lookup(&dict, "toggle-type", "&s", &text)) row.toggle_type = text;
    int32_t state = 0;
    // Stays nullopt when the property is absent, which is what plain rows expect; check rows carry
    // 1 or 0.
    if (g_variant_dict_lookup(&dict, "toggle-state", "i", &state)) row.toggle_state = state;
    gboolean enabled = TRUE;
    if (g_variant_dict_lookup(&dict, "enabled", "b", &enabled)) row.enabled = enabled;
    // Only the presence of a shortcut is recorded, not its keys.
    row.has_shortcut = g_variant_dict_contains(&dict, "shortcut");
    g_variant_dict_clear(&dict);
    rows.push_back(row);
    g_variant_unref(props);
    g_variant_unref(grandchildren);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(root_props);
  g_variant_unref(children);
  g_variant_unref(*reply);
  return rows;
}

// Reads one item property through the standard Properties.Get call; strings and object paths come
// back as they are, and anything else as g_variant_print text without type annotations, so every
// property compares as a plain string.
Result<std::string> item_property(const std::string& id, const char* name) {
  auto reply = bus_call(item_path(id), "org.freedesktop.DBus.Properties", "Get",
                        g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), "(v)");
  if (!reply) return std::unexpected(reply.error());
  GVariant* value = nullptr;
  g_variant_get(*reply, "(v)", &value);
  std::string text;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
    text = g_variant_get_string(value, nullptr);
  } else {
    gchar* printed = g_variant_print(value, FALSE);
    text = printed;
    g_free(printed);
  }
  g_variant_unref(value);
  g_variant_unref(*reply);
  return text;
}

// Sends a "clicked" event for the row with that id, with int32 0 as data and timestamp 0; success
// means only that the call was answered, so callers wait for the handler's effect separately.
Status click(const std::string& id, int32_t dbus_id) {
  auto reply = bus_call(menu_path(id), "com.canonical.dbusmenu", "Event",
                        g_variant_new("(isvu)", dbus_id, "clicked", g_variant_new_int32(0), 0u), "()");
  if (!reply) return std::unexpected(reply.error());
  g_variant_unref(*reply);
  return ok();
}

// Returns a shared MenuItemState, so a test can later pass the very same object to set_checked.
MenuItem entry(std::string id, std::string text, MenuItemKind kind, bool checked = false) {
  auto item = std::make_shared<MenuItemState>();
  item->id = std::move(id);
  item->text = std::move(text);
  item->kind = kind;
  item->checked = checked;
  return item;
}

// A 3x2 RGBA image whose bytes depend on seed, so two seeds give pictures that differ; with seed
// 10 the first pixel is (10,0,200,0) and the sixth is (15,200,200,250), and alpha runs 0 to 250 in
// steps of 50, which fits in a byte.
Image picture(uint8_t seed) {
  Image image{3, 2, {}};
  for (int i = 0; i < 6; ++i) {
    image.rgba.insert(image.rgba.end(), {uint8_t(seed + i), uint8_t(40 * i), 200, uint8_t(i == 0 ? 0 : 50 * i)});
  }
  return image;
}

// Decodes a PNG back into an Image for comparison with picture(); a file that fails to load gives
// a default Image, which then compares unequal.
Image read_png(const std::filesystem::path& file) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  Image image;
  if (pixbuf == nullptr) return image;
  image.width = gdk_pixbuf_get_width(pixbuf);
  image.height = gdk_pixbuf_get_height(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  // Rows are copied width*4 bytes at a time because the rowstride may pad each row; the factor of
  // 4 assumes the pixbuf has an alpha channel.
  for (uint32_t y = 0; y < image.height; ++y) {
    image.rgba.insert(image.rgba.end(), pixels + y * stride, pixels + y * stride + image.width * 4);
  }
  g_object_unref(pixbuf);
  return image;
}

class GtkTrayTest : public ::testing::Test {
 protected:
  // Builds the program's status item menu; each test uses its own indicator id.
  void make(const std::string& id) {
    // The order of items_ is relied on: the tests index 0 as a plain entry, 2 and 3 as the two
    // check entries, and 7 as the quit entry.
    id_ = id;
    items_ = {entry("reminders", "Reminders", MenuItemKind::Plain),
              entry("timer", "Timer", MenuItemKind::Plain),
              entry("zibo_desktop", "Zibo on Desktop", MenuItemKind::Check, true),
              entry("zibo_menubar", "Zibo in Menu Bar", MenuItemKind::Check, false),
              entry("settings", "Settings", MenuItemKind::Plain),
              entry("updates", "Check for Updates…", MenuItemKind::Plain),
              entry("", "", MenuItemKind::Separator),
              entry("", "Quit Ruvelo Zibo", MenuItemKind::Quit)};
    TrayBuilder builder;
    builder.id = id;
    builder.icon = picture(10);
    builder.tooltip = "Ruvelo Zibo";
    builder.menu = Menu{items_};
    // The item handler records every chosen id before it calls on_item_, so a test can also react
    // from inside the handler; the quit handler only counts.
    auto tray = GtkTray::create(
        builder, [this](const std::string& item) {
          chosen_.push_back(item);
          if (on_item_) on_item_(item);
        },
        [this] { ++quits_; });
    ASSERT_TRUE(tray) << tray.error();
    tray_ = std::move(*tray);
    // The menu reaches the bus only after the main loop runs, so this waits until the bus shows as
    // many rows as items_ holds, which is eight.
    ASSERT_TRUE(pump_until([&] {
      auto rows = layout(id_);
      return rows && rows->size() == items_.size();
    })) << "the menu never appeared on the bus";
  }

  // A failed call is recorded as a test failure and gives an empty vector, so callers that check
  // the size fail instead of indexing past the end.
  std::vector<Row> rows() {
    auto rows = layout(id_);
    EXPECT_TRUE(rows) << rows.error();
    return rows.value_or(std::vector<Row>{});
  }

  // Waits until the exported check marks read (desktop, menu bar).
  bool marks_become(int32_t desktop, int32_t menu_bar) {
    // Polls for up to 2 s; rows 2 and 3 are the desktop and menu-bar check entries, where 1 means
    // checked and 0 unchecked.
    return pump_until([&] {
      auto r = rows();
      return r.size() == 8 && r[2].toggle_state == desktop && r[3].toggle_state == menu_bar;
    }, 2000ms);
  }

  std::string id_;
  std::vector<MenuItem> items_;
  std::unique_ptr<GtkTray> tray_;
  std::vector<std::string> chosen_;
  std::function<void(const std::string&)> on_item_;
  int quits_ = 0;
};

TEST_F(GtkTrayTest, MenuRowsOverDBus) {
  make("main");
  // Plain rows export no type, no toggle type and no toggle state; the separator is the only row
  // with a type, and the quit entry exports like a plain row.
  auto plain = [](std::string label) { return Row{0, std::move(label), "", "", std::nullopt}; };
  auto check = [](std::string label, int32_t state) { return Row{0, std::move(label), "", "checkmark", state}; };
  std::vector<Row> expected = {plain("Reminders"),
                               plain("Timer"),
                               check("Zibo on Desktop", 1),
                               check("Zibo in Menu Bar", 0),
                               plain("Settings"),
                               plain("Check for Updates…"),
                               Row{0, "", "separator", "", std::nullopt},
                               plain("Quit Ruvelo Zibo")};
  EXPECT_EQ(rows(), expected);
}

TEST_F(GtkTrayTest, ItemPropertiesOverDBus) {
  make("props");
  struct Prop {
    const char* name;
    std::string value;
  };
  // Id echoes the indicator id, Menu is menu_path of that id, and XAyatanaLabel is expected as an
  // empty string.
  for (const Prop& p : {Prop{"Id", "props"}, Prop{"Category", "ApplicationStatus"}, Prop{"Status", "Active"},
                        Prop{"Title", "Ruvelo Zibo"}, Prop{"IconAccessibleDesc", "Ruvelo Zibo"},
                        Prop{"XAyatanaLabel", ""}, Prop{"Menu", "/org/ayatana/NotificationItem/props/Menu"}}) {
    SCOPED_TRACE(p.name);
    auto value = item_property(id_, p.name);
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(*value, p.value);
  }
}

TEST_F(GtkTrayTest, ChoosingEntriesCallsTheHandlersAndLeavesMarksToTheProgram) {
  make("clicks");
  std::vector<Row> before = rows();
  ASSERT_EQ(before.size(), 8u);
  const char* ids[] = {"reminders", "timer", "zibo_desktop", "zibo_menubar", "settings", "updates"};
  // The six program entries are clicked one at a time; chosen_ is cleared before each click, so
  // each check sees exactly the one id.
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(ids[i]);
    chosen_.clear();
    ASSERT_TRUE(click(id_, before[i].dbus_id));
    ASSERT_TRUE(pump_until([&] { return !chosen_.empty(); }));
    EXPECT_EQ(chosen_, std::vector<std::string>{ids[i]});
  }
  // A click flipped neither mark by itself.
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(quits_, 0);

  chosen_.clear();
  // Row 7 is the quit entry: it must reach the quit callback exactly once and never the item
  // handler.
  ASSERT_TRUE(click(id_, before[7].dbus_id));
  ASSERT_TRUE(pump_until([&] { return quits_ > 0; }));
  EXPECT_EQ(quits_, 1);
  EXPECT_TRUE(chosen_.empty()) << "the quit entry is not the program's own";
}

TEST_F(GtkTrayTest, MarksFollowSetCheckedAlsoFromInsideTheHandler) {
  make("marks");
  // set_checked answers at once, but the exported marks change only once the main loop has run,
  // hence the wait in marks_become.
  ASSERT_TRUE(tray_->set_checked(*items_[2], false));
  ASSERT_TRUE(tray_->set_checked(*items_[3], true));
  EXPECT_TRUE(marks_become(0, 1));
  EXPECT_TRUE(chosen_.empty()) << "setting a mark is not a choice";

  // The program's handler decides: choosing "Zibo on Desktop" moves the mark over.
  on_item_ = [this](const std::string& id) {
    if (id == "zibo_desktop") {
      ASSERT_TRUE(tray_->set_checked(*items_[2], true));
      ASSERT_TRUE(tray_->set_checked(*items_[3], false));
    }
  };
  auto r = rows();
  ASSERT_EQ(r.size(), 8u);
  ASSERT_TRUE(click(id_, r[2].dbus_id));
  EXPECT_TRUE(marks_become(1, 0));
  EXPECT_EQ(chosen_, std::vector<std::string>{"zibo_desktop"});

  // The same mark twice is no change and no choice.
  ASSERT_TRUE(tray_->set_checked(*items_[2], true));
  EXPECT_TRUE(marks_become(1, 0));
  EXPECT_EQ(chosen_.size(), 1u);
}

// Both errors name the item id: a Plain item has no mark, and a Check item made outside make() is
// not found even though its kind fits.
TEST_F(GtkTrayTest, SetCheckedRejectsEntriesWithoutAMark) {
  make("badmarks");
  auto plain = tray_->set_checked(*items_[0], true);
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(), "menu item 'reminders' has no check mark");
  auto stranger = entry("elsewhere", "Elsewhere", MenuItemKind::Check);
  auto missing = tray_->set_checked(*stranger, true);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "menu item 'elsewhere' is not in the status item's menu");
}

TEST_F(GtkTrayTest, EveryPictureGetsANewFileAndTheOldOneGoes) {
  make("icons");
  // IconThemePath must name the tray's icon folder, and IconName must be a full path to a PNG file
  // inside it.
  auto folder = item_property(id_, "IconThemePath");
  auto first = item_property(id_, "IconName");
  ASSERT_TRUE(folder && first);
  EXPECT_EQ(*folder, tray_->icon_folder().string());
  // A full path: hosts and the XEmbed fallback load the file, no icon theme lookup.
  std::filesystem::path first_file = *first;
  EXPECT_EQ(first_file.parent_path(), tray_->icon_folder());
  EXPECT_EQ(first_file.extension(), ".png");
  EXPECT_EQ(read_png(first_file), picture(10));
  // All permission bits, masked, must equal exactly owner_all (0700): the folder is open to its
  // owner alone.
  EXPECT_EQ(std::filesystem::status(tray_->icon_folder()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  // A new picture must get a new file name, so the loop waits for IconName to change; after that
  // the old file must be gone.
  ASSERT_TRUE(tray_->set_icon(picture(99)));
  std::string second;
  ASSERT_TRUE(pump_until([&] {
    auto name = item_property(id_, "IconName");
    if (name && *name != *first) second = *name;
    return !second.empty();
  }));
  EXPECT_EQ(std::filesystem::path(second).parent_path(), tray_->icon_folder());
  EXPECT_EQ(read_png(second), picture(99));
  EXPECT_FALSE(std::filesystem::exists(first_file));

  // A broken picture is refused and the shown one stays.
  struct Bad {
    Image image;
    const char* error;
  };
  // Each broken image is refused with its exact message; the second has 15 bytes where 2x2 pixels
  // of 4 bytes need 16.
  for (const Bad& bad : {Bad{Image{0, 0, {}}, "the status item picture is empty"},
                         Bad{Image{2, 2, std::vector<uint8_t>(15)},
                             "the status item picture has 15 bytes of pixels, 2x2 RGBA needs 16"}}) {
    auto refused = tray_->set_icon(bad.image);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), bad.error);
  }
  // After the refusals IconName is unchanged and the folder holds exactly one file.
  EXPECT_EQ(*item_property(id_, "IconName"), second);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tray_->icon_folder()),
                          std::filesystem::directory_iterator()),
            1);

  // The path is copied before reset, since destroying the tray must also remove its folder.
  std::filesystem::path folder_path = tray_->icon_folder();
  tray_.reset();
  EXPECT_FALSE(std::filesystem::exists(folder_path));
}

// --- notifications ---

// The service's answer on this thread's main loop: empty when it answered, else the error text.
std::optional<std::string> ask_notification_service() {
  // The answer arrives only through the main loop, so it is pumped for; the wait is the service
  // timeout plus 2 s, so the shell's own timeout gives an error before this reports "no answer at
  // all".
  std::optional<Status> answer;
  gtk_notification_service([&](Status status) { answer = std::move(status); });
  if (!pump_until([&] { return answer.has_value(); }, std::chrono::milliseconds(kNotificationServiceTimeoutMs) + 2s))
    return "no answer at all";
  if (*answer) return std::nullopt;
  return answer->error();
}

// A synchronous call is enough here because the bus daemon answers, not this process; any failure
// counts as not owned.
bool name_has_owner(const char* name) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply) g_variant_get(reply, "(b)", &owned);
  if (reply) g_variant_unref(reply);
  g_object_unref(bus);
  return owned;
}

// Runs first of the notification tests, so the bus still has to start the service (dunst is
// only activatable on this session bus): the answer must wait for it, not look for an owner.
TEST(GtkNotifyTest, ServiceCountsWhenTheBusCanStartIt) {
  // The trace records whether the service was already up; either way the answer must be positive,
  // and afterwards the name must have an owner.
  SCOPED_TRACE(name_has_owner("org.freedesktop.Notifications") ? "service running already" : "service activatable");
  EXPECT_EQ(ask_notification_service(), std::nullopt);
  EXPECT_TRUE(name_has_owner("org.freedesktop.Notifications"));
}

TEST(GtkNotifyTest, ShowsThroughTheNotificationService) {
  auto shown = gtk_notify("Ruvelo Zibo", "Timer", "Your timer is done");
  EXPECT_TRUE(shown) << shown.error();
}

// libnotify and GIO keep their first bus connection, so the case without a service runs in a
// child process of this binary on a private bus that offers nothing and can start nothing.
TEST(GtkNotifyTest, RefusedAndFailsWithoutANotificationService) {
  // Set only by the parent run below: inside the child both the query and a real notification must
  // fail with an error that mentions ServiceUnknown.
  if (std::getenv("RZ_NOTIFY_EXPECT_FAILURE")) {
    auto refused = ask_notification_service();
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->find("ServiceUnknown"), std::string::npos) << *refused;
    auto shown = gtk_notify("Ruvelo Zibo", "Timer", "Your timer is done");
    ASSERT_FALSE(shown);
    EXPECT_NE(shown.error().find("ServiceUnknown"), std::string::npos) << shown.error();
    return;
  }
  // The folder name carries the pid, so runs at the same time use separate folders.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("rz-emptybus-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::path config = dir / "bus.conf";
  // The config lists no service directories, so this bus can start nothing.
  g_file_set_contents(config.c_str(),
                      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                      "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                      // The policy of the stock session bus; with less, this daemon answers nobody.
                      "<auth>EXTERNAL</auth><policy context=\"default\">"
                      "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                      "<allow own=\"*\"/></policy></busconfig>\n",
                      -1, nullptr);
  std::string config_arg = "--config-file=" + config.string();
  // --nofork keeps the daemon as this process's child, so it can be killed and reaped;
  // --print-address writes its address as one line on stdout.
  const char* daemon_argv[] = {"dbus-daemon", config_arg.c_str(), "--nofork", "--print-address", nullptr};
  GPid daemon = 0;
  int out_fd = -1;
  GError* error = nullptr;
  ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<char**>(daemon_argv), nullptr,
                                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                                       &daemon, nullptr, &out_fd, nullptr, &error))
      << (error ? error->message : "");
  // Reads the address one byte at a time, up to the first newline.
  std::string address;
  char c = 0;
  while (read(out_fd, &c, 1) == 1 && c != '\n') address += c;
  close(out_fd);
  ASSERT_FALSE(address.empty());

  // The child runs this same binary again through /proc/self/exe, filtered to this one test, with
  // the private bus address and the flag variable in its environment.
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  std::string filter = "--gtest_filter=GtkNotifyTest.RefusedAndFailsWithoutANotificationService";
  const char* child_argv[] = {self, filter.c_str(), nullptr};
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);
  env = g_environ_setenv(env, "RZ_NOTIFY_EXPECT_FAILURE", "1", TRUE);
  gchar* child_out = nullptr;
  int status = 0;
  // The child's stderr is dropped; its stdout is kept for googletest's summary line.
  bool ran = g_spawn_sync(nullptr, const_cast<char**>(child_argv), env, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr,
                          &child_out, nullptr, &status, &error);
  // The daemon is stopped and reaped and the folder removed before the asserts, so a failing check
  // leaves neither behind.
  kill(daemon, SIGTERM);
  waitpid(daemon, nullptr, 0);
  g_spawn_close_pid(daemon);
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(ran) << (error ? error->message : "");
  // Both checks are needed: the exit status, and the summary showing that exactly one test ran and
  // passed.
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << child_out;
  EXPECT_NE(std::string(child_out ? child_out : "").find("[  PASSED  ] 1 test"), std::string::npos) << child_out;
  g_free(child_out);
  g_strfreev(env);
  g_free(self);
}

}  // namespace
}  // namespace rz
