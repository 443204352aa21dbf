// Reading a typed duration: "5" (minutes), "90s", "1h30", "1.5h", "2:30", "1:02:03".
import { HOUR_MS, MINUTE_MS, SECOND_MS } from "./timer";

export type DurationParseResult = { ok: true; ms: number } | { ok: false; reason: string };

type Unit = "h" | "m" | "s";

const UNIT_MS: Record<Unit, number> = { h: HOUR_MS, m: MINUTE_MS, s: SECOND_MS };

export const duration_units: Readonly<Record<string, Unit>> = Object.freeze({
  h: "h",
  hr: "h",
  hrs: "h",
  hour: "h",
  hours: "h",
  m: "m",
  min: "m",
  mins: "m",
  minute: "m",
  minutes: "m",
  s: "s",
  sec: "s",
  secs: "s",
  second: "s",
  seconds: "s",
});

/** The unit of a number written without a word, after a group of `previous` (null: the first). */
export function next_unit(previous: Unit | null): Unit | null {
  if (previous === null || previous === "h") return "m";
  return previous === "m" ? "s" : null;
}

const EMPTY = "Enter a duration. Try 5, 90s, 1h30 or 2:30.";
const NOT_ABOVE_ZERO = "A timer needs a duration above zero.";
const OVER_59 = "Minutes and seconds only go up to 59. Try 5, 90s, 1h30 or 2:30.";
const UNREADABLE = "Cannot read that. Try 5, 90s, 1h30 or 2:30.";
const TOO_LONG = "A timer can run for at most 100 days.";

/** Far past any real countdown; beyond it the remaining time would no longer count down visibly. */
export const MAX_DURATION_MS = 100 * 24 * HOUR_MS;

const CLOCK = /^(\d+):([0-5]?\d)(?::([0-5]?\d))?$/;
const GROUP = /^(\d+(?:\.\d+)?)([a-z]*)/;

/** The sum of number × unit over the groups of `text`, or null when it cannot be read. */
export function sum_duration_parts(text: string): number | null {
  let rest = text;
  let unit: Unit | null = null;
  let total = 0;
  while (rest !== "") {
    const group = GROUP.exec(rest);
    if (!group) return null;
    const [whole, number, word] = group as unknown as [string, string, string];
    const named = Object.hasOwn(duration_units, word) ? duration_units[word] : undefined;
    const next: Unit | null = word === "" ? next_unit(unit) : (named ?? null);
    if (next === null) return null;
    total += Number(number) * UNIT_MS[next];
    unit = next;
    rest = rest.slice(whole.length);
  }
  return total;
}

function clock_value(text: string): number | null {
  const clock = CLOCK.exec(text);
  if (!clock) return null;
  const [, first, second, third] = clock.map(Number) as [number, number, number, number];
  return clock[3] === undefined ? first * MINUTE_MS + second * SECOND_MS : first * HOUR_MS + second * MINUTE_MS + third * SECOND_MS;
}

export function parse_duration(text: string): DurationParseResult {
  const compact = text.trim().toLowerCase().replace(/\s+/g, "");
  if (compact === "") return { ok: false, reason: EMPTY };
  if (compact.startsWith("-")) return { ok: false, reason: NOT_ABOVE_ZERO };
  let value = clock_value(compact);
  if (value === null) {
    if (compact.includes(":")) return { ok: false, reason: OVER_59 };
    value = sum_duration_parts(compact);
  }
  if (value === null || !Number.isFinite(value)) return { ok: false, reason: UNREADABLE };
  const ms = Math.round(value);
  if (ms <= 0) return { ok: false, reason: NOT_ABOVE_ZERO };
  return ms > MAX_DURATION_MS ? { ok: false, reason: TOO_LONG } : { ok: true, ms };
}
