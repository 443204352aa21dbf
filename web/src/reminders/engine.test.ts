// Local times below are Berlin's; the zone is set before any date is made.
process.env.TZ = "Europe/Berlin";

import { afterEach, describe, expect, it } from "vitest";
import { default_reminders } from "../prefs";
import { expect_console } from "../test/console";
import { FakeClock } from "../test/fake_clock";
import { desktop } from "../test/fake_shell";
import { fixed_reminder } from "../test/reminders";
import {
  add_reminder,
  delete_reminder,
  load_reminders,
  new_reminder_id,
  switch_reminder_kind,
  update_reminder,
  watch_reminders,
  type Reminder,
} from ".";

const at = (year: number, month: number, day: number, hour: number, minute = 0) =>
  new Date(year, month - 1, day, hour, minute).getTime();
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

let stops: (() => void)[] = [];

afterEach(() => {
  for (const stop of stops) stop();
  stops = [];
});

const fixed = fixed_reminder;

function water(fields: Partial<Reminder> = {}): Reminder {
  return { ...(JSON.parse(JSON.stringify(default_reminders[0])) as Reminder), ...fields };
}

function stored(reminders: unknown, extra: Record<string, unknown> = {}): void {
  desktop.write_file("prefs.json", { prefs: { reminders, ...extra } });
}

function saved(): Reminder[] | undefined {
  const prefs = desktop.file_json("prefs.json")?.prefs as { reminders?: Reminder[] } | undefined;
  return prefs?.reminders;
}

function armed(): (number | null)[] {
  return desktop.calls_of("arm_wake").map((call) => call.args.atMs as number | null);
}

async function owner(clock: FakeClock) {
  const fired: [string, number][] = [];
  const stop = await watch_reminders({ now: clock.now, on_fire: (r, slot) => fired.push([r.id, slot]) });
  stops.push(stop);
  await desktop.flush();
  return { fired, stop };
}

/** The core's wake-up for "reminders" comes at the time last armed. */
async function wake(clock: FakeClock): Promise<void> {
  clock.set(desktop.wakes.get("reminders") as number);
  desktop.emit("wake:reminders");
  await desktop.flush();
}

describe("list operations", () => {
  it("load_reminders keeps valid entries with the optional keys filled, and the built-in list when there is none", async () => {
    const { glyphImage: _g, glyphSize: _s, sound: _o, ...bare } = fixed({ id: "bare" });
    const { lastFired: _l, ...no_last } = fixed({ id: "no last" });
    stored([{ ...bare, extra: 1 }, no_last, fixed({ id: "null last" }), "x"]);
    expect(await load_reminders()).toEqual([
      { ...fixed({ id: "bare" }), extra: 1 },
      fixed({ id: "null last" }),
    ]);
    stored("broken");
    expect(await load_reminders()).toEqual([water()]);
    stored([]);
    expect(await load_reminders()).toEqual([]);
  });

  it("add_reminder appends a new one with a version 4 id, counted from now, and broadcasts the list", async () => {
    stored([water()], { ziboColor: "mint" });
    const { list, id } = await add_reminder("water", "spread", 1234);
    expect(id).toMatch(UUID_V4);
    expect(new_reminder_id()).toMatch(UUID_V4);
    expect(list.at(-1)).toEqual({
      id,
      categoryId: "water",
      kind: "spread",
      label: "New reminder",
      emoji: "🎉",
      glyphImage: null,
      glyphSize: null,
      sound: null,
      durationMs: 10_000,
      enabled: true,
      lastFired: 1234,
      perDay: 4,
      from: "09:00",
      to: "21:00",
    });
    expect(saved()).toEqual(list);
    expect((desktop.file_json("prefs.json")?.prefs as { ziboColor: string }).ziboColor).toBe("mint");
    expect(desktop.events.at(-1)).toMatchObject({ name: "reminders:changed", payload: list });
  });

  it("switching the kind keeps the common keys and drops the old kind's", async () => {
    stored([water({ lastFired: 5 })]);
    const [switched] = await switch_reminder_kind("water", "fixed");
    expect(switched).toEqual({
      ...water({ lastFired: 5 }),
      kind: "fixed",
      perDay: undefined,
      from: undefined,
      to: undefined,
      time: "12:00",
      days: [0, 1, 2, 3, 4, 5, 6],
    });
    expect(Object.keys(switched as object)).not.toContain("perDay");
  });

  it("deleting the built-in reminder switches it off; any other goes", async () => {
    stored([water(), fixed()]);
    await delete_reminder("water");
    expect(saved()).toEqual([water({ enabled: false }), fixed()]);
    await delete_reminder("f");
    await update_reminder("water", { label: "Drink" });
    expect(saved()).toEqual([water({ enabled: false, label: "Drink" })]);
  });
});

describe("the owner", () => {
  it("sets a never-checked lastFired to the first check's time, fires nothing and arms the next slot", async () => {
    const clock = new FakeClock(at(2025, 6, 2, 11, 30));
    stored([water()]);
    const { fired } = await owner(clock);
    expect(fired).toEqual([]);
    expect(saved()?.[0]?.lastFired).toBe(clock.time);
    expect(armed()).toEqual([at(2025, 6, 2, 12, 48)]);
  });

  it.each<[string, Reminder, number, boolean]>([
    ["a fixed slot 20 minutes late fires", fixed({ lastFired: 0 }), 20, true],
    ["a fixed slot 31 minutes late is only recorded", fixed({ lastFired: 0 }), 31, false],
    ["a spread slot 15 minutes late fires", water({ from: "12:00", to: "17:00", lastFired: 0 }), 15, true],
    ["a spread slot 16 minutes late is only recorded", water({ from: "12:00", to: "17:00", lastFired: 0 }), 16, false],
  ])("%s", async (_case, reminder, late, fires) => {
    const noon = at(2025, 6, 2, 12);
    const clock = new FakeClock(noon + late * 60_000);
    stored([reminder]);
    const { fired } = await owner(clock);
    expect(fired).toEqual(fires ? [[reminder.id, noon]] : []);
    expect(saved()?.[0]?.lastFired).toBe(noon);
  });

  it("after two days off fires once at start, for the latest slot, and not again", async () => {
    const clock = new FakeClock(at(2025, 6, 4, 11, 30));
    stored([water({ lastFired: at(2025, 6, 1, 17) })]);
    const { fired } = await owner(clock);
    await clock.advance(60_000);
    desktop.emit("wake:reminders");
    await desktop.flush();
    expect(fired).toEqual([["water", at(2025, 6, 4, 11, 24)]]);
  });

  it("fires each slot once through its wake-ups, also when the clock is set back an hour", async () => {
    const clock = new FakeClock(at(2025, 6, 2, 11, 0));
    stored([fixed({ lastFired: at(2025, 6, 1, 12) })]);
    const { fired } = await owner(clock);
    await wake(clock);
    expect(fired).toEqual([["f", at(2025, 6, 2, 12)]]);
    clock.set(at(2025, 6, 2, 11, 0));
    desktop.emit("wake:reminders");
    await desktop.flush();
    clock.set(at(2025, 6, 2, 12, 1));
    desktop.emit("wake:reminders");
    await desktop.flush();
    expect(fired).toHaveLength(1);
    expect(desktop.wakes.get("reminders")).toBe(at(2025, 6, 3, 12));
  });

  it("fires nothing and records nothing when the save fails, and catches up by the same rules", async () => {
    expect_console("warn", /^\[reminders\] check failed: Error: disk full/);
    const clock = new FakeClock(at(2025, 6, 2, 11, 50));
    stored([fixed({ lastFired: at(2025, 6, 1, 12) })]);
    const { fired } = await owner(clock);
    desktop.fail("plugin:store|save", "disk full");
    await wake(clock);
    expect(fired).toEqual([]);
    expect(saved()?.[0]?.lastFired).toBe(at(2025, 6, 1, 12));
    expect(desktop.events.filter((e) => e.name === "reminders:changed")).toEqual([]);
    expect(desktop.wakes.get("reminders")).toBe(at(2025, 6, 3, 12));

    desktop.succeed("plugin:store|save");
    clock.set(at(2025, 6, 2, 12, 10));
    desktop.emit("wake:reminders");
    await desktop.flush();
    expect(fired).toEqual([["f", at(2025, 6, 2, 12)]]);
  });

  it.each([
    ["spring", 3, 29],
    ["autumn", 10, 25],
  ])("across the %s daylight-saving change neither skips nor doubles a slot", async (_season, month, first_day) => {
    const start = at(2025, month, first_day, 0, 0);
    const clock = new FakeClock(start);
    stored([water({ lastFired: start }), fixed({ time: "02:30", lastFired: start })]);
    const { fired } = await owner(clock);
    const end = at(2025, month, first_day + 3, 0);
    while ((desktop.wakes.get("reminders") as number) < end) await wake(clock);
    const by = (id: string) => fired.filter(([fired_id]) => fired_id === id).map(([, slot]) => new Date(slot));
    const days = (dates: Date[]) => dates.map((date) => date.getDate());
    expect(days(by("water"))).toEqual([0, 1, 2].flatMap((k) => Array(6).fill(first_day + k)));
    expect(by("water").map((d) => `${d.getHours()}:${d.getMinutes()}`).slice(0, 6)).toEqual([
      "10:0", "11:24", "12:48", "14:12", "15:36", "17:0",
    ]);
    expect(days(by("f"))).toEqual([first_day, first_day + 1, first_day + 2]);
    expect(new Set(fired.map(([, slot]) => slot)).size).toBe(fired.length);
  });

  it("fires every slot of a spread whose slots the skipped hour pushes past later ones", async () => {
    const start = at(2025, 3, 30, 0, 0);
    const clock = new FakeClock(start);
    stored([water({ perDay: 5, from: "00:30", to: "03:30", lastFired: start })]);
    const { fired } = await owner(clock);
    while ((desktop.wakes.get("reminders") as number) < at(2025, 3, 30, 12)) await wake(clock);
    const shown = fired.map(([, slot]) => new Date(slot)).map((d) => `${d.getHours()}:${d.getMinutes()}`);
    expect(shown).toEqual(["0:30", "1:15", "3:0", "3:30", "3:45"]);
  });

  it("runs a check asked for during a save once that save ends, so a wake-up then is not lost", async () => {
    const clock = new FakeClock(at(2025, 6, 2, 11, 59));
    stored([fixed({ lastFired: at(2025, 6, 1, 12) }), water({ lastFired: null })]);
    const release = desktop.hold("plugin:store|save");
    const { fired } = await owner(clock);
    // The first check is saving the water reminder's first lastFired when the noon wake-up comes.
    expect(desktop.calls_of("plugin:store|save")).toHaveLength(1);
    clock.set(at(2025, 6, 2, 12));
    desktop.emit("wake:reminders");
    await desktop.flush();
    release();
    await desktop.flush();
    expect(fired).toEqual([["f", at(2025, 6, 2, 12)]]);
    expect(desktop.wakes.get("reminders")).toBe(at(2025, 6, 2, 12, 48));
  });

  it("counts a lastFired later than now, left by a clock that was ahead, as now", async () => {
    const clock = new FakeClock(at(2025, 6, 2, 11, 0));
    stored([fixed({ lastFired: at(2025, 6, 3, 12) })]);
    const { fired } = await owner(clock);
    expect(saved()?.[0]?.lastFired).toBe(clock.time);
    expect(fired).toEqual([]);
    await wake(clock);
    expect(fired).toEqual([["f", at(2025, 6, 2, 12)]]);
    expect(typeof saved()?.[0]?.lastFired).toBe("number");
  });

  it("on an early wake-up after the clock is set back, counts a lastFired ahead as now and arms the corrected next slot", async () => {
    const clock = new FakeClock(at(2025, 6, 3, 11, 0)); // a day ahead
    stored([water({ lastFired: at(2025, 6, 3, 10) })]);
    const { fired } = await owner(clock);
    await wake(clock);
    expect(fired).toEqual([["water", at(2025, 6, 3, 11, 24)]]);
    expect(desktop.wakes.get("reminders")).toBe(at(2025, 6, 3, 12, 48));

    clock.set(at(2025, 6, 2, 11, 30)); // set right; the core wakes the page at once
    desktop.emit("wake:reminders");
    await desktop.flush();
    expect(fired).toHaveLength(1);
    expect(saved()?.[0]?.lastFired).toBe(clock.time);
    expect(desktop.wakes.get("reminders")).toBe(at(2025, 6, 2, 12, 48));

    // A wake-up with nothing to do saves, fires and arms nothing.
    const [saves, arms] = [desktop.calls_of("plugin:store|save").length, armed().length];
    desktop.emit("wake:reminders");
    await desktop.flush();
    expect([desktop.calls_of("plugin:store|save").length, armed().length]).toEqual([saves, arms]);

    await wake(clock);
    expect(fired).toEqual([
      ["water", at(2025, 6, 3, 11, 24)],
      ["water", at(2025, 6, 2, 12, 48)],
    ]);
  });

  it("a viewer follows the list and never arms, records or fires", async () => {
    const clock = new FakeClock(at(2025, 6, 2, 12, 5));
    stored([fixed({ lastFired: 0 }), water()]);
    const lists: Reminder[][] = [];
    const stop = await watch_reminders({ now: clock.now, on_change: (list) => lists.push(list) });
    stops.push(stop);
    desktop.emit("wake:reminders");
    desktop.emit("reminders:changed", [fixed({ id: "other" })]);
    desktop.emit("reminders:changed", "not a list");
    await desktop.flush();
    expect(lists.map((list) => list.map((r) => r.id))).toEqual([["f", "water"], ["other"]]);
    stop();
    expect(desktop.calls_of("arm_wake")).toEqual([]);
    expect(desktop.calls_of("plugin:store|save")).toEqual([]);
  });

  it("logs a list it cannot read and disarms when torn down", async () => {
    expect_console("warn", /^\[reminders\] could not read the list: Error: locked/);
    desktop.fail("plugin:store|get", "locked");
    const { stop, fired } = await owner(new FakeClock(at(2025, 6, 2, 12)));
    stop();
    expect(fired).toEqual([]);
    expect(armed()).toEqual([null]);
  });
});
