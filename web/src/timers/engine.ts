// The engine one page runs to follow the timer list. The owner (the one page that passes
// `on_complete`) fires timers, removes finished ones, catches up at its start and arms the core's
// wake-up; viewers only follow the list and re-render.
import { invoke_command, listen_event, type UnlistenFn } from "../shell/bridge";
import { load_timers, save_timers } from "./store";
import {
  CATCH_UP_LIMIT_MS,
  elapsed_ms,
  FIRED_LINGER_MS,
  is_fired,
  is_paused,
  next_tick_delay,
  next_wake_at,
  remaining_ms,
  sanitize_timers,
  TIMERS_EVENT,
  TIMERS_WAKE_EVENT,
  TIMERS_WAKE_KIND,
  type Timer,
} from "./timer";

export interface WatchTimersOptions {
  /** The whole list, at every change and every tick. */
  on_change?: (list: Timer[], now: number) => void;
  /** One call per fired timer; passing it makes this engine the owner. */
  on_complete?: (timer: Timer) => void;
  /** The wall clock in epoch milliseconds. */
  now?: () => number;
  set_timeout?: (run: () => void, ms: number) => unknown;
  clear_timeout?: (handle: unknown) => void;
}

/** After a failed sweep the next one waits this long, doubling up to the last. */
export const SWEEP_RETRY_FIRST_MS = 1_000;
export const SWEEP_RETRY_LAST_MS = 60_000;

const fired_after =
  (now: number) =>
  (timer: Timer): boolean =>
    is_fired(timer) && (timer.firedAt as number) > now;

/** A hidden page shows nothing: a viewer there keeps no display tick until it is shown again. */
function page_hidden(): boolean {
  return typeof document !== "undefined" && document.visibilityState === "hidden";
}

class TimersEngine {
  list: Timer[] = [];
  stopped = false;
  private tick_handle: unknown = null;
  private last_armed: number | null = null;
  private sweeping = false;
  /** Fired here, while the saved list that says so is on its way back. */
  private readonly fired = new Set<string>();
  /** After a failed sweep no sweep runs before this time; null while sweeps succeed. */
  private retry_at: number | null = null;
  private retry_delay = SWEEP_RETRY_FIRST_MS;
  private readonly now: () => number;
  private readonly set_timeout: (run: () => void, ms: number) => unknown;
  private readonly clear_timeout: (handle: unknown) => void;

  constructor(private readonly options: WatchTimersOptions) {
    this.now = options.now ?? Date.now;
    this.set_timeout = options.set_timeout ?? ((run, ms) => setTimeout(run, ms));
    this.clear_timeout = options.clear_timeout ?? ((handle) => clearTimeout(handle as ReturnType<typeof setTimeout>));
  }

  get owner(): boolean {
    return this.options.on_complete !== undefined;
  }

  private notify(): void {
    this.options.on_change?.(this.list, this.now());
  }

  cancel_tick(): void {
    if (this.tick_handle !== null) this.clear_timeout(this.tick_handle);
    this.tick_handle = null;
  }

  private schedule(): void {
    this.cancel_tick();
    if (this.stopped) return;
    // The owner fires timers by its own ticks too, shown or not; a viewer's tick only redraws.
    if (!this.owner && page_hidden()) return;
    const now = this.now();
    // A finished timer past its linger asks for a tick at once. Nothing of it changes on screen:
    // only the owner's sweep, which removes it, wants that tick, and not while the sweep is held
    // off after a failure (then the retry does) nor in a viewer, which waits for the owner's list.
    const sweep_now = this.owner && this.retry_at === null;
    const paced = sweep_now
      ? this.list
      : this.list.filter((timer) => !(is_fired(timer) && now - (timer.firedAt as number) >= FIRED_LINGER_MS));
    let delay = next_tick_delay(paced, now);
    if (this.retry_at !== null) {
      const retry = Math.max(16, this.retry_at - now);
      delay = delay === null ? retry : Math.min(delay, retry);
    }
    if (delay !== null) this.tick_handle = this.set_timeout(() => void this.tick(), delay);
  }

  private arm(): void {
    const at = next_wake_at(this.list);
    if (at === this.last_armed) return;
    // Kept even when the call fails, so the same value is not sent again.
    this.last_armed = at;
    invoke_command("arm_wake", { kind: TIMERS_WAKE_KIND, atMs: at }).catch((error: unknown) =>
      console.warn("[timers] could not arm the wake-up:", error),
    );
  }

  set_list(list: Timer[]): void {
    this.list = list;
    const ids = new Set(list.map((timer) => timer.id));
    for (const id of this.fired) if (!ids.has(id)) this.fired.delete(id);
    if (this.owner) this.arm();
    this.notify();
    this.schedule();
  }

  private async sweep(): Promise<void> {
    if (this.sweeping || this.stopped) return;
    const now = this.now();
    if (this.retry_at !== null && now < this.retry_at) return;
    this.sweeping = true;
    try {
      const due = this.list.filter(
        (timer) => !is_fired(timer) && !is_paused(timer) && remaining_ms(timer, now) <= 0 && !this.fired.has(timer.id),
      );
      const expired = new Set(
        this.list.filter((timer) => is_fired(timer) && now - (timer.firedAt as number) >= FIRED_LINGER_MS),
      );
      // Fired "later" than now: the clock was set back since. It lingers from now, not until then.
      const ahead = new Set(this.list.filter(fired_after(now)));
      if (due.length === 0 && expired.size === 0 && ahead.size === 0) {
        // Nothing is left to save: a run of failures ends here, or its retry would tick on.
        this.retry_at = null;
        this.retry_delay = SWEEP_RETRY_FIRST_MS;
        return;
      }
      for (const timer of due) this.fired.add(timer.id);
      const due_ids = new Set(due.map((timer) => timer.id));
      await save_timers(
        this.list
          .filter((timer) => !expired.has(timer))
          .map((timer) =>
            due_ids.has(timer.id) ? { ...timer, firedAt: now, pausedAt: null } : ahead.has(timer) ? { ...timer, firedAt: now } : timer,
          ),
      );
      this.retry_at = null;
      this.retry_delay = SWEEP_RETRY_FIRST_MS;
      for (const timer of due) this.options.on_complete?.({ ...timer, firedAt: now });
    } catch (error) {
      // A store that keeps failing is tried again later and later, and reported once per run of failures.
      if (this.retry_at === null) console.warn("[timers] sweep failed:", error);
      this.retry_at = now + this.retry_delay;
      this.retry_delay = Math.min(SWEEP_RETRY_LAST_MS, this.retry_delay * 2);
    } finally {
      this.sweeping = false;
    }
  }

  async tick(): Promise<void> {
    if (this.stopped) return;
    if (this.owner) await this.sweep();
    if (this.stopped) return;
    this.notify();
    this.schedule();
  }

  /** The owner's start: fire what ran out lately while nothing ran, drop what is long gone. */
  async resume_saved_timers(): Promise<void> {
    const now = this.now();
    const stored = await load_timers();
    const kept: Timer[] = [];
    const to_fire: Timer[] = [];
    for (const timer of stored) {
      if (is_fired(timer)) {
        if (fired_after(now)(timer)) kept.push({ ...timer, firedAt: now });
        else if (now - (timer.firedAt as number) < FIRED_LINGER_MS) kept.push(timer);
      } else if (is_paused(timer)) {
        kept.push(timer);
      } else {
        const over = elapsed_ms(timer, now) - timer.durationMs;
        if (over <= 0) kept.push(timer);
        else if (over <= CATCH_UP_LIMIT_MS) {
          const fired = { ...timer, firedAt: now };
          kept.push(fired);
          to_fire.push(fired);
        }
      }
    }
    if (kept.length !== stored.length || kept.some((timer, i) => timer !== stored[i])) await save_timers(kept);
    this.set_list(kept);
    for (const timer of to_fire) {
      this.fired.add(timer.id);
      this.options.on_complete?.(timer);
    }
  }
}

/** Starts an engine in this page; gives its teardown once it has its first list. */
export async function watch_timers(options: WatchTimersOptions = {}): Promise<() => void> {
  const engine = new TimersEngine(options);
  const unlisten: UnlistenFn[] = [];
  unlisten.push(
    await listen_event<unknown>(TIMERS_EVENT, ({ payload }) => {
      if (!engine.stopped) engine.set_list(sanitize_timers(payload));
    }),
  );
  unlisten.push(await listen_event(TIMERS_WAKE_EVENT, () => void engine.tick()));
  if (!engine.owner && typeof document !== "undefined") {
    // Hidden: the pending tick goes. Shown again: redraw at once and tick on from there.
    const changed = () => {
      if (engine.stopped) return;
      if (page_hidden()) engine.cancel_tick();
      else void engine.tick();
    };
    document.addEventListener("visibilitychange", changed);
    unlisten.push(() => document.removeEventListener("visibilitychange", changed));
  }

  try {
    if (engine.owner) await engine.resume_saved_timers();
    else engine.set_list(await load_timers());
  } catch (error) {
    console.warn("[timers] could not read the saved timers:", error);
    engine.set_list([]);
  }

  return () => {
    if (engine.stopped) return;
    engine.stopped = true;
    engine.cancel_tick();
    for (const stop of unlisten) stop();
    if (engine.owner) invoke_command("arm_wake", { kind: TIMERS_WAKE_KIND, atMs: null }).catch(() => {});
  };
}
