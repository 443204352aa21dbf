// Local times below are Berlin's; the zone is set before any date is made.
process.env.TZ = "Europe/Berlin";

import { render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { Reminder } from "../../prefs/records";
import { expect_console } from "../../test/console";
import { FakeClock } from "../../test/fake_clock";
import { desktop } from "../../test/fake_shell";
import { fixed_reminder } from "../../test/reminders";
import type { Timer } from "../../timers";
import type { ZiboMode } from "./owner";

type Modules = {
  owner: typeof import("./owner");
  sound: typeof import("../../sound");
  reminders: typeof import("../../reminders");
  view: typeof import("./ZiboView");
};

const at = (hour: number, minute = 0, second = 0) => new Date(2026, 11, 15, hour, minute, second).getTime();
const NOON = at(12);
const YESTERDAY = NOON - 86_400_000;

let stops: (() => void)[] = [];

afterEach(() => {
  for (const stop of stops.splice(0)) stop();
});

function timer(fields: Partial<Timer> = {}): Timer {
  return { id: "t", label: "Tea", durationMs: 5_000, startedAt: NOON, pausedAccumulatedMs: 0, pausedAt: null, firedAt: null, ...fields };
}

function stored(fields: { timers?: Timer[]; reminders?: Reminder[]; prefs?: Record<string, unknown> }): void {
  if (fields.timers) desktop.write_file("timers.json", { timers: fields.timers });
  desktop.write_file("prefs.json", { prefs: { reminders: fields.reminders ?? [], ...fields.prefs } });
}

/** A reminder whose 11:58 slot is due at the start (noon), two minutes ago. */
function due_reminder(fields: Partial<Reminder> = {}): Reminder {
  return fixed_reminder({ id: "r", label: "Stretch", time: "11:58", lastFired: YESTERDAY, ...fields });
}

/** The mascot page's sound set up as at its start, then the role started; time stands at noon. */
async function start_role({ visible = true } = {}) {
  desktop.window("zibo").visible = visible;
  const clock = new FakeClock(NOON);
  const { modules } = await desktop.open_page<Modules>("zibo", async () => ({
    owner: await import("./owner"),
    sound: await import("../../sound"),
    reminders: await import("../../reminders"),
    view: await import("./ZiboView"),
  }));
  await modules.sound.init_sound(undefined, { taps: true });
  await modules.sound.load_default_reminder_sound();
  const alarms: boolean[] = [];
  const modes: ZiboMode[] = [];
  const stop = modules.owner.owner_role(clock.options)({
    set_alarm: (on) => alarms.push(on),
    set_mode: (mode) => modes.push(mode),
  });
  stops.push(stop);
  await clock.advance(0);
  return { clock, alarms, modes, stop, modules };
}

function badge_calls(): string[] {
  return desktop.program_calls().filter((call) => call.cmd.endsWith("_badge")).map((call) => call.cmd);
}

function emotes() {
  return desktop.calls_of("start_emote").map((call) => call.args);
}

describe("badge", () => {
  it("an empty first list hides the badge; later lists send only when emptiness changes", async () => {
    stored({});
    const { clock } = await start_role();
    expect(badge_calls()).toEqual(["hide_badge"]);
    desktop.emit("timers:changed", []);
    await clock.advance(0);
    expect(badge_calls()).toEqual(["hide_badge"]);
    desktop.emit("timers:changed", [timer({ durationMs: 60_000 })]);
    await clock.advance(2_000);
    desktop.emit("timers:changed", [timer({ durationMs: 60_000 }), timer({ id: "u", durationMs: 90_000 })]);
    await clock.advance(2_000);
    expect(badge_calls()).toEqual(["hide_badge", "show_badge"]);
    desktop.emit("timers:changed", []);
    await clock.advance(0);
    expect(badge_calls()).toEqual(["hide_badge", "show_badge", "hide_badge"]);
  });

  it("a badge the core cannot show is logged, and the timer still rings, notifies and goes 10 s later", async () => {
    const failed = expect_console("warn", /^\[zibo\] could not toggle the timer badge: .*show_badge is not available yet/);
    desktop.fail("show_badge", "show_badge is not available yet");
    desktop.notification_permission = "granted";
    stored({ timers: [timer()] });
    const { clock, alarms } = await start_role();
    expect(badge_calls()).toEqual(["show_badge"]);
    expect(failed).toHaveLength(1);

    await clock.advance(5_000);
    expect(desktop.notifications).toEqual([{ title: "Timer finished", body: "Tea" }]);
    expect(alarms).toEqual([true]);
    await clock.advance(1_000);
    expect(alarms).toEqual([true, false]);
    expect(badge_calls()).toEqual(["show_badge"]);
    await clock.advance(9_000);
    expect(badge_calls()).toEqual(["show_badge", "hide_badge"]);
    expect(desktop.file_json("timers.json")?.timers).toEqual([]);
  });
});

describe("timer alarm", () => {
  it("clicks three times 150 ms apart while the click sound is on, and not at all while it is off", async () => {
    stored({ timers: [timer()] });
    const { clock, modules } = await start_role();
    const { audio } = desktop;
    await clock.advance(5_000);
    const clicks = () => audio.played().filter((name) => name === "click").length;
    expect(clicks()).toBe(1);
    await clock.advance(149);
    expect(clicks()).toBe(1);
    await clock.advance(1);
    expect(clicks()).toBe(2);
    await clock.advance(150);
    expect(clicks()).toBe(3);

    await modules.sound.set_click_sound_enabled(false);
    desktop.emit("timers:changed", [timer({ id: "u", startedAt: clock.now() })]);
    await clock.advance(6_000);
    expect(clicks()).toBe(3);
    expect(desktop.calls_of("plugin:notification|is_permission_granted")).toHaveLength(2);
  });

  it.each([
    ["Tea", "Tea"],
    ["  Tea break \n", "Tea break"],
    ["", "Your timer is up."],
    ["   ", "Your timer is up."],
  ])("a finished timer labelled %j posts 'Timer finished' / %j", async (label, body) => {
    desktop.notification_permission = "granted";
    // Ran out a minute ago while the program was not running: fired at the start.
    stored({ timers: [timer({ label, startedAt: NOON - 65_000 })] });
    await start_role();
    expect(desktop.notifications).toEqual([{ title: "Timer finished", body }]);
  });

  it.each([
    ["asks when not yet decided and posts once granted", "default", true, 1],
    ["drops it silently once refused", "denied", true, 0],
    ["drops it silently when the request is refused for want of a service", "default", false, 0],
  ] as const)("the notification %s", async (_, permission, service, posted) => {
    desktop.notification_permission = permission;
    desktop.notification_service = service;
    stored({ timers: [timer({ startedAt: NOON - 65_000 })] });
    await start_role();
    expect(desktop.notifications).toHaveLength(posted);
    expect(desktop.calls_of("plugin:notification|notify")).toHaveLength(posted);
    expect(desktop.calls_of("plugin:notification|request_permission")).toHaveLength(1);
  });

  it("a notification the shell fails to post is logged", async () => {
    expect_console("warn", /^\[zibo\] could not post the notification: .*ServiceUnknown/);
    desktop.notification_permission = "granted";
    desktop.notification_service = false;
    stored({ timers: [timer({ startedAt: NOON - 65_000 })] });
    const { alarms } = await start_role();
    expect(alarms).toEqual([true]);
  });
});

describe("reminders", () => {
  it("a due reminder plays as an emote with the default sound and the mode ends after its duration", async () => {
    stored({ reminders: [due_reminder({ durationMs: 10_000, glyphSize: 48 })] });
    const { clock, modes } = await start_role();
    expect(emotes()).toEqual([{ ms: 10_000, glyph: "🏃", image: null, size: 48 }]);
    expect(modes).toEqual(["emote"]);
    expect(desktop.audio.played()).toEqual(["chime"]);
    await clock.advance(9_999);
    expect(modes).toEqual(["emote"]);
    await clock.advance(1);
    expect(modes).toEqual(["emote", null]);
  });

  it("a reminder that fires while the mascot is hidden posts its notification and plays nothing", async () => {
    desktop.notification_permission = "granted";
    stored({ reminders: [due_reminder()] });
    const { modes, modules } = await start_role({ visible: false });
    const clock = modules.reminders.format_clock(at(11, 58));
    expect(clock).toMatch(/11:58/);
    expect(desktop.notifications).toEqual([
      { title: "Stretch", body: `Your ${clock} reminder. The zibo is hidden, so it is sitting this one out.` },
    ]);
    expect(desktop.audio.played()).toEqual([]);
    expect(emotes()).toEqual([]);
    expect(modes).toEqual([]);
  });

  it("a reminder notification the shell fails to post is logged", async () => {
    expect_console("warn", /^\[zibo\] could not post the reminder notification: .*ServiceUnknown/);
    desktop.notification_permission = "granted";
    desktop.notification_service = false;
    stored({ reminders: [due_reminder()] });
    await start_role({ visible: false });
    expect(desktop.notifications).toEqual([]);
  });

  it("a failed visibility check is logged and the reminder plays as if the mascot were visible", async () => {
    expect_console("warn", /^\[zibo\] could not check visibility: .*window 'zibo' does not exist/);
    desktop.fail("zibo_visible", "window 'zibo' does not exist");
    stored({ reminders: [due_reminder()] });
    const { modes } = await start_role({ visible: false });
    expect(modes).toEqual(["emote"]);
    expect(emotes()).toHaveLength(1);
    expect(desktop.audio.played()).toEqual(["chime"]);
    expect(desktop.notifications).toEqual([]);
  });

  it("an overlay the core cannot start is logged; the mascot and the sound still play", async () => {
    expect_console("warn", /^\[zibo\] could not start the overlay: .*no emote window/);
    desktop.fail("start_emote", "no emote window");
    stored({ reminders: [due_reminder()] });
    const { modes } = await start_role();
    expect(modes).toEqual(["emote"]);
    expect(desktop.audio.played()).toEqual(["chime"]);
  });

  const PICTURE = "data:image/png;base64,AAAA";
  it.each([
    ["an emoji", { emoji: " 💧 " }, { glyph: "💧", image: null }, "emote"],
    ["an emoji and a picture: the picture", { emoji: "💧", glyphImage: PICTURE }, { glyph: null, image: PICTURE }, "emote"],
    ["a picture only", { emoji: "", glyphImage: PICTURE }, { glyph: null, image: PICTURE }, "emote"],
    ["neither: water drops", { emoji: "  " }, { glyph: null, image: null }, "sweat"],
  ] as const)("reminders:test with %s streams it", async (_, fields, streamed, mode) => {
    stored({ reminders: [fixed_reminder({ id: "r", lastFired: NOON, glyphSize: 36, ...fields })] });
    const { clock, modes } = await start_role();
    desktop.emit("reminders:test", "r");
    await clock.advance(0);
    expect(emotes()).toEqual([{ ms: 10_000, size: 36, ...streamed }]);
    expect(modes).toEqual([mode]);
  });

  it.each([
    ["without its own sound, switch on: the default sound", null, true, ["chime"]],
    ["without its own sound, switch off: nothing", null, false, []],
    ["with its own sound, switch on: its sound", "bells", true, ["bells"]],
    ["with its own sound, switch off: its sound all the same", "bells", false, ["bells"]],
  ] as const)("a reminder %s", async (_, own, reminder_switch, played) => {
    const sound = own === null ? null : desktop.audio.data_url(own);
    stored({ reminders: [due_reminder({ sound })], prefs: { reminderSoundEnabled: reminder_switch } });
    const { clock } = await start_role();
    await clock.advance(0);
    expect(desktop.audio.played()).toEqual(played);
    expect(emotes()).toHaveLength(1);
  });

  it("reminders:test with an unknown id does nothing; a known one plays with now as its time", async () => {
    desktop.notification_permission = "granted";
    stored({ reminders: [fixed_reminder({ id: "r", label: "Water", lastFired: NOON })] });
    const { clock, modules } = await start_role({ visible: false });
    for (const payload of ["nope", null, 5]) desktop.emit("reminders:test", payload);
    await clock.advance(0);
    expect(desktop.calls_of("zibo_visible")).toEqual([]);
    expect(desktop.notifications).toEqual([]);

    await clock.advance(7 * 60_000);
    desktop.emit("reminders:test", "r");
    await clock.advance(0);
    const now = modules.reminders.format_clock(at(12, 7));
    expect(desktop.notifications).toEqual([
      { title: "Water", body: `Your ${now} reminder. The zibo is hidden, so it is sitting this one out.` },
    ]);
  });

  it("a new reminder while one plays restarts the mode's end", async () => {
    stored({ reminders: [fixed_reminder({ id: "r", lastFired: NOON, emoji: "" })] });
    const { clock, modes } = await start_role();
    desktop.emit("reminders:test", "r");
    await clock.advance(6_000);
    desktop.emit("reminders:test", "r");
    await clock.advance(9_999);
    expect(modes).toEqual(["sweat", "sweat"]);
    await clock.advance(1);
    expect(modes).toEqual(["sweat", "sweat", null]);
  });
});

describe("lifecycle", () => {
  it("the teardown cancels both wake-ups, the test listener and the pending mode end", async () => {
    stored({ timers: [timer({ durationMs: 60_000 })], reminders: [fixed_reminder({ id: "r", lastFired: NOON })] });
    const { clock, modes, stop } = await start_role();
    expect(desktop.wakes.get("timers")).toBe(NOON + 60_000);
    expect(desktop.wakes.get("reminders")).toEqual(expect.any(Number));
    desktop.emit("reminders:test", "r");
    await clock.advance(0);
    stop();
    await clock.advance(0);
    expect(desktop.wakes.get("timers")).toBeNull();
    expect(desktop.wakes.get("reminders")).toBeNull();
    desktop.emit("reminders:test", "r");
    await clock.advance(120_000);
    expect(modes).toEqual(["emote"]);
    expect(emotes()).toHaveLength(1);
  });

  it("is the mascot view's role by default", async () => {
    stored({ timers: [timer({ durationMs: 60_000, startedAt: Date.now() })] });
    const { modules } = await desktop.open_page("zibo", async () => ({ view: await import("./ZiboView") }));
    const { unmount } = render(<modules.view.ZiboView />);
    await desktop.flush();
    expect(badge_calls()).toEqual(["show_badge"]);
    expect(desktop.wakes.get("timers")).toEqual(expect.any(Number));
    unmount();
    await desktop.flush();
    expect(desktop.wakes.get("timers")).toBeNull();
  });
});
