// The reminder list inside the preferences. Every change saves the whole list and broadcasts it;
// every engine, the saving page's own included, takes its list from that broadcast.
import { v4 as uuid_v4 } from "uuid";
import { default_reminders, load_prefs, save_prefs } from "../prefs/prefs";
import { emit_event } from "../shell/bridge";
import { is_valid_reminder, REMINDERS_EVENT, type Reminder, type ReminderKind } from "./schedule";

/** A random id for a new reminder or category. */
export function new_reminder_id(): string {
  return uuid_v4();
}

function kind_defaults(kind: ReminderKind): Partial<Reminder> {
  return kind === "fixed" ? { time: "12:00", days: [0, 1, 2, 3, 4, 5, 6] } : { perDay: 4, from: "09:00", to: "21:00" };
}

/** The stored list's valid entries; the built-in list when the stored value is no list. */
export async function load_reminders(): Promise<Reminder[]> {
  const stored: unknown = (await load_prefs()).reminders;
  if (!Array.isArray(stored)) return JSON.parse(JSON.stringify(default_reminders)) as Reminder[];
  return stored.filter(is_valid_reminder).map((reminder) => ({
    ...reminder,
    glyphImage: reminder.glyphImage ?? null,
    glyphSize: reminder.glyphSize ?? null,
    sound: reminder.sound ?? null,
  }));
}

export async function save_reminders(list: Reminder[]): Promise<Reminder[]> {
  await save_prefs({ reminders: list });
  await emit_event(REMINDERS_EVENT, list);
  return list;
}

export async function update_reminder(id: string, patch: Partial<Reminder>): Promise<Reminder[]> {
  const list = await load_reminders();
  return save_reminders(list.map((reminder) => (reminder.id === id ? { ...reminder, ...patch } : reminder)));
}

/** Rebuilds the reminder for the other kind of schedule; the old kind's keys go. */
export async function switch_reminder_kind(id: string, kind: ReminderKind): Promise<Reminder[]> {
  const list = await load_reminders();
  return save_reminders(
    list.map((r) => {
      if (r.id !== id || r.kind === kind) return r;
      const rebuilt: Reminder = {
        id: r.id,
        categoryId: r.categoryId,
        kind,
        label: r.label,
        emoji: r.emoji,
        glyphImage: r.glyphImage,
        glyphSize: r.glyphSize,
        sound: r.sound,
        durationMs: r.durationMs,
        enabled: r.enabled,
        lastFired: r.lastFired,
        ...kind_defaults(kind),
      };
      if (r.builtIn !== undefined) rebuilt.builtIn = r.builtIn;
      return rebuilt;
    }),
  );
}

/** Appends a new reminder; `lastFired` now keeps today's earlier slots from firing. */
export async function add_reminder(
  categoryId: string,
  kind: ReminderKind = "fixed",
  now: number = Date.now(),
): Promise<{ list: Reminder[]; id: string }> {
  const reminder: Reminder = {
    id: new_reminder_id(),
    categoryId,
    kind,
    label: "New reminder",
    emoji: "\u{1F389}",
    glyphImage: null,
    glyphSize: null,
    sound: null,
    durationMs: 10_000,
    enabled: true,
    lastFired: now,
    ...kind_defaults(kind),
  };
  const list = await save_reminders([...(await load_reminders()), reminder]);
  return { list, id: reminder.id };
}

/** The built-in reminder is switched off instead. */
export async function delete_reminder(id: string): Promise<Reminder[]> {
  const list = await load_reminders();
  if (list.some((reminder) => reminder.id === id && reminder.builtIn === true)) {
    return update_reminder(id, { enabled: false });
  }
  return save_reminders(list.filter((reminder) => reminder.id !== id));
}
