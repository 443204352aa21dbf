// What the Reminders section writes when it saves its local list. The section edits a copy while
// the mascot page keeps recording `lastFired` in the store; a save must keep those records (or a
// slot would fire twice), and never write a time that is not a time.
import { first_emoji, parse_clock, type Reminder } from "../../reminders";

const TIME_FIELDS = ["time", "from", "to"] as const;
type TimeField = (typeof TIME_FIELDS)[number];

const DEFAULT_TIMES: Record<TimeField, string> = { time: "12:00", from: "09:00", to: "21:00" };

function by_id(list: readonly Reminder[]): Map<string, Reminder> {
  return new Map(list.map((reminder) => [reminder.id, reminder]));
}

function later(a: number | null, b: number | null | undefined): number | null {
  if (typeof b !== "number") return a;
  if (typeof a !== "number") return b;
  return Math.max(a, b);
}

function valid_time(value: unknown): value is string {
  return typeof value === "string" && parse_clock(value) !== null;
}

/**
 * The list to write: the local list, with each reminder's `lastFired` the later of the local and
 * the stored one, a time field that does not hold a time as it was last saved, and an emoji text
 * typed without an emoji written as what the card shows will happen (no emoji: the mascot sweats).
 */
export function list_to_save(
  local: readonly Reminder[],
  stored: readonly Reminder[],
  last_saved: readonly Reminder[],
): Reminder[] {
  const in_store = by_id(stored);
  const saved_before = by_id(last_saved);
  return local.map((reminder) => {
    const store_copy = in_store.get(reminder.id);
    const saved_copy = saved_before.get(reminder.id);
    const next: Reminder = { ...reminder, lastFired: later(reminder.lastFired, store_copy?.lastFired) };
    for (const field of TIME_FIELDS) {
      if (!(field in reminder) || valid_time(reminder[field])) continue;
      const kept = [saved_copy?.[field], store_copy?.[field]].find(valid_time);
      next[field] = kept ?? DEFAULT_TIMES[field];
    }
    if (reminder.emoji !== saved_copy?.emoji) next.emoji = first_emoji(reminder.emoji);
    return next;
  });
}
