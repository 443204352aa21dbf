// Local times below are Berlin's; the zone is set before any date is made.
process.env.TZ = "Europe/Berlin";

import { describe, expect, it } from "vitest";
import { fixed_reminder, spread_reminder } from "../test/reminders";
import {
  at_minutes,
  catch_up_window,
  day_slots,
  days_summary,
  first_emoji,
  format_in,
  format_when,
  is_valid_reminder,
  latest_missed_slot,
  next_due_reminder,
  next_fire_at,
  parse_clock,
  spread_slot_minutes,
  type Reminder,
} from ".";

const at = (month: number, day: number, hour: number, minute = 0) => new Date(2025, month - 1, day, hour, minute).getTime();
const clock_of = (time: number) => {
  const d = new Date(time);
  return `${d.getDate()}.${d.getMonth() + 1} ${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
};

const fixed = fixed_reminder;

const spread = spread_reminder;

describe("parse_clock", () => {
  it.each<[unknown, number | null]>([
    ["7:05", 425],
    ["07:05", 425],
    [" 23:59 ", 1439],
    ["0:00", 0],
    ["24:00", null],
    ["12:60", null],
    ["7:5", null],
    ["007:05", null],
    ["7.05", null],
    ["", null],
    [705, null],
  ])("%j is %j", (text, minutes) => {
    expect(parse_clock(text)).toBe(minutes);
  });
});

describe("format_in", () => {
  it.each([
    [29_000, "in under a minute"],
    [-60_000, "in under a minute"],
    [30_000, "in 1m"],
    [45 * 60_000, "in 45m"],
    [90 * 60_000, "in 1h 30m"],
    [120 * 60_000, "in 2h"],
  ])("%d ms ahead is %s", (ms, text) => {
    const now = at(6, 1, 9);
    expect(format_in(now + ms, now)).toBe(text);
  });

  it("format_when names today by the clock, then tomorrow, then the weekday", () => {
    const now = at(6, 2, 23, 30); // a Monday
    const clock = (time: number) => new Date(time).toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" });
    expect(format_when(at(6, 2, 23, 45), now)).toBe(clock(at(6, 2, 23, 45)));
    expect(format_when(at(6, 3, 0, 15), now)).toBe(`tomorrow at ${clock(at(6, 3, 0, 15))}`);
    const weekday = new Date(at(6, 4, 8)).toLocaleDateString(undefined, { weekday: "long" });
    expect(format_when(at(6, 4, 8), now)).toBe(`${weekday} at ${clock(at(6, 4, 8))}`);
  });
});

describe("days_summary", () => {
  it.each<[number[], string]>([
    [[], "Never — no days picked"],
    [[0, 1, 2, 3, 4, 5, 6], "Every day"],
    [[5, 4, 3, 2, 1], "Weekdays"],
    [[0, 6], "Weekends"],
    [[0, 1], "Mon, Sun"],
    [[1, 2, 3, 4, 5, 6], "Mon, Tue, Wed, Thu, Fri, Sat"],
    [[3, 3, 9], "Wed"],
  ])("%j is %s", (days, text) => {
    expect(days_summary(days)).toBe(text);
  });
});

describe("first_emoji", () => {
  it.each([
    ["  ❤️ love", "❤️"],
    ["👩‍👩‍👧 family", "👩‍👩‍👧"],
    ["1️⃣", "1️⃣"],
    ["🇩🇪", ""],
    ["Hi 😊", ""],
    ["", ""],
    ["☕", "☕"],
  ])("%j gives %j", (text, emoji) => {
    expect(first_emoji(text)).toBe(emoji);
  });
});

describe("spread slots", () => {
  it.each<[string, Partial<Reminder>, number[]]>([
    ["the built-in water reminder", {}, [600, 684, 768, 852, 936, 1020]],
    ["perDay 1: the from slot only", { perDay: 1 }, [600]],
    ["perDay 12.4: twelve", { perDay: 12.4, from: "08:00", to: "19:00" }, [480, 540, 600, 660, 720, 780, 840, 900, 960, 1020, 1080, 1140]],
    ["perDay 2.5 rounds up", { perDay: 2.5, from: "10:00", to: "12:00" }, [600, 660, 720]],
    ["halves of a minute round up", { perDay: 3, from: "10:00", to: "10:01" }, [600, 601, 601]],
    ["to not after from: 60 minutes", { perDay: 3, from: "10:00", to: "10:00" }, [600, 630, 660]],
    ["unreadable from: 09:00", { perDay: 2, from: "x", to: "09:30" }, [540, 570]],
    ["a span past midnight", { perDay: 3, from: "23:30", to: "00:10" }, [1410, 1440, 1470]],
  ])("%s", (_case, fields, minutes) => {
    expect(spread_slot_minutes(spread(fields))).toEqual(minutes);
  });

  it("puts the slots past midnight on the next day", () => {
    const slots = day_slots(spread({ perDay: 3, from: "23:30", to: "00:10" }), at(6, 2, 12));
    expect(slots.map(clock_of)).toEqual(["2.6 23:30", "3.6 00:00", "3.6 00:30"]);
  });
});

describe("next_fire_at", () => {
  it("of a reminder on one weekday, just after today's slot, is seven days on", () => {
    const monday = fixed({ days: [1], time: "09:00" });
    const after = at(6, 2, 9, 0) + 1;
    expect(clock_of(next_fire_at(monday, after, after) as number)).toBe("9.6 09:00");
  });

  it("after midnight is the rest of yesterday's span that passes midnight", () => {
    const late = spread({ perDay: 3, from: "23:30", to: "00:10" });
    const after = at(6, 3, 0, 0);
    expect(clock_of(next_fire_at(late, after, after) as number)).toBe("3.6 00:30");
  });

  it("is none when switched off or on no day; the earliest reminder is due first, the earlier on a tie", () => {
    const now = at(6, 2, 11);
    expect(next_fire_at(fixed({ enabled: false }), now, now)).toBeNull();
    expect(next_fire_at(fixed({ days: [] }), now, now)).toBeNull();
    const a = fixed({ id: "a" });
    const b = spread({ id: "b" }); // 11:24
    const c = fixed({ id: "c" });
    expect(next_due_reminder([a, b, c], now, now)).toEqual({ reminder: b, at: at(6, 2, 11, 24) });
    expect(next_due_reminder([a, c], now, now)?.reminder.id).toBe("a");
    expect(next_due_reminder([], now, now)).toBeNull();
  });
});

describe("latest_missed_slot and the catch-up windows", () => {
  it("is the latest slot of yesterday or today not later than now and after lastFired", () => {
    const now = at(6, 3, 11, 30);
    expect(latest_missed_slot(spread({ lastFired: at(5, 1, 0) }), now)).toBe(at(6, 3, 11, 24));
    expect(latest_missed_slot(spread({ lastFired: null }), at(6, 3, 9))).toBe(at(6, 2, 17));
    expect(latest_missed_slot(spread({ lastFired: at(6, 3, 11, 24) }), now)).toBeNull();
    expect(latest_missed_slot(fixed({ days: [], lastFired: 0 }), now)).toBeNull();
    expect([catch_up_window(fixed()), catch_up_window(spread())]).toEqual([1_800_000, 900_000]);
  });
});

describe("is_valid_reminder", () => {
  it.each<[string, unknown, boolean]>([
    ["a fixed reminder", fixed(), true],
    ["a spread reminder without the optional keys", (({ glyphImage: _g, glyphSize: _s, sound: _o, ...r }) => r)(spread()), true],
    ["no days at all picked", fixed({ days: [] }), true],
    ["without lastFired", (({ lastFired: _l, ...r }) => r)(fixed()), false],
    ["lastFired a text", { ...fixed(), lastFired: "now" }, false],
    ["an empty id", fixed({ id: "" }), false],
    ["a day 7", fixed({ days: [7] }), false],
    ["a day 1.5", fixed({ days: [1.5] }), false],
    ["time 24:00", fixed({ time: "24:00" }), false],
    ["glyph size 401", fixed({ glyphSize: 401 }), false],
    ["glyph size 400", fixed({ glyphSize: 400 }), true],
    ["duration 0", fixed({ durationMs: 0 }), false],
    ["perDay 13", spread({ perDay: 13 }), false],
    ["to unreadable", spread({ to: "5pm" }), false],
    ["another kind", { ...fixed(), kind: "weekly" }, false],
    ["a list", [fixed()], false],
  ])("%s: %s", (_case, value, valid) => {
    expect(is_valid_reminder(value)).toBe(valid);
  });
});

describe("the calendar around daylight-saving changes", () => {
  it.each([
    ["spring", 3, 28],
    ["autumn", 10, 24],
  ])("in %s each day keeps its slots once, at their local times", (_season, month, first_day) => {
    for (const reminder of [spread(), fixed({ time: "02:30" })]) {
      const slots: number[] = [];
      let after = at(month, first_day, 0);
      for (let next = next_fire_at(reminder, after, after); next !== null && next < at(month, first_day + 5, 0); ) {
        slots.push(next);
        after = next;
        next = next_fire_at(reminder, after, after);
      }
      const per_day = reminder.kind === "spread" ? 6 : 1;
      expect(slots).toHaveLength(5 * per_day);
      expect(new Set(slots.map((slot) => new Date(slot).getDate())).size).toBe(5);
      const wanted = reminder.kind === "spread" ? ["10:00", "11:24", "12:48", "14:12", "15:36", "17:00"] : ["02:30"];
      for (const slot of slots) {
        const shown = clock_of(slot).split(" ")[1] as string;
        // 02:30 does not exist on the spring day; the calendar moves it to 03:30.
        expect(wanted.includes(shown) || shown === "03:30").toBe(true);
      }
    }
    expect(at_minutes(at(3, 30, 12), 150)).toBe(at(3, 30, 3, 30));
  });
});

describe("spreads across the hour the clocks skip or repeat", () => {
  // Each case runs in its own zone; the file's zone comes back after it.
  function in_zone<T>(zone: string, run: () => T): T {
    const before = process.env.TZ;
    process.env.TZ = zone;
    try {
      return run();
    } finally {
      process.env.TZ = before;
    }
  }

  it.each<[string, string, number, string, string, string[]]>([
    // 02:00 and 02:45 do not exist: they land at 03:00 and 03:45, around the 03:30 slot.
    ["Europe/Berlin", "2025-03-30", 5, "00:30", "03:30", ["00:30", "01:15", "03:00", "03:30", "03:45"]],
    ["America/New_York", "2025-03-09", 12, "00:00", "05:00",
      ["00:00", "00:27", "00:55", "01:22", "01:49", "03:11", "03:16", "03:38", "03:44", "04:05", "04:33", "05:00"]],
    // 02:00 lands on the 03:00 slot: one slot, not two.
    ["Australia/Sydney", "2025-10-05", 4, "01:00", "04:00", ["01:00", "03:00", "04:00"]],
    // Half an hour skipped: 02:15 lands on 02:45.
    ["Australia/Lord_Howe", "2025-10-05", 3, "01:45", "02:45", ["01:45", "02:45"]],
    // The repeated hour: each slot once, at its first occurrence.
    ["Europe/Berlin", "2025-10-26", 5, "00:30", "03:30", ["00:30", "01:15", "02:00", "02:45", "03:30"]],
    ["America/New_York", "2025-11-02", 5, "00:00", "02:00", ["00:00", "00:30", "01:00", "01:30", "02:00"]],
    ["Australia/Sydney", "2025-04-06", 3, "01:30", "03:30", ["01:30", "02:30", "03:30"]],
  ])("in %s on %s, %d a day from %s to %s, every slot comes once, in order", (zone, date, perDay, from, to, want) =>
    in_zone(zone, () => {
      const [y, m, d] = date.split("-").map(Number) as [number, number, number];
      const reminder = spread({ perDay, from, to });
      const start = new Date(y, m - 1, d, 0, 0).getTime();
      const end = new Date(y, m - 1, d + 1, 0, 0).getTime();
      const text = (time: number) =>
        new Intl.DateTimeFormat("en-GB", { hour: "2-digit", minute: "2-digit", hourCycle: "h23", timeZone: zone }).format(time);

      const slots = day_slots(reminder, new Date(y, m - 1, d, 12).getTime());
      expect(slots.map(text)).toEqual(want);
      expect(slots.every((slot, i) => i === 0 || slot > (slots[i - 1] as number))).toBe(true);

      const walked: number[] = [];
      for (let after = start - 1; ; ) {
        const next = next_fire_at(reminder, after, after);
        if (next === null || next >= end) break;
        walked.push(next);
        after = next;
      }
      expect(walked).toEqual(slots);

      // Each slot is also the latest missed one just after it comes.
      for (const [i, slot] of slots.entries()) {
        const last = i === 0 ? start - 1 : (slots[i - 1] as number);
        expect(latest_missed_slot({ ...reminder, lastFired: last }, slot + 1)).toBe(slot);
      }
    }),
  );
});
