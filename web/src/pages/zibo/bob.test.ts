import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BOB_PERIOD_MS, bob_rise, bob_steps, SteppedBob, SWEAT_BOB_PERIOD_MS } from "./bob";

// CSS ease-in-out, cubic-bezier(0.42, 0, 0.58, 1), read off its curve point by point: independent
// of the solver under test.
const CURVE = (() => {
  const points: [number, number][] = [];
  for (let i = 0; i <= 20000; i++) {
    const t = i / 20000;
    const u = 1 - t;
    points.push([3 * u * u * t * 0.42 + 3 * u * t * t * 0.58 + t ** 3, 3 * u * t * t + t ** 3]);
  }
  return points;
})();

function css_ease(x: number): number {
  let lo = 0;
  let hi = CURVE.length - 1;
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    if ((CURVE[mid]?.[0] ?? 0) < x) lo = mid;
    else hi = mid;
  }
  return CURVE[hi]?.[1] ?? 1;
}

/** The rise (device px) of the CSS keyframes 0 % -> 50 % (top) -> 100 %, each half eased. */
function css_rise(at: number, period: number, amplitude: number): number {
  const x = (at % period) / (period / 2);
  return amplitude * (x < 1 ? css_ease(x) : 1 - css_ease(x - 1));
}

function stepped_rise(steps: { at: number; rise: number }[], at: number): number {
  return steps.filter((step) => step.at <= at).at(-1)?.rise ?? NaN;
}

describe("the stepped bob's schedule", () => {
  it.each([
    ["a 126 px mascot at scale 1", BOB_PERIOD_MS, 126 * 0.03],
    ["the same at scale 2", BOB_PERIOD_MS, 126 * 0.03 * 2],
    ["a 256 px mascot", BOB_PERIOD_MS, 256 * 0.03],
    ["the sweat bob", SWEAT_BOB_PERIOD_MS, 126 * 0.03],
  ])("%s follows the ease-in-out curve, rounded to whole pixels", (_, period, amplitude) => {
    const steps = bob_steps(period, amplitude);
    const top = Math.round(amplitude);
    expect(steps.map((step) => step.rise)).toEqual([
      ...Array.from({ length: top + 1 }, (__, k) => k),
      ...Array.from({ length: top }, (__, k) => top - 1 - k),
    ]);
    expect(steps.every((step, i) => i === 0 || step.at > (steps[i - 1]?.at ?? 0))).toBe(true);
    expect(steps.at(-1)?.at).toBeLessThan(period);
    const mismatches: string[] = [];
    for (let at = 0; at < period; at += 1) {
      const want = css_rise(at, period, amplitude);
      // Within a hair of a half pixel the rounding may fall either way.
      if (Math.abs(want - Math.round(want) - 0.5) < 0.01 || Math.abs(want - Math.round(want) + 0.5) < 0.01) continue;
      if (stepped_rise(steps, at) !== Math.round(want)) mismatches.push(`${at} ms: ${stepped_rise(steps, at)} vs ${want}`);
      expect(bob_rise(at, period, amplitude)).toBeCloseTo(want, 2);
    }
    expect(mismatches).toEqual([]);
    expect(stepped_rise(steps, period / 2)).toBe(top);
  });

  it("has nothing to step when the rise stays under half a pixel", () => {
    expect(bob_steps(BOB_PERIOD_MS, 0.4)).toEqual([{ at: 0, rise: 0 }]);
    expect(bob_steps(BOB_PERIOD_MS, 0)).toEqual([{ at: 0, rise: 0 }]);
  });
});

describe("SteppedBob", () => {
  let raised: { at: number; css_px: number }[];
  let scale: number;
  const start = 1000;
  const now = () => Date.now() - start;

  function run(period = BOB_PERIOD_MS): SteppedBob {
    const bob = new SteppedBob(
      { height: () => 126, scale: () => scale, raise: (css_px) => raised.push({ at: now(), css_px }) },
      period,
      now,
    );
    bob.resume();
    return bob;
  }

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    vi.setSystemTime(start);
    raised = [];
    scale = 1;
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    [1, BOB_PERIOD_MS],
    [2, BOB_PERIOD_MS],
    [1, SWEAT_BOB_PERIOD_MS],
  ])("at scale %d with a %d ms period: one transform per pixel step, on time, cycle after cycle", (s, period) => {
    scale = s;
    const bob = run(period);
    const steps = bob_steps(period, 126 * 0.03 * s);
    const late: string[] = [];
    for (let at = 0; at < 3 * period; at++) {
      const phase = at % period;
      const near_step = steps.some((step) => Math.abs(step.at - phase) <= 1 || Math.abs(step.at + period - phase) <= 1);
      const shown = raised.at(-1)?.css_px;
      if (!near_step && shown !== stepped_rise(steps, phase) / s) late.push(`${at} ms: ${shown}`);
      vi.advanceTimersByTime(1);
    }
    expect(late).toEqual([]);
    // Rise 0 once at the start, then every step of three cycles but the cycles' own starts.
    expect(raised).toHaveLength(1 + 3 * (steps.length - 1));
    bob.stop();
  });

  it("leaves no timer running while paused and carries on from where it was", () => {
    const bob = run();
    vi.advanceTimersByTime(600);
    const before = raised.at(-1);
    bob.pause();
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(10_000);
    expect(raised.at(-1)).toBe(before);
    bob.resume();
    vi.advanceTimersByTime(BOB_PERIOD_MS);
    // Top of the cycle reached 600 ms after resuming (1200 ms into the cycle).
    expect(Math.max(...raised.map((r) => r.css_px))).toBe(4);
    bob.stop();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("keeps the phase when the period changes", () => {
    const bob = run();
    vi.advanceTimersByTime(BOB_PERIOD_MS / 2);
    expect(raised.at(-1)?.css_px).toBe(4);
    bob.set_period(SWEAT_BOB_PERIOD_MS);
    vi.advanceTimersByTime(1);
    expect(raised.at(-1)?.css_px).toBe(4);
    raised = [];
    vi.advanceTimersByTime(SWEAT_BOB_PERIOD_MS);
    // A whole sweat cycle from the top: down to 0 and back up, 8 steps.
    expect(raised.map((r) => r.css_px)).toEqual([3, 2, 1, 0, 1, 2, 3, 4]);
    bob.stop();
  });
});
