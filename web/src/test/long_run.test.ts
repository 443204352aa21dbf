// Weeks of the mascot page's two owner engines on a simulated clock, stepped from one pending event
// to the next: the machine sleeps for minutes and days, the program is quit and started again, the
// clock is set back and forward, and both daylight-saving changes of Berlin pass. What fired is
// compared with what the catch-up rules allow, worked out here from the slots and the gaps alone.
process.env.TZ = "Europe/Berlin";

import { describe, expect, it } from "vitest";
import { add_reminder, watch_reminders, type Reminder } from "../reminders";
import { start_timer, toggle_pause, watch_timers, type Timer } from "../timers";
import { FakeClock } from "./fake_clock";
import { desktop } from "./fake_shell";
import { fixed_reminder, spread_reminder } from "./reminders";

const SECOND = 1_000;
const MINUTE = 60_000;
const HOUR = 3_600_000;
const DAY = 86_400_000;
const TIMER_CATCH_UP = 300_000;
const FIXED_WINDOW = 1_800_000;
const SPREAD_WINDOW = 900_000;
const DAYS = 30;

/** A small seeded generator, so every run takes the same path. */
function seeded(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4_294_967_296;
  };
}

// Replies and events of the fake bridge are promise work only: one macrotask turn drains them.
const flush = () => new Promise<void>((resolve) => setImmediate(resolve));

/** A reminder and the minutes of its slots on a day it is due (past 1,440: the next day). */
interface Plan {
  reminder: Reminder;
  minutes: number[];
  days: number[];
}

const EVERY_DAY = [0, 1, 2, 3, 4, 5, 6];
const fixed = (id: string, time: string, days: number[], extra: Partial<Reminder> = {}): Plan => {
  const [h, m] = time.split(":").map(Number) as [number, number];
  return { reminder: fixed_reminder({ id, time, days, ...extra }), minutes: [h * 60 + m], days };
};
const spread = (id: string, fields: Partial<Reminder>, minutes: number[]): Plan => ({
  reminder: spread_reminder({ id, ...fields }),
  minutes,
  days: EVERY_DAY,
});

function plans(start: number): Plan[] {
  return [
    fixed("noon", "12:00", EVERY_DAY, { lastFired: start }),
    // Falls in the hour that spring skips and in the hour that autumn repeats.
    fixed("night", "2:30", EVERY_DAY, { lastFired: start }),
    fixed("weekdays", "07:15", [1, 2, 3, 4, 5], { lastFired: start }),
    fixed("weekend", "23:59", [0, 6], { lastFired: start }),
    // Never checked before: the first check only starts counting.
    spread("water", { lastFired: null }, [600, 684, 768, 852, 936, 1020]),
    spread("small hours", { perDay: 4, from: "01:00", to: "04:00", lastFired: start }, [60, 120, 180, 240]),
    // `to` before `from`: one hour from 23:30, into the next day.
    spread("late", { perDay: 3, from: "23:30", to: "23:00", lastFired: start }, [1410, 1440, 1470]),
    spread("busy", { perDay: 12, from: "08:00", to: "20:00", lastFired: start }, [
      480, 545, 611, 676, 742, 807, 873, 938, 1004, 1069, 1135, 1200,
    ]),
    fixed("off", "09:00", EVERY_DAY, { enabled: false, lastFired: start }),
    fixed("no days", "09:00", [], { lastFired: start }),
  ];
}

/** Every slot instant of a plan between two times, worked out from the local calendar. */
function slots_of(plan: Plan, from: number, to: number): number[] {
  if (plan.reminder.enabled !== true) return [];
  const found = new Set<number>();
  const first = new Date(from - 2 * DAY);
  for (let d = 0; ; d++) {
    const day = new Date(first.getFullYear(), first.getMonth(), first.getDate() + d);
    if (day.getTime() > to + DAY) break;
    for (const minutes of plan.minutes) {
      const slot = new Date(day.getFullYear(), day.getMonth(), day.getDate(), 0, minutes);
      // A fixed slot counts on the weekday it falls on; a spread day's slots all belong to its day.
      const weekday = plan.reminder.kind === "fixed" ? slot.getDay() : day.getDay();
      if (plan.days.includes(weekday)) found.add(slot.getTime());
    }
  }
  return [...found].sort((a, b) => a - b);
}

/** A stretch of wall time that the program saw pass without a jump, and how it began. */
interface Segment {
  from: number;
  to: number;
  began: "start" | "wake" | "clock set";
}

interface Tracked {
  due: number;
  duration: number;
  paused: number;
  /** Segment and wall time of the last start or resume. */
  segment: number;
  changed: number;
}

interface Fired {
  id: string;
  at: number;
}

class LongRun {
  readonly clock: FakeClock;
  readonly random: () => number;
  readonly segments: Segment[] = [];
  readonly timers = new Map<string, Tracked>();
  readonly timer_fires: (Fired & { timer: Timer })[] = [];
  readonly reminder_fires: (Fired & { slot: number })[] = [];
  readonly added = new Map<string, { plan: Plan; segment: number; at: number }>();
  readonly wakes = { timers: 0, reminders: 0 };
  private stops: (() => void)[] = [];
  private running = false;
  private next_begin: Segment["began"] = "start";
  steps = 0;

  constructor(start: number, seed: number) {
    this.clock = new FakeClock(start);
    this.random = seeded(seed);
  }

  private get segment(): Segment {
    return this.segments.at(-1) as Segment;
  }

  private async start_engines(): Promise<void> {
    this.stops.push(
      await watch_timers({
        ...this.clock.options,
        on_complete: (timer) => this.timer_fires.push({ id: timer.id, at: this.clock.now(), timer }),
      }),
    );
    this.stops.push(
      await watch_reminders({
        now: this.clock.now,
        on_fire: (reminder, slot) => this.reminder_fires.push({ id: reminder.id, slot, at: this.clock.now() }),
      }),
    );
    this.running = true;
  }

  /** The core's wake-up threads: each armed one emits once the wall clock has reached it. */
  private async wake_due(): Promise<void> {
    for (const kind of ["timers", "reminders"] as const) {
      const at = desktop.wakes.get(kind);
      if (typeof at !== "number" || at > this.clock.time) continue;
      desktop.wakes.set(kind, null);
      this.wakes[kind] += 1;
      desktop.emit(`wake:${kind}`);
      await flush();
    }
  }

  private next_wake(): number | null {
    let at: number | null = null;
    for (const value of desktop.wakes.values()) if (typeof value === "number" && (at === null || value < at)) at = value;
    return at;
  }

  async start_timer(duration: number): Promise<string> {
    const { id } = await start_timer(duration, `t${this.timers.size}`, this.clock.now());
    const now = this.clock.now();
    this.timers.set(id, { due: now + duration, duration, paused: 0, segment: this.segments.length - 1, changed: now });
    await flush();
    return id;
  }

  /** The user's actions in one stretch: timers started every so often, some paused for a while. */
  private actions(from: number, to: number): { at: number; run: () => Promise<void> }[] {
    const list: { at: number; run: () => Promise<void> }[] = [];
    const durations = [SECOND, 30 * SECOND, 2 * MINUTE, 5 * MINUTE, 5 * MINUTE, 12 * MINUTE, 25 * MINUTE, 90 * MINUTE];
    const minutes = (low: number, high: number) => Math.round((low + this.random() * (high - low)) * MINUTE);
    for (let at = from + minutes(20, 180); at < to; at += minutes(30, 210)) {
      const duration = durations[Math.floor(this.random() * durations.length)] as number;
      const pause_at = at + Math.round(duration * (0.2 + 0.5 * this.random()));
      const pause_for = minutes(1, 10);
      const pausing = duration >= 2 * MINUTE && this.random() < 0.3 && pause_at + pause_for < to;
      let id = "";
      list.push({ at, run: async () => void (id = await this.start_timer(duration)) });
      if (!pausing) continue;
      list.push({ at: pause_at, run: async () => void (await toggle_pause(id, this.clock.now())) });
      list.push({
        at: pause_at + pause_for,
        run: async () => {
          await toggle_pause(id, this.clock.now());
          const tracked = this.timers.get(id) as Tracked;
          tracked.due += pause_for;
          tracked.paused += pause_for;
          tracked.segment = this.segments.length - 1;
          tracked.changed = this.clock.now();
        },
      });
    }
    return list;
  }

  /** The program runs and the machine is awake for `ms`, the wall clock moving on steadily. */
  async run(ms: number, extra: { at: number; run: () => Promise<void> }[] = []): Promise<void> {
    const end = this.clock.time + ms;
    this.segments.push({ from: this.clock.time, to: this.clock.time, began: this.next_begin });
    if (!this.running) await this.start_engines();
    const actions = [...this.actions(this.clock.time, end), ...extra].sort((a, b) => a.at - b.at);
    await this.wake_due();
    for (;;) {
      const candidates = [end, this.clock.next_due(), this.next_wake(), actions[0]?.at ?? null];
      const next = Math.min(...candidates.filter((at): at is number => at !== null));
      if (next > end) break;
      await this.clock.advance_to(next, flush);
      this.steps += 1;
      await this.wake_due();
      while (actions.length > 0 && (actions[0] as { at: number }).at <= this.clock.time) {
        await (actions.shift() as { run: () => Promise<void> }).run();
        await flush();
      }
      this.segment.to = this.clock.time;
      if (this.clock.time >= end && (this.clock.next_due() ?? Infinity) > end && (this.next_wake() ?? Infinity) > end) break;
    }
    this.segment.to = this.clock.time;
  }

  /** The machine sleeps: nothing runs, and the page's pending timers come late by the same time. */
  sleep(ms: number): void {
    this.clock.jump(this.clock.time + ms);
    this.next_begin = "wake";
  }

  set_clock(by: number): void {
    this.clock.jump(this.clock.time + by);
    this.next_begin = "clock set";
  }

  /** The program is quit and started again `ms` later. */
  async quit(ms: number): Promise<void> {
    for (const stop of this.stops) stop();
    this.stops = [];
    this.running = false;
    await flush();
    this.clock.set(this.clock.time + ms);
    this.next_begin = "start";
  }

  stop(): void {
    for (const stop of this.stops) stop();
    this.stops = [];
  }

  /** When each timer must have fired by the rules, or null when it must not have. */
  expected_timer_fires(): Map<string, number | null> {
    const expected = new Map<string, number | null>();
    for (const [id, timer] of this.timers) {
      let at: number | null = null;
      for (let j = timer.segment; j < this.segments.length; j++) {
        const segment = this.segments[j] as Segment;
        const due = j === timer.segment ? Math.max(timer.due, timer.changed) : timer.due;
        if (due > segment.to) continue;
        if (due >= segment.from) at = due;
        // Ran out while nothing ran: a late start fires it only within the catch-up limit.
        else if (segment.began !== "start" || segment.from - due <= TIMER_CATCH_UP) at = segment.from;
        break;
      }
      expected.set(id, at);
    }
    return expected;
  }

  /** The slots the rules fire, with the time each fires, worked out from the segments. */
  expected_reminder_fires(start: number): (Fired & { slot: number })[] {
    const all = [
      ...plans(start).map((plan) => ({ plan, segment: 0, at: start })),
      ...this.added.values(),
    ];
    const fires: (Fired & { slot: number })[] = [];
    for (const { plan, segment: first, at } of all) {
      const slots = slots_of(plan, start, this.clock.time);
      const window = plan.reminder.kind === "fixed" ? FIXED_WINDOW : SPREAD_WINDOW;
      let handled = at;
      for (let j = first; j < this.segments.length; j++) {
        const segment = this.segments[j] as Segment;
        const from = j === first ? at : segment.from;
        if (from > handled) {
          const missed = slots.filter((slot) => slot > handled && slot <= from).at(-1);
          if (missed !== undefined && from - missed <= window) fires.push({ id: plan.reminder.id, slot: missed, at: from });
        }
        for (const slot of slots)
          if (slot > Math.max(handled, from) && slot <= segment.to) fires.push({ id: plan.reminder.id, slot, at: slot });
        handled = Math.max(handled, segment.to);
      }
    }
    return fires;
  }
}

async function simulate(start: number, seed: number, dst: number): Promise<LongRun> {
  const sim = new LongRun(start, seed);
  desktop.write_file("prefs.json", { prefs: { reminders: plans(start).map((plan) => plan.reminder) } });
  const until = (at: number) => Math.max(0, at - sim.clock.time);
  // The night of the clock change passes while the program runs.
  const quiet_from = dst - 6 * HOUR;
  const quiet_to = dst + 6 * HOUR;
  const gaps: [day: number, hour: number, gap: (sim: LongRun) => Promise<void> | void][] = [
    [1, 11.85, (s) => s.sleep(20 * MINUTE)], // wakes 20 min after 12:00: the slot still fires
    [2, 11.85, (s) => s.sleep(41 * MINUTE)], // 31 min after: recorded, not fired
    [3, 9.7, (s) => s.sleep(16 * MINUTE)], // busy's 10:11 slot 15 min late, water's 10:00 16 min late
    // A timer that ran out at most 5 minutes before the start still fires; one longer ago is dropped.
    [4, 14, async (s) => (await s.start_timer(2 * MINUTE), await s.quit(4 * MINUTE))],
    [5, 16, async (s) => (await s.start_timer(MINUTE), s.sleep(2 * DAY + 3 * HOUR))],
    [8, 10, (s) => s.set_clock(-2 * HOUR)],
    [9, 15, (s) => s.quit(DAY)],
    [11, 13, (s) => s.set_clock(3 * HOUR)],
    [12, 8.2, async (s) => (await s.start_timer(MINUTE), await s.quit(7 * MINUTE))],
    [13, 20, (s) => s.set_clock(-5 * MINUTE)],
    [17, 1.5, (s) => s.sleep(50 * MINUTE)],
    [20, 23.9, (s) => s.sleep(3 * DAY + 12 * HOUR + 17 * MINUTE)],
    [26, 7, (s) => s.quit(2 * HOUR)],
  ];
  const day_zero = new Date(start).setHours(0, 0, 0, 0);
  const stations = gaps
    .map(([day, hour, gap]) => ({ at: new Date(day_zero).setDate(new Date(day_zero).getDate() + day) + hour * HOUR, gap }))
    .sort((a, b) => a.at - b.at);
  // Short naps now and then, away from the clock change.
  for (let at = start + 5 * HOUR; at < start + DAYS * DAY; at += Math.round((7 + 30 * sim.random()) * HOUR)) {
    if (at > quiet_from - DAY && at < quiet_to) continue;
    const minutes = 1 + Math.floor(sim.random() * 20);
    stations.push({ at, gap: (s) => s.sleep(minutes * MINUTE) });
  }
  stations.sort((a, b) => a.at - b.at);
  const add_at = start + 3 * DAY + 17 * HOUR;
  const add = {
    at: add_at,
    run: async () => {
      const { id } = await add_reminder("c", "fixed", sim.clock.now());
      // A new fixed reminder is due at 12:00 every day.
      const plan = fixed(id, "12:00", EVERY_DAY);
      sim.added.set(id, { plan, segment: sim.segments.length - 1, at: sim.clock.now() });
    },
  };
  let pending_add = true;
  for (const station of stations) {
    if (station.at <= sim.clock.time) continue;
    const extra = pending_add && add.at < station.at && add.at >= sim.clock.time ? [add] : [];
    if (extra.length) pending_add = false;
    await sim.run(until(station.at), extra);
    await station.gap(sim);
  }
  await sim.run(until(start + DAYS * DAY));
  sim.stop();
  await flush();
  return sim;
}

describe.each([
  // Spring: 29 March 2026, 02:00 becomes 03:00. Autumn: 25 October 2026, 03:00 becomes 02:00.
  { season: "spring", start: new Date(2026, 2, 14, 8, 0).getTime(), dst: new Date(2026, 2, 29, 3, 0).getTime(), seed: 7 },
  { season: "autumn", start: new Date(2026, 9, 10, 8, 0).getTime(), dst: new Date(2026, 9, 25, 2, 0).getTime(), seed: 11 },
])("30 days with the clock change in $season", ({ start, dst, seed }) => {
  it("fires every slot and timer once, as the catch-up rules say, and nothing twice", async () => {
    const sim = await simulate(start, seed, dst);

    const seen_slots = new Set(sim.reminder_fires.map((fire) => `${fire.id} ${fire.slot}`));
    expect(seen_slots.size, "a slot fired twice").toBe(sim.reminder_fires.length);
    const fired_ids = sim.timer_fires.map((fire) => fire.id);
    expect(new Set(fired_ids).size, "a timer fired twice").toBe(fired_ids.length);

    const key = (fire: Fired & { slot: number }) =>
      `${fire.id} slot ${new Date(fire.slot).toString().slice(0, 24)} at ${new Date(fire.at).toString().slice(0, 24)}`;
    const got = new Set(sim.reminder_fires.map(key));
    const want = new Set(sim.expected_reminder_fires(start).map(key));
    expect({ missing: [...want].filter((k) => !got.has(k)), extra: [...got].filter((k) => !want.has(k)) }).toEqual({
      missing: [],
      extra: [],
    });
    expect(got.size).toBe(want.size);

    const expected = sim.expected_timer_fires();
    const actual = new Map(sim.timer_fires.map((fire) => [fire.id, fire.at]));
    for (const [id, at] of expected) expect([id, actual.get(id) ?? null]).toEqual([id, at]);
    expect(actual.size).toBe([...expected.values()].filter((at) => at !== null).length);
    for (const { id, timer } of sim.timer_fires) {
      const tracked = sim.timers.get(id) as Tracked;
      expect(timer.pausedAccumulatedMs).toBe(tracked.paused);
      expect(timer.startedAt + timer.pausedAccumulatedMs + timer.durationMs).toBe(tracked.due);
    }

    // Every rule was put to work: late fires at a start and after a sleep, drops, late slots.
    const late_at_start = sim.timer_fires.filter(({ id, at }) => at > (sim.timers.get(id) as Tracked).due);
    expect(late_at_start.length).toBeGreaterThanOrEqual(2);
    expect([...expected.values()].filter((at) => at === null).length).toBeGreaterThanOrEqual(1);
    const caught_up = sim.reminder_fires.filter((fire) => fire.at > fire.slot);
    expect(caught_up.length).toBeGreaterThanOrEqual(3);

    // The run crossed the clock change awake, and the tests' own calendar sees the change.
    expect(sim.segments.some((segment) => segment.from < dst - HOUR && segment.to > dst + HOUR)).toBe(true);
    expect(new Date(dst - 2 * HOUR).getTimezoneOffset()).not.toBe(new Date(dst + 2 * HOUR).getTimezoneOffset());

    const dropped = [...expected.values()].filter((at) => at === null).length;
    console.log(
      `simulated ${((sim.clock.time - start) / DAY).toFixed(1)} days in ${sim.segments.length} stretches, ${sim.steps} steps: ` +
        `${sim.reminder_fires.length} reminder slots fired, ${sim.timers.size} timers started, ` +
        `${sim.timer_fires.length} fired (${late_at_start.length} late), ${dropped} dropped or still counting, ` +
        `${caught_up.length} slots caught up late, ` +
        `${sim.wakes.timers} + ${sim.wakes.reminders} wake-ups`,
    );
  }, 60_000);
});
