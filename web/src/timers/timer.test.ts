import { describe, expect, it } from "vitest";
import {
  due_at,
  format_remaining,
  next_tick_delay,
  next_wake_at,
  parse_duration,
  remaining_ms,
  sanitize_timers,
  sort_timers,
  timer_label_from_text,
  timer_title,
  type Timer,
} from ".";

const T = 1_765_000_000_000;

function timer(fields: Partial<Timer>): Timer {
  return {
    id: "t",
    label: "",
    durationMs: 300_000,
    startedAt: T,
    pausedAccumulatedMs: 0,
    pausedAt: null,
    firedAt: null,
    ...fields,
  };
}

const EMPTY = "Enter a duration. Try 5, 90s, 1h30 or 2:30.";
const ZERO = "A timer needs a duration above zero.";
const OVER_59 = "Minutes and seconds only go up to 59. Try 5, 90s, 1h30 or 2:30.";
const UNREADABLE = "Cannot read that. Try 5, 90s, 1h30 or 2:30.";
const TOO_LONG = "A timer can run for at most 100 days.";

describe("parse_duration", () => {
  it.each<[string, number | string]>([
    ["5", 300_000],
    ["90s", 90_000],
    ["1h30", 5_400_000],
    ["1.5h", 5_400_000],
    ["1m30", 90_000],
    ["2:30", 150_000],
    ["1:02:03", 3_723_000],
    ["1h1h", 7_200_000],
    ["1 30", 7_800_000],
    ["  1 H 30  ", 5_400_000],
    ["90:00", 5_400_000],
    ["0:05", 5_000],
    ["2 hours 5 minutes 3 seconds", 7_503_000],
    ["1hr30min15", 5_415_000],
    ["1.5", 90_000],
    ["0.0004s", ZERO],
    ["", EMPTY],
    ["   ", EMPTY],
    ["0", ZERO],
    ["0:00", ZERO],
    ["-5", ZERO],
    ["0:60", OVER_59],
    ["1:2:3:4", OVER_59],
    ["5:", OVER_59],
    ["5x", UNREADABLE],
    [".5", UNREADABLE],
    ["30s5", UNREADABLE],
    ["1.", UNREADABLE],
    ["h", UNREADABLE],
    ["1e5", UNREADABLE],
    ["constructor", UNREADABLE],
    ["9".repeat(400), UNREADABLE],
    ["2400h", 8_640_000_000],
    ["2400h0m1s", TOO_LONG],
    ["144000", 8_640_000_000],
    ["9999999999999999", TOO_LONG],
    ["9999999999:00:00", TOO_LONG],
  ])("%j gives %j", (text, want) => {
    expect(parse_duration(text)).toEqual(typeof want === "number" ? { ok: true, ms: want } : { ok: false, reason: want });
  });
});

describe("format_remaining", () => {
  it.each([
    [0, "0:00"],
    [-5_000, "0:00"],
    [Number.NaN, "0:00"],
    [1, "0:01"],
    [59_001, "1:00"],
    [61_000, "1:01"],
    [3_599_000, "59:59"],
    [3_600_000, "1:00:00"],
    [36_610_000, "10:10:10"],
  ])("%d ms is %s", (ms, text) => {
    expect(format_remaining(ms)).toBe(text);
  });
});

describe("remaining time", () => {
  it("counts paused time out and stops at zero", () => {
    const paused = timer({ pausedAt: T + 60_000, pausedAccumulatedMs: 10_000 });
    expect(remaining_ms(paused, T + 999_999)).toBe(250_000);
    expect(remaining_ms(timer({}), T + 400_000)).toBe(0);
    expect(remaining_ms(timer({ firedAt: T }), T)).toBe(0);
    expect(remaining_ms(timer({ startedAt: T + 5_000 }), T)).toBe(300_000);
    expect(due_at(timer({ pausedAccumulatedMs: 30_000 }))).toBe(T + 330_000);
    expect(due_at(paused)).toBeNull();
  });
});

describe("next_tick_delay and next_wake_at", () => {
  it.each<[string, Timer[], number | null]>([
    ["2,300 ms left", [timer({ durationMs: 2_300 })], 300],
    ["5 ms left", [timer({ durationMs: 5 })], 16],
    ["exactly 3,000 ms left", [timer({ durationMs: 3_000 })], 1_000],
    ["run out, not yet fired", [timer({ durationMs: 1, startedAt: T - 10_000 })], 1_000],
    ["fired 9,900 ms ago", [timer({ firedAt: T - 9_900 })], 100],
    ["fired long ago", [timer({ firedAt: T - 60_000 })], 16],
    ["paused only", [timer({ pausedAt: T })], null],
    ["nothing", [], null],
    ["the smallest wins", [timer({ durationMs: 2_700 }), timer({ durationMs: 10_450 })], 450],
  ])("%s", (_case, list, delay) => {
    expect(next_tick_delay(list, T)).toBe(delay);
  });

  it("wakes at the earliest due time or end of a linger; paused timers never", () => {
    expect(next_wake_at([timer({ pausedAt: T })])).toBeNull();
    expect(next_wake_at([timer({ durationMs: 60_000 }), timer({ firedAt: T + 40_000 })])).toBe(T + 50_000);
    expect(next_wake_at([timer({ durationMs: 60_000 }), timer({ firedAt: T + 55_000 })])).toBe(T + 60_000);
  });
});

describe("sort_timers", () => {
  it("puts fired first, then running, then paused; then by time left; then by start", () => {
    const list = [
      timer({ id: "paused", pausedAt: T }),
      timer({ id: "long", durationMs: 600_000 }),
      timer({ id: "short later", durationMs: 60_000, startedAt: T + 1 }),
      timer({ id: "fired", firedAt: T }),
      timer({ id: "short", durationMs: 60_001 }),
      timer({ id: "paused less", durationMs: 100_000, pausedAt: T }),
    ];
    const now = T + 1;
    expect(sort_timers(list, now).map((t) => t.id)).toEqual([
      "fired",
      "short",
      "short later",
      "long",
      "paused less",
      "paused",
    ]);
    expect(list[0]?.id).toBe("paused");
  });
});

describe("titles and labels", () => {
  it.each([
    ["Tea", "Tea"],
    ["  ", "Untitled"],
    ["", "Untitled"],
  ])("timer_title of %j is %j", (label, title) => {
    expect(timer_title(timer({ label }))).toBe(title);
  });

  it.each([
    ["\n  \n  Boil eggs  \nsecond", "Boil eggs"],
    ["", ""],
    [" \n\t\n", ""],
    ["x".repeat(100), "x".repeat(90)],
    ["a\r\nb", "a"],
  ])("timer_label_from_text(%j) is %j", (text, label) => {
    expect(timer_label_from_text(text)).toBe(label);
  });
});

describe("sanitize_timers", () => {
  it.each([null, "timers", 5, { 0: {} }])("a store value that is no list (%j) gives no timers", (value) => {
    expect(sanitize_timers(value)).toEqual([]);
  });

  it("drops odd entries, rounds numbers and keeps exactly the seven keys", () => {
    const file = [
      null,
      "t",
      [],
      { id: "", durationMs: 1, startedAt: 0 },
      { id: 7, durationMs: 1, startedAt: 0 },
      { id: "text duration", durationMs: "300000", startedAt: 0 },
      { id: "zero", durationMs: 0, startedAt: 0 },
      { id: "infinite", durationMs: 1e400, startedAt: 0 },
      { id: "no start", durationMs: 1000 },
      { id: "bare", durationMs: 1000.5, startedAt: 10.5, extra: true },
      {
        id: "full",
        label: "Tea",
        durationMs: 60_000,
        startedAt: T,
        pausedAccumulatedMs: -4,
        pausedAt: T + 0.4,
        firedAt: "soon",
      },
      // A taken id: the first valid entry keeps it.
      { id: "bare", durationMs: 5000, startedAt: 0 },
      { id: "dropped first", durationMs: 0, startedAt: 0 },
      { id: "dropped first", durationMs: 7, startedAt: 0 },
    ];
    expect(sanitize_timers(file)).toStrictEqual([
      { id: "bare", label: "", durationMs: 1001, startedAt: 11, pausedAccumulatedMs: 0, pausedAt: null, firedAt: null },
      { id: "full", label: "Tea", durationMs: 60_000, startedAt: T, pausedAccumulatedMs: 0, pausedAt: T, firedAt: null },
      { id: "dropped first", label: "", durationMs: 7, startedAt: 0, pausedAccumulatedMs: 0, pausedAt: null, firedAt: null },
    ]);
  });
});
