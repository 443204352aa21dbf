// What the badge shows for a timer list: the most urgent timer, its look and texts, and how many
// more there are.
import { format_remaining, is_fired, is_paused, remaining_ms, sort_timers, timer_title, type Timer } from "../../timers";

export const URGENT_MS = 10_000;

export type BadgeState = "done" | "paused" | "urgent" | "running";

export interface BadgeLook {
  sorted: Timer[];
  shown: Timer | null;
  more: number;
  remaining: number;
  state: BadgeState;
  glyph: string;
  action: string;
}

const PAUSE_GLYPH = "❙❙";

export function badge_look(timers: readonly Timer[], now: number): BadgeLook {
  const sorted = sort_timers(timers, now);
  const shown = sorted[0] ?? null;
  const remaining = shown ? remaining_ms(shown, now) : 0;
  const base = { sorted, shown, more: sorted.length - 1, remaining };
  if (shown && is_fired(shown)) return { ...base, state: "done", glyph: "✓", action: "Click to dismiss" };
  if (shown && is_paused(shown)) return { ...base, state: "paused", glyph: "▶", action: "Click to resume" };
  const state = remaining <= URGENT_MS ? "urgent" : "running";
  return { ...base, state, glyph: PAUSE_GLYPH, action: "Click to pause" };
}

export function badge_tooltip(timer: Timer, action: string): string {
  return `${timer_title(timer)} — ${action}, right-click to cancel`;
}

export function more_label(more: number): string {
  return more === 1 ? "1 more timer" : `${more} more timers`;
}

/** The time of a list row: paused ones carry the pause mark. */
export function row_time(timer: Timer, now: number): string {
  return `${format_remaining(remaining_ms(timer, now))}${is_paused(timer) ? ` ${PAUSE_GLYPH}` : ""}`;
}

/** The content size in whole points, or null while there is nothing to show. */
export function content_size(rect: { width: number; height: number }): { width: number; height: number } | null {
  const width = Math.ceil(rect.width);
  const height = Math.ceil(rect.height);
  return width === 0 || height === 0 ? null : { width, height };
}
