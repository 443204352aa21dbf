// The timer list in timers.json. Every change saves the whole list and broadcasts it; every engine,
// the saving page's own included, takes its list from that broadcast.
import { v7 as uuid_v7 } from "uuid";
import { emit_event } from "../shell/bridge";
import { store_get, store_open, store_save, store_set, type StoreHandle } from "../shell/store";
import { is_fired, is_running, sanitize_timers, TIMERS_EVENT, TIMERS_FILE, TIMERS_KEY, type Timer } from "./timer";

let timers_handle: Promise<StoreHandle> | null = null;

/** This page's handle on timers.json, opened on first use. A failed open stays failed. */
export function timers_store(): Promise<StoreHandle> {
  timers_handle ??= store_open(TIMERS_FILE);
  return timers_handle;
}

export async function load_timers(): Promise<Timer[]> {
  return sanitize_timers(await store_get(await timers_store(), TIMERS_KEY));
}

export async function save_timers(list: Timer[]): Promise<Timer[]> {
  const handle = await timers_store();
  await store_set(handle, TIMERS_KEY, list);
  await store_save(handle);
  await emit_event(TIMERS_EVENT, list);
  return list;
}

export async function update_timers(change: (list: Timer[]) => Timer[]): Promise<Timer[]> {
  return save_timers(change(await load_timers()));
}

/** Appends a new running timer of `ms` (rounded); gives it. */
export async function start_timer(ms: number, label: string, now: number = Date.now()): Promise<Timer> {
  const duration = Math.round(ms);
  // A timer that could never count down would fire at once; refuse it before anything is saved.
  if (!(duration > 0) || !Number.isFinite(duration)) throw new Error("A timer needs a duration above zero.");
  const timer: Timer = {
    id: uuid_v7(),
    label,
    durationMs: duration,
    startedAt: now,
    pausedAccumulatedMs: 0,
    pausedAt: null,
    firedAt: null,
  };
  await update_timers((list) => [...list, timer]);
  return timer;
}

/** Cancels or dismisses alike. */
export async function remove_timer(id: string): Promise<Timer[]> {
  return update_timers((list) => list.filter((timer) => timer.id !== id));
}

/** Pauses a running timer or resumes a paused one; a fired timer stays as it is. */
export async function toggle_pause(id: string, now: number = Date.now()): Promise<Timer[]> {
  return update_timers((list) =>
    list.map((timer) => {
      if (timer.id !== id || is_fired(timer)) return timer;
      if (is_running(timer)) return { ...timer, pausedAt: now };
      const paused_for = Math.max(0, now - (timer.pausedAt as number));
      return { ...timer, pausedAt: null, pausedAccumulatedMs: timer.pausedAccumulatedMs + paused_for };
    }),
  );
}
