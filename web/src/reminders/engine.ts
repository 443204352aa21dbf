// The engine one page runs to follow the reminder list. The owner (the one page that passes
// `on_fire`) decides which slots fire, records `lastFired` and arms the core's wake-up; it has no
// timer of its own and checks whenever the list changes or the wake-up comes.
import { invoke_command, listen_event, type UnlistenFn } from "../shell/bridge";
import { load_reminders, save_reminders } from "./list";
import {
  catch_up_window,
  DAY_MS,
  latest_missed_slot,
  next_due_reminder,
  REMINDERS_EVENT,
  REMINDERS_WAKE_EVENT,
  REMINDERS_WAKE_KIND,
  type Reminder,
} from "./schedule";

export interface WatchRemindersOptions {
  on_change?: (list: Reminder[]) => void;
  /** One call per fired slot; passing it makes this engine the owner. */
  on_fire?: (reminder: Reminder, at: number) => void;
  /** The wall clock in epoch milliseconds. */
  now?: () => number;
}

class RemindersEngine {
  list: Reminder[] = [];
  stopped = false;
  private last_armed: number | null = null;
  private checking = false;
  /** A check was asked for while one ran: it runs once that one ends. */
  private check_again = false;
  /**
   * The slots fired in this run, per reminder id, for the last two days: after the clock is set
   * back, a `lastFired` ahead of now counts as now, and these keep a slot that came round again
   * from firing twice.
   */
  private readonly fired_slots = new Map<string, Set<number>>();
  private readonly now: () => number;

  constructor(private readonly options: WatchRemindersOptions) {
    this.now = options.now ?? Date.now;
  }

  get owner(): boolean {
    return this.options.on_fire !== undefined;
  }

  private arm(): void {
    if (!this.owner) return;
    const now = this.now();
    const at = next_due_reminder(this.list, now, now)?.at ?? null;
    if (at === this.last_armed) return;
    this.last_armed = at;
    invoke_command("arm_wake", { kind: REMINDERS_WAKE_KIND, atMs: at }).catch((error: unknown) =>
      console.warn("[reminders] could not arm the next reminder:", error),
    );
  }

  async check_due_reminders(): Promise<void> {
    if (!this.owner || this.stopped) return;
    if (this.checking) {
      // A wake-up that lands during a save must not be lost: the next arming looks only past now.
      this.check_again = true;
      return;
    }
    this.checking = true;
    try {
      const now = this.now();
      const updates = new Map<Reminder, number>();
      const fire: [Reminder, number][] = [];
      for (const reminder of this.list) {
        if (typeof reminder.lastFired !== "number" || reminder.lastFired > now) {
          // Never checked, or checked while the clock was ahead: count from now, fire nothing.
          updates.set(reminder, now);
          continue;
        }
        const slot = latest_missed_slot(reminder, now);
        if (slot === null) continue;
        updates.set(reminder, slot);
        if (now - slot <= catch_up_window(reminder) && !this.fired_slots.get(reminder.id)?.has(slot))
          fire.push([reminder, slot]);
      }
      if (updates.size === 0) return;
      this.list = await save_reminders(
        this.list.map((reminder) => {
          const last = updates.get(reminder);
          return last === undefined ? reminder : { ...reminder, lastFired: last };
        }),
      );
      this.forget_fired_before(now - 2 * DAY_MS);
      for (const [reminder, slot] of fire) {
        const slots = this.fired_slots.get(reminder.id) ?? new Set<number>();
        this.fired_slots.set(reminder.id, slots.add(slot));
        this.options.on_fire?.(reminder, slot);
      }
    } catch (error) {
      console.warn("[reminders] check failed:", error);
    } finally {
      this.checking = false;
      this.arm();
      if (this.check_again) {
        this.check_again = false;
        void this.check_due_reminders();
      }
    }
  }

  private forget_fired_before(time: number): void {
    for (const [id, slots] of this.fired_slots) {
      for (const slot of slots) if (slot < time) slots.delete(slot);
      if (slots.size === 0) this.fired_slots.delete(id);
    }
  }

  set_list(list: Reminder[]): void {
    this.list = list;
    this.options.on_change?.(list);
    this.arm();
    void this.check_due_reminders();
  }
}

/** Starts an engine in this page; gives its teardown once it has read the list. */
export async function watch_reminders(options: WatchRemindersOptions = {}): Promise<() => void> {
  const engine = new RemindersEngine(options);
  const unlisten: UnlistenFn[] = [];
  unlisten.push(
    await listen_event<unknown>(REMINDERS_EVENT, ({ payload }) => {
      if (!engine.stopped && Array.isArray(payload)) engine.set_list(payload as Reminder[]);
    }),
  );
  unlisten.push(await listen_event(REMINDERS_WAKE_EVENT, () => void engine.check_due_reminders()));

  try {
    engine.set_list(await load_reminders());
  } catch (error) {
    console.warn("[reminders] could not read the list:", error);
  }

  return () => {
    if (engine.stopped) return;
    engine.stopped = true;
    for (const stop of unlisten) stop();
    if (engine.owner) invoke_command("arm_wake", { kind: REMINDERS_WAKE_KIND, atMs: null }).catch(() => {});
  };
}
