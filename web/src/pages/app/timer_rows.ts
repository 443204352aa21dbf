// What one row of the Timer section shows, computed for the time the engine reported.
import { format_remaining, is_fired, is_paused, remaining_ms, sort_timers, timer_title, type Timer } from "../../timers";

export const timer_presets: readonly string[] = Object.freeze(["1m", "5m", "10m", "25m"]);

export const URGENT_MS = 10_000;

export interface TimerRow {
  id: string;
  title: string;
  paused: boolean;
  fired: boolean;
  time: string;
  urgent: boolean;
  /** The pause or resume button's name; null for a finished timer, which has none. */
  pause_label: string | null;
  remove_label: string;
}

export function timer_row(timer: Timer, now: number): TimerRow {
  const title = timer_title(timer);
  const fired = is_fired(timer);
  const paused = is_paused(timer);
  const left = remaining_ms(timer, now);
  return {
    id: timer.id,
    title,
    paused,
    fired,
    time: fired ? "Done" : format_remaining(left),
    urgent: !fired && !paused && left <= URGENT_MS,
    pause_label: fired ? null : `${paused ? "Resume" : "Pause"} ${title}`,
    remove_label: `${fired ? "Dismiss" : "Cancel"} ${title}`,
  };
}

export function timer_rows(list: readonly Timer[], now: number): TimerRow[] {
  return sort_timers(list, now).map((timer) => timer_row(timer, now));
}
