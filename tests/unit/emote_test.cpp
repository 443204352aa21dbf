// The emote overlay: the run's checks and trimming, the overlay's life (created hidden, shown once the
// page is ready), its geometry over the mascot and the handing over of runs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "core_fixture.h"
#include "windows/emote.h"

namespace {

using rz::HeadlessApp;
using rz::Json;
using rz::StartEmoteArgs;
using rz::testing::monitor;
using rz::testing::started_desktop;
using rz::testing::started_recording_desktop;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Returns the shared emote state held by the app. The tests read and set its active flag, its
// ready flag and its guarded pending run directly.
rz::Emote& emote_of(HeadlessApp& app) { return app.states().get<rz::Emote>(); }

// Gathers the payloads of all recorded emote:run events in order. The EXPECT inside checks that
// each one is aimed at the emote window alone.
std::vector<Json> runs_sent(const HeadlessApp& app) {
  std::vector<Json> runs;
  for (const auto& event : app.events()) {
    if (event.name != "emote:run") continue;
    EXPECT_EQ(event.target, std::optional<std::string>("emote"));
    runs.push_back(event.payload);
  }
  return runs;
}

// Puts the mascot's outer frame at a logical place and size, as a desktop would.
void put_mascot(HeadlessApp& app, double x, double y, double side) {
  // The size is set before the position so the outer frame is complete when it is placed. pump
  // then delivers the queued move and resize events, so anything that follows the mascot sees the
  // new frame.
  auto zibo = rz::shell_get_window(app, "zibo");
  ASSERT_TRUE(zibo);
  ASSERT_TRUE(rz::shell_set_window_size(*zibo, side, side));
  ASSERT_TRUE(rz::shell_set_window_position(*zibo, x, y));
  app.pump();
}

// Leaves the pending run poisoned. The exception is thrown while the guard is alive, so the lock
// is released during unwinding, and the assertion confirms that the guarded value now reports
// poisoned.
void poison(rz::Guarded<rz::EmotePayload>& pending) {
  try {
    auto guard = pending.lock_ignoring_poison();
    throw std::runtime_error("failed while holding the lock");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(pending.poisoned());
}

TEST(EmoteStart, RefusesDurationsThatAreNotPositiveAndFinite) {
  // Zero, a negative, both infinities and NaN each get a fresh app, so one refusal cannot hide
  // another.
  for (double ms : {0.0, -1.0, -kInfinity, kInfinity, std::nan("")}) {
    SCOPED_TRACE(ms);
    auto app = started_desktop();
    auto started = rz::start_emote(*app, StartEmoteArgs{ms, "💧", std::nullopt, std::nullopt});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "emote duration must be a positive number");
    EXPECT_FALSE(app->window("emote"));
    // A refused start changes nothing: no overlay exists, the run is not active, and the stored
    // run keeps its initial duration of 0.
    EXPECT_FALSE(emote_of(*app).active.load());
    EXPECT_EQ(emote_of(*app).pending.lock().value()->ms, 0);
  }
  // The same through the page's command, where JSON can only say 0 or a negative number.
  auto app = started_desktop();
  // JSON cannot carry infinity or NaN, so the command path is tried with 0 only.
  auto reply = app->call("zibo", "start_emote", {{"ms", 0}});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "emote duration must be a positive number");
}

TEST(EmoteStart, GlyphAndSizeArriveAsThePageExpects) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";  // 7 scalar values
  struct Case {
    const char* name;
    std::optional<std::string> glyph;
    std::optional<double> size;
    Json want_glyph;
    Json want_size;
  };
  // Each case trims white space, then cuts to 16 scalar values. The size is sent only when it is
  // positive and finite, so 0, -3 and both infinities arrive as null. Three families make 21
  // scalar values; the cut keeps two whole families (14) and the first two scalars of the third
  // (16).
  const Case cases[] = {
      {"20 letters give the first 16", "abcdefghijklmnopqrst", 24, "abcdefghijklmnop", 24.0},
      {"only spaces give none", "   \t ", 24.5, nullptr, 24.5},
      {"a padded letter gives the letter", "  a \n", std::nullopt, "a", nullptr},
      {"no glyph", std::nullopt, 0, nullptr, nullptr},
      {"families are cut by scalar values, inside the third", family + family + family, -3, family + family +
       "\U0001F468\u200D", nullptr},
      {"no second trim after the cut", "abcdefghijklmno p", kInfinity, "abcdefghijklmno ", nullptr},
      {"no-break spaces are white space too", "\u00A0\u3000\u2764\u00A0", -kInfinity, "\u2764", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = started_desktop();
    // Ready is reported before the start, so the run is emitted at once instead of being held.
    ASSERT_TRUE(app->call("emote", "emote_ready"));
    // The fields are duration, glyph, image and size. The image keeps its surrounding spaces, and
    // the payload repeats it exactly.
    auto started = rz::start_emote(*app, StartEmoteArgs{1500, c.glyph, "data:image/png;base64, AA ", c.size});
    ASSERT_TRUE(started) << started.error();
    const auto runs = runs_sent(*app);
    ASSERT_EQ(runs.size(), 1u);
    // The image goes on untouched, and the keys come in this order.
    EXPECT_EQ(runs[0].dump(), Json({{"ms", 1500.0}, {"glyph", c.want_glyph}, {"image", "data:image/png;base64, AA "},
                                    {"size", c.want_size}})
                                  .dump());
  }
}

TEST(EmoteStart, FirstRunWaitsForThePageThenPlays) {
  auto app = started_desktop();
  // Nothing is ready yet, so the command stores the run and creates the overlay but emits nothing.
  auto reply = app->call("zibo", "start_emote", {{"ms", 4000}, {"glyph", "💧"}});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, Json(nullptr));

  auto overlay = app->window("emote");
  ASSERT_TRUE(overlay);
  EXPECT_FALSE(overlay->visible);
  EXPECT_TRUE(overlay->ignore_cursor_events);
  EXPECT_EQ(overlay->level, 2);
  // The overlay is a transparent, always-on-top, parentless window. It never takes focus, and the
  // user cannot close, resize, minimise or maximise it.
  const rz::WindowSpec& a = overlay->attrs;
  EXPECT_EQ(a.page, "emote.html");
  EXPECT_EQ(a.title, "Ruvelo Zibo — Emote");
  EXPECT_EQ(a.parent, std::nullopt);
  EXPECT_TRUE(a.transparent && a.always_on_top && a.visible_on_all_workspaces && a.skip_taskbar);
  EXPECT_FALSE(a.decorations || a.shadow || a.resizable || a.minimizable || a.maximizable || a.closable);
  EXPECT_FALSE(a.focused || a.focusable || a.webview_focus || a.always_on_bottom);
  // No run has been emitted before the page reports ready, yet the run already counts as active.
  EXPECT_TRUE(runs_sent(*app).empty());
  EXPECT_TRUE(emote_of(*app).active.load());

  // Ready with an active run shows the overlay without focusing it and sends the stored run.
  reply = app->call("emote", "emote_ready");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_TRUE(app->window("emote")->visible);
  EXPECT_FALSE(app->window("emote")->focused);
  const auto runs = runs_sent(*app);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["glyph"], "💧");
  EXPECT_EQ(runs[0]["ms"], 4000.0);

  // The page ends the run: hidden, the run kept, and a later ready replays nothing.
  ASSERT_TRUE(app->call("emote", "stop_emote"));
  EXPECT_FALSE(app->window("emote")->visible);
  EXPECT_FALSE(emote_of(*app).active.load());
  EXPECT_EQ(emote_of(*app).pending.lock().value()->ms, 4000);
  // Events are cleared so the next check sees only what the second ready causes. With active now
  // false, that ready neither shows the overlay nor resends the run.
  app->clear_events();
  ASSERT_TRUE(app->call("emote", "emote_ready"));
  EXPECT_FALSE(app->window("emote")->visible);
  EXPECT_TRUE(runs_sent(*app).empty());
}

TEST(EmoteStart, ReadyOrStopWithNothingPlaying) {
  auto app = started_desktop();
  // With no run stored, both commands reply null. Ready still records that the page is ready, and
  // no overlay or event is produced.
  EXPECT_EQ(app->call("emote", "stop_emote"), Json(nullptr));
  EXPECT_EQ(app->call("emote", "emote_ready"), Json(nullptr));
  EXPECT_TRUE(emote_of(*app).ready.load());
  EXPECT_FALSE(app->window("emote"));
  EXPECT_TRUE(app->events().empty());

  // Ready while a run is stored but no overlay exists (only the core makes one): told so.
  emote_of(*app).active.store(true);
  auto reply = app->call("emote", "emote_ready");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "window 'emote' does not exist");
}

TEST(EmoteStart, APoisonedRunFailsTheCommands) {
  auto app = started_desktop();
  poison(emote_of(*app).pending);
  // The command fails on the poisoned lock before it marks the run active or creates the overlay.
  auto reply = app->call("zibo", "start_emote", {{"ms", 1000}});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "poisoned lock: another task failed inside");
  EXPECT_FALSE(emote_of(*app).active.load());  // refused before the run counts as playing
  EXPECT_FALSE(app->window("emote"));

  // Ready sets the ready flag before it reads the poisoned run, so the flag is true even though
  // the reply is an error.
  emote_of(*app).active.store(true);
  reply = app->call("emote", "emote_ready");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "poisoned lock: another task failed inside");
  EXPECT_TRUE(emote_of(*app).ready.load());
}

TEST(EmotePlace, OverlayReachesFromTheMascotUpToTheMonitorTop) {
  struct Case {
    const char* name;
    rz::DisplayInfo screen;
    double x, y, side;
    double want_x, want_y, want_width, want_height;
  };
  // The width is the side plus 128 and x sits 64 left of the mascot. The bottom stays at the
  // mascot's bottom and the top reaches the monitor's full-bounds top. First case: 1000-64=936 and
  // height 700+126-0=826. Third: a height of 64 is raised to 120, so y=64-120=-56. Fourth: the
  // scale-2 monitor begins at logical y 900, so height 1300+126-900=526.
  const Case cases[] = {
      {"mascot low on the screen", monitor("main", 0, 0, 1440, 900, 0, 25, 1440, 875), 1000, 700, 126, 936, 0, 254,
       826},
      {"mascot at the top", monitor("main", 0, 0, 1440, 900, 0, 25, 1440, 875), 1000, 0, 126, 936, 0, 254, 126},
      {"never less than 120 high", monitor("main", 0, 0, 1440, 900, 0, 25, 1440, 875), 1000, 10, 54, 936, -56, 182,
       120},
      {"a monitor below another, at scale 2", monitor("low", 0, 1800, 2880, 1800, 0, 1800, 2880, 1800, 2.0), 400,
       1300, 126, 336, 900, 254, 526},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = started_desktop({c.screen});
    put_mascot(*app, c.x, c.y, c.side);
    ASSERT_TRUE(app->call("zibo", "start_emote", {{"ms", 1000}}));
    auto overlay = app->window("emote");
    ASSERT_TRUE(overlay);
    EXPECT_DOUBLE_EQ(overlay->x, c.want_x);
    EXPECT_DOUBLE_EQ(overlay->y, c.want_y);
    EXPECT_DOUBLE_EQ(overlay->width, c.want_width);
    EXPECT_DOUBLE_EQ(overlay->height, c.want_height);
  }
}

TEST(EmotePlace, FollowsTheMascotOnlyWhilePlaying) {
  auto app = started_desktop();
  put_mascot(*app, 1000, 700, 126);
  ASSERT_TRUE(app->call("emote", "emote_ready"));
  ASSERT_TRUE(app->call("zibo", "start_emote", {{"ms", 1000}}));
  // While the run is active the overlay follows the user's move: x=500-64=436 and
  // height=400+126=526.
  app->user_move("zibo", 500, 400);
  EXPECT_DOUBLE_EQ(app->window("emote")->x, 436);
  EXPECT_DOUBLE_EQ(app->window("emote")->height, 526);

  ASSERT_TRUE(app->call("emote", "stop_emote"));
  // After stop, moves no longer reposition the overlay, so x stays 436.
  app->user_move("zibo", 200, 300);
  EXPECT_DOUBLE_EQ(app->window("emote")->x, 436);

  // Without the mascot window the overlay cannot be placed.
  app->remove_window("zibo");
  // Placing needs the mascot's frame, so once the mascot is removed place_emote reports the
  // missing window.
  auto placed = rz::place_emote(*app);
  ASSERT_FALSE(placed);
  EXPECT_EQ(placed.error(), "window 'zibo' does not exist");
}

TEST(EmoteStart, ASecondRunWhilePlayingIsSentAtOnce) {
  auto app = started_recording_desktop();
  ASSERT_TRUE(app->call("emote", "emote_ready"));
  ASSERT_TRUE(app->call("zibo", "start_emote", {{"ms", 60000}, {"glyph", "a"}}));
  // Recorded ops are cleared so that only the second start's shell calls are compared.
  app->ops.clear();
  ASSERT_TRUE(app->call("zibo", "start_emote", {{"ms", 5000}, {"glyph", "b"}}));
  // An existing, ready overlay is only resized, moved and shown before the run is emitted. No
  // window is created a second time.
  EXPECT_EQ(app->ops, (std::vector<std::string>{"size emote", "position emote", "show emote", "emit emote:run"}));
  const auto runs = runs_sent(*app);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1]["glyph"], "b");
  EXPECT_EQ(runs[1]["ms"], 5000.0);
  EXPECT_TRUE(app->window("emote")->visible);
}

TEST(EmoteStart, AShellFailureStopsTheCommandAndKeepsTheRun) {
  auto app = started_recording_desktop();
  ASSERT_TRUE(app->call("emote", "emote_ready"));
  // Refusing the show fails the command with that operation's name. The run was already stored and
  // marked active, and because the emit follows the show, no run reaches the page.
  app->refuse = "show emote";
  auto reply = app->call("zibo", "start_emote", {{"ms", 1000}});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "show emote refused");
  EXPECT_TRUE(emote_of(*app).active.load());
  EXPECT_EQ(emote_of(*app).pending.lock().value()->ms, 1000);
  EXPECT_TRUE(runs_sent(*app).empty());
}

}  // namespace
