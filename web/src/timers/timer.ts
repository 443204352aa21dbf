// The countdown record and the arithmetic and texts the pages show for it. All times are
// milliseconds; epoch times are of the wall clock.

export interface Timer {
  id: string;
  label: string;
  durationMs: number;
  startedAt: number;
  /** Time spent paused before the current pause. */
  pausedAccumulatedMs: number;
  pausedAt: number | null;
  firedAt: number | null;
}

export const TIMERS_FILE = "timers.json";
export const TIMERS_KEY = "timers";
export const TIMERS_EVENT = "timers:changed";
export const TIMER_STARTED_EVENT = "timer:started";
export const TIMERS_WAKE_KIND = "timers";
export const TIMERS_WAKE_EVENT = "wake:timers";
/** How long a finished timer stays in the list. */
export const FIRED_LINGER_MS = 10_000;
/** At the owner's start, a timer that ran out at most this long ago still fires. */
export const CATCH_UP_LIMIT_MS = 300_000;
export const HOUR_MS = 3_600_000;
export const MINUTE_MS = 60_000;
export const SECOND_MS = 1_000;

const LABEL_LIMIT = 90;

export function is_fired(timer: Timer): boolean {
  return timer.firedAt !== null;
}

export function is_paused(timer: Timer): boolean {
  return timer.firedAt === null && timer.pausedAt !== null;
}

export function is_running(timer: Timer): boolean {
  return timer.firedAt === null && timer.pausedAt === null;
}

export function elapsed_ms(timer: Timer, now: number): number {
  return Math.max(0, (timer.pausedAt ?? now) - timer.startedAt - timer.pausedAccumulatedMs);
}

export function remaining_ms(timer: Timer, now: number): number {
  if (is_fired(timer)) return 0;
  return Math.min(timer.durationMs, Math.max(0, timer.durationMs - elapsed_ms(timer, now)));
}

/** When a running timer runs out; null for a paused or fired one. */
export function due_at(timer: Timer): number | null {
  return is_running(timer) ? timer.startedAt + timer.pausedAccumulatedMs + timer.durationMs : null;
}

const two_digits = (n: number) => String(n).padStart(2, "0");

/** "m:ss", or "h:mm:ss" from one hour on, rounded up to whole seconds. */
export function format_remaining(ms: number): string {
  const s = Number.isFinite(ms) ? Math.ceil(Math.max(0, ms) / SECOND_MS) : 0;
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const sec = s % 60;
  return h > 0 ? `${h}:${two_digits(m)}:${two_digits(sec)}` : `${m}:${two_digits(sec)}`;
}

export function timer_title(timer: Timer): string {
  return timer.label.trim() || "Untitled";
}

/** The first non-blank line, trimmed and cut to 90 UTF-16 code units; empty when there is none. */
export function timer_label_from_text(text: string): string {
  const line = text.split("\n").find((candidate) => candidate.trim() !== "");
  return line === undefined ? "" : line.trim().slice(0, LABEL_LIMIT);
}

function group(timer: Timer): number {
  if (is_fired(timer)) return 0;
  return is_running(timer) ? 1 : 2;
}

/** Fired first, then running, then paused; within a group by time left, then by start. */
export function sort_timers(list: readonly Timer[], now: number): Timer[] {
  return [...list].sort(
    (a, b) =>
      group(a) - group(b) || remaining_ms(a, now) - remaining_ms(b, now) || a.startedAt - b.startedAt,
  );
}

/** Milliseconds until the shown list next changes, 16..1,000; null when nothing counts down. */
export function next_tick_delay(list: readonly Timer[], now: number): number | null {
  let delay: number | null = null;
  for (const timer of list) {
    let own: number;
    if (is_fired(timer)) own = Math.max(0, (timer.firedAt as number) + FIRED_LINGER_MS - now);
    else if (is_running(timer)) own = remaining_ms(timer, now) % SECOND_MS || SECOND_MS;
    else continue;
    delay = delay === null ? own : Math.min(delay, own);
  }
  return delay === null ? null : Math.min(1000, Math.max(16, delay));
}

/** The earliest moment the owner has work: a running timer runs out or a finished one goes. */
export function next_wake_at(list: readonly Timer[]): number | null {
  let at: number | null = null;
  for (const timer of list) {
    const own = is_fired(timer) ? (timer.firedAt as number) + FIRED_LINGER_MS : due_at(timer);
    if (own !== null && (at === null || own < at)) at = own;
  }
  return at;
}

function is_record(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const is_finite_number = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

// Math.round takes halves upward, towards positive infinity.
const whole_or_null = (value: unknown): number | null => (is_finite_number(value) ? Math.round(value) : null);

/** A clean list from anything read from the store or an event; odd entries are dropped. */
export function sanitize_timers(value: unknown): Timer[] {
  if (!Array.isArray(value)) return [];
  const clean: Timer[] = [];
  const ids = new Set<string>();
  for (const entry of value) {
    if (!is_record(entry)) continue;
    const { id, label, durationMs, startedAt, pausedAccumulatedMs, pausedAt, firedAt } = entry;
    // Timers are found by id: a second entry with a taken id could never fire or be removed alone.
    if (typeof id !== "string" || id === "" || ids.has(id)) continue;
    if (!is_finite_number(durationMs) || durationMs <= 0 || !is_finite_number(startedAt)) continue;
    clean.push({
      id,
      label: typeof label === "string" ? label : "",
      durationMs: Math.round(durationMs),
      startedAt: Math.round(startedAt),
      pausedAccumulatedMs: is_finite_number(pausedAccumulatedMs) ? Math.max(0, Math.round(pausedAccumulatedMs)) : 0,
      pausedAt: whole_or_null(pausedAt),
      firedAt: whole_or_null(firedAt),
    });
    ids.add(id);
  }
  return clean;
}
