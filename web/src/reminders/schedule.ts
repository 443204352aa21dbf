// The reminder record's validation, the slots of a day and the texts that describe schedules.
// Times are epoch milliseconds; days and times of day follow the local calendar.
import type { Reminder, ReminderKind } from "../prefs/records";

export type { Reminder, ReminderKind };

export interface DueReminder {
  reminder: Reminder;
  at: number;
}

export interface WeekdayInfo {
  day: number;
  short: string;
  name: string;
}

export const REMINDERS_EVENT = "reminders:changed";
export const REMINDERS_TEST_EVENT = "reminders:test";
export const REMINDERS_WAKE_KIND = "reminders";
export const REMINDERS_WAKE_EVENT = "wake:reminders";
export const DAY_MS = 86_400_000;
export const NOON_MINUTES = 720;
export const SPREAD_FALLBACK_START = 540;
export const SPREAD_FALLBACK_SPAN = 60;
export const FIXED_CATCH_UP_MS = 1_800_000;
export const SPREAD_CATCH_UP_MS = 900_000;

export const reminder_durations: readonly number[] = Object.freeze([5, 10, 20, 30, 60]);
export const glyph_sizes: readonly number[] = Object.freeze([20, 28, 36, 48, 64, 96, 128]);
export const emoji_picks: readonly string[] = Object.freeze([
  "\u{1F60A}",
  "\u{1F602}",
  "\u{1F44B}",
  "\u2615",
  "\u{1F4BC}",
  "\u{1F389}",
  "\u{1F680}",
  "\u{1F525}",
  "\u2764\uFE0F",
  "\u2705",
  "\u{1F3C3}",
  "\u{1F319}",
]);
export const weekdays: readonly WeekdayInfo[] = Object.freeze(
  (
    [
      [1, "M", "Monday"],
      [2, "T", "Tuesday"],
      [3, "W", "Wednesday"],
      [4, "T", "Thursday"],
      [5, "F", "Friday"],
      [6, "S", "Saturday"],
      [0, "S", "Sunday"],
    ] as const
  ).map(([day, short, name]) => Object.freeze({ day, short, name })),
);

const CLOCK = /^(\d{1,2}):(\d{2})$/;

/** Minutes after midnight of "H:MM" or "HH:MM", or null. */
export function parse_clock(text: unknown): number | null {
  if (typeof text !== "string") return null;
  const clock = CLOCK.exec(text.trim());
  if (!clock) return null;
  const hour = Number(clock[1]);
  const minute = Number(clock[2]);
  return hour <= 23 && minute <= 59 ? hour * 60 + minute : null;
}

/** The local date of `time` at minute `minutes` of its day; 1,440 and more roll into later days. */
export function at_minutes(time: number, minutes: number): number {
  const date = new Date(time);
  date.setHours(Math.floor(minutes / 60), minutes % 60, 0, 0);
  return date.getTime();
}

export function format_clock(time: number): string {
  return new Date(time).toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" });
}

export function format_in(at: number, now: number): string {
  const n = Math.max(0, Math.round((at - now) / 60_000));
  if (n === 0) return "in under a minute";
  const h = Math.floor(n / 60);
  const m = n % 60;
  if (h === 0) return `in ${m}m`;
  return m === 0 ? `in ${h}h` : `in ${h}h ${m}m`;
}

function local_midnight(time: number): number {
  return at_minutes(time, 0);
}

export function format_when(at: number, now: number): string {
  const clock = format_clock(at);
  const days = Math.round((local_midnight(at) - local_midnight(now)) / DAY_MS);
  if (days <= 0) return clock;
  if (days === 1) return `tomorrow at ${clock}`;
  return `${new Date(at).toLocaleDateString(undefined, { weekday: "long" })} at ${clock}`;
}

function same_days(picked: WeekdayInfo[], wanted: number[]): boolean {
  return picked.length === wanted.length && picked.every((info) => wanted.includes(info.day));
}

export function days_summary(days: readonly number[]): string {
  const picked = weekdays.filter((info) => days.includes(info.day));
  if (picked.length === 0) return "Never — no days picked";
  if (picked.length === 7) return "Every day";
  if (same_days(picked, [1, 2, 3, 4, 5])) return "Weekdays";
  if (same_days(picked, [6, 0])) return "Weekends";
  return picked.map((info) => info.name.slice(0, 3)).join(", ");
}

const PICTOGRAPHIC = /\p{Extended_Pictographic}|\u20E3/u;

/** The first character of the trimmed text when it is an emoji; else "". */
export function first_emoji(text: string): string {
  const trimmed = text.trim();
  if (trimmed === "") return "";
  let first: string;
  if (typeof Intl.Segmenter === "function") {
    const segment = new Intl.Segmenter(undefined, { granularity: "grapheme" }).segment(trimmed)[Symbol.iterator]().next();
    first = segment.done ? "" : segment.value.segment;
  } else {
    first = String.fromCodePoint(trimmed.codePointAt(0) as number);
  }
  return PICTOGRAPHIC.test(first) ? first : "";
}

export function noon_of(time: number): number {
  return at_minutes(time, NOON_MINUTES);
}

function picked_days(reminder: Reminder): number[] {
  return Array.isArray(reminder.days) ? reminder.days : [];
}

export function fixed_slot(reminder: Reminder, day: number): number | null {
  const minutes = parse_clock(reminder.time);
  if (minutes === null) return null;
  const slot = at_minutes(day, minutes);
  return picked_days(reminder).includes(new Date(slot).getDay()) ? slot : null;
}

export function spread_slot_minutes(reminder: Reminder): number[] {
  const per_day = Number(reminder.perDay);
  const n = Number.isFinite(per_day) ? Math.min(12, Math.max(1, Math.round(per_day))) : 1;
  const from = parse_clock(reminder.from) ?? SPREAD_FALLBACK_START;
  const to = parse_clock(reminder.to);
  const end = to !== null && to > from ? to : from + SPREAD_FALLBACK_SPAN;
  if (n === 1) return [from];
  const step = (end - from) / (n - 1);
  return Array.from({ length: n }, (_, i) => Math.round(from + i * step));
}

/**
 * The slots in ascending order, each once. On the day the clocks go forward a minute in the
 * skipped hour lands an hour later, past slots that follow it, or on one of them.
 */
export function spread_slots(reminder: Reminder, day: number): number[] {
  const slots = spread_slot_minutes(reminder).map((minutes) => at_minutes(day, minutes));
  return [...new Set(slots)].sort((a, b) => a - b);
}

export function day_slots(reminder: Reminder, day: number): number[] {
  if (reminder.kind === "fixed") {
    const slot = fixed_slot(reminder, day);
    return slot === null ? [] : [slot];
  }
  return reminder.kind === "spread" ? spread_slots(reminder, day) : [];
}

function never_due(reminder: Reminder): boolean {
  return reminder.enabled !== true || (reminder.kind === "fixed" && picked_days(reminder).length === 0);
}

/** The first slot after `after`, searching eight days from the day of `from`; null when none. */
export function next_fire_at(reminder: Reminder, after: number, from: number): number | null {
  if (never_due(reminder)) return null;
  // Whole days from noon stay on the right calendar day across a daylight-saving change. The day
  // before counts too: a spread span that passes midnight has its last slots on the day of `from`.
  const noon = noon_of(from);
  for (let k = -1; k <= 7; k++) {
    for (const slot of day_slots(reminder, noon + k * DAY_MS)) if (slot > after) return slot;
  }
  return null;
}

export function next_due_reminder(list: readonly Reminder[], after: number, from: number): DueReminder | null {
  let due: DueReminder | null = null;
  for (const reminder of list) {
    const at = next_fire_at(reminder, after, from);
    if (at !== null && (due === null || at < due.at)) due = { reminder, at };
  }
  return due;
}

/** The latest slot of yesterday or today that has come and was not handled yet; null when none. */
export function latest_missed_slot(reminder: Reminder, now: number): number | null {
  if (never_due(reminder)) return null;
  const noon = noon_of(now);
  const last = typeof reminder.lastFired === "number" ? reminder.lastFired : null;
  let latest: number | null = null;
  for (const slot of [...day_slots(reminder, noon - DAY_MS), ...day_slots(reminder, noon)]) {
    if (slot <= now && (last === null || slot > last) && (latest === null || slot > latest)) latest = slot;
  }
  return latest;
}

export function catch_up_window(reminder: Reminder): number {
  return reminder.kind === "fixed" ? FIXED_CATCH_UP_MS : SPREAD_CATCH_UP_MS;
}

function is_record(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const is_finite_number = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const non_empty_text = (value: unknown) => typeof value === "string" && value !== "";
const optional_text = (value: unknown) => value === undefined || value === null || typeof value === "string";

export function is_valid_reminder(value: unknown): value is Reminder {
  if (!is_record(value)) return false;
  const r = value;
  if (!non_empty_text(r.id) || !non_empty_text(r.categoryId)) return false;
  if (typeof r.label !== "string" || typeof r.emoji !== "string") return false;
  if (!optional_text(r.glyphImage) || !optional_text(r.sound)) return false;
  const size = r.glyphSize;
  if (size !== undefined && size !== null && !(is_finite_number(size) && size > 0 && size <= 400)) return false;
  if (!is_finite_number(r.durationMs) || r.durationMs <= 0 || typeof r.enabled !== "boolean") return false;
  if (r.lastFired !== null && typeof r.lastFired !== "number") return false;
  if (r.kind === "fixed") {
    return (
      parse_clock(r.time) !== null &&
      Array.isArray(r.days) &&
      r.days.every((day) => Number.isInteger(day) && day >= 0 && day <= 6)
    );
  }
  if (r.kind === "spread") {
    return is_finite_number(r.perDay) && r.perDay >= 1 && r.perDay <= 12 && parse_clock(r.from) !== null && parse_clock(r.to) !== null;
  }
  return false;
}
