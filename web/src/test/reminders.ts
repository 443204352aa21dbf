// A reminder of each kind, for the scheduler's tests.
import type { Reminder } from "../prefs/records";

export function fixed_reminder(fields: Partial<Reminder> = {}): Reminder {
  return {
    id: "f",
    categoryId: "c",
    kind: "fixed",
    label: "Stretch",
    emoji: "🏃",
    glyphImage: null,
    glyphSize: null,
    sound: null,
    durationMs: 10_000,
    enabled: true,
    lastFired: null,
    time: "12:00",
    days: [0, 1, 2, 3, 4, 5, 6],
    ...fields,
  };
}

/** The built-in water reminder's schedule: six a day from 10:00 to 17:00. */
export function spread_reminder(fields: Partial<Reminder> = {}): Reminder {
  const { time: _time, days: _days, ...base } = fixed_reminder({ id: "s", kind: "spread" });
  return { ...base, perDay: 6, from: "10:00", to: "17:00", ...fields };
}
