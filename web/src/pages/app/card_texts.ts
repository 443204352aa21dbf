// Texts of a reminder card, derived from the reminder and the section's clock.
import {
  days_summary,
  first_emoji,
  format_clock,
  format_when,
  next_fire_at,
  parse_clock,
  spread_slot_minutes,
  type Reminder,
} from "../../reminders";

export function schedule_summary(reminder: Reminder): string {
  return reminder.kind === "fixed" ? days_summary(reminder.days ?? []) : `${reminder.perDay}×/day`;
}

export function next_of(reminder: Reminder, now: number): number | null {
  return next_fire_at(reminder, now, now);
}

export function hero_text(reminder: Reminder, next: number | null): string {
  return `${next === null ? "—" : format_clock(next)} · ${schedule_summary(reminder)}`;
}

export function label_or_reminder(reminder: Reminder): string {
  return reminder.label === "" ? "reminder" : reminder.label;
}

export const NOT_A_TIME = "That is not a time yet, so it has not been saved.";

export function fixed_note(reminder: Reminder, next: number | null, now: number): string {
  if (parse_clock(reminder.time ?? "") === null) return NOT_A_TIME;
  const summary = days_summary(reminder.days ?? []);
  if (next !== null) return `${summary} — next ${format_when(next, now)}.`;
  return reminder.enabled ? summary : `${summary} — switched off.`;
}

/** Unusable when either time is no time, or the last is not later than the first. */
export function spread_range_unusable(reminder: Reminder): boolean {
  const from = parse_clock(reminder.from ?? "");
  const to = parse_clock(reminder.to ?? "");
  return from === null || to === null || to <= from;
}

export function spread_warning(reminder: Reminder): string {
  return `The second time has to be later than the first. Until it is, the schedule falls back to a single hour starting at ${reminder.from ?? ""}.`;
}

export function spread_note(reminder: Reminder, next: number | null, now: number): string {
  if (!reminder.enabled || next === null) return "Switched off.";
  return `${spread_slot_minutes(reminder).length} times a day — next ${format_when(next, now)}.`;
}

export function glyph_note(reminder: Reminder): string | null {
  if (reminder.glyphImage) {
    return "Your picture streams up instead of the emoji -- a GIF keeps animating. Remove it to go back to the emoji.";
  }
  return first_emoji(reminder.emoji) === "" ? "No emoji or image set, so the zibo sweats instead." : null;
}

/** Days after pressing one: removed, or appended and sorted (Sunday, 0, first). */
export function toggle_day(days: readonly number[], day: number): number[] {
  return days.includes(day) ? days.filter((d) => d !== day) : [...days, day].sort((a, b) => a - b);
}
