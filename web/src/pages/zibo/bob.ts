// The mascot's endless bob: translateY 0 -> -3 % -> 0 of the stage's height, ease-in-out over each
// half. The mascot is pixel art, so the offset is drawn at whole device pixels: the page sets the
// transform only at the moments the eased offset crosses the next pixel (a few times a second)
// instead of having the engine draw every frame of a movement of about 4 px.

export const BOB_PERIOD_MS = 2400;
export const SWEAT_BOB_PERIOD_MS = 850;
/** The rise at the top, as a fraction of the stage's height. */
export const BOB_RISE = 0.03;

// CSS ease-in-out: cubic-bezier(0.42, 0, 0.58, 1).
const X1 = 0.42;
const X2 = 0.58;

function bezier(t: number, p1: number, p2: number): number {
  const u = 1 - t;
  return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

/** The eased progress (0..1) at the time fraction x (0..1) of one keyframe interval. */
export function ease_in_out(x: number): number {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  // x(t) rises monotonically, so bisection finds its t.
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 40; i++) {
    const mid = (lo + hi) / 2;
    if (bezier(mid, X1, X2) < x) lo = mid;
    else hi = mid;
  }
  return bezier((lo + hi) / 2, 0, 1);
}

/** The inverse: the time fraction at which the eased progress reaches y (0..1). */
export function ease_in_out_inverse(y: number): number {
  if (y <= 0) return 0;
  if (y >= 1) return 1;
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 40; i++) {
    const mid = (lo + hi) / 2;
    if (bezier(mid, 0, 1) < y) lo = mid;
    else hi = mid;
  }
  return bezier((lo + hi) / 2, X1, X2);
}

/** The rise (device pixels, >= 0) of the continuous bob at `at` ms into a cycle of `period` ms. */
export function bob_rise(at: number, period: number, amplitude: number): number {
  const half = period / 2;
  const phase = ((at % period) + period) % period;
  const eased = phase < half ? ease_in_out(phase / half) : 1 - ease_in_out((phase - half) / half);
  return amplitude * eased;
}

export interface BobStep {
  /** Milliseconds into the cycle from which this rise holds. */
  at: number;
  /** Whole device pixels. */
  rise: number;
}

/**
 * One cycle of the stepped bob: the rise rounded to whole device pixels, and the times at which it
 * changes. Starts at 0 ms with rise 0; every later step is a crossing of a half pixel.
 */
export function bob_steps(period: number, amplitude: number): BobStep[] {
  const top = Math.round(amplitude);
  const half = period / 2;
  const up: BobStep[] = [];
  const down: BobStep[] = [];
  for (let k = 1; k <= top; k++) {
    // The rise rounds to k from amplitude * eased >= k - 0.5 on.
    const x = ease_in_out_inverse((k - 0.5) / amplitude);
    up.push({ at: x * half, rise: k });
    down.push({ at: half + (1 - x) * half, rise: k - 1 });
  }
  return [{ at: 0, rise: 0 }, ...up, ...down.reverse()];
}

export interface BobTarget {
  /** The stage's height in CSS pixels. */
  height(): number;
  /** Device pixels per CSS pixel. */
  scale(): number;
  /** Shows the stage raised by `css_px` CSS pixels. */
  raise(css_px: number): void;
}

/**
 * Runs the stepped bob on a target: one timeout per step, nothing in between. The period can
 * change at any time (the phase carries over); `pause` holds it at its current place until
 * `resume`.
 */
export class SteppedBob {
  private period: number;
  private origin = 0;
  private paused_phase: number | null = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private steps: BobStep[] = [];
  private shown_rise = -1;

  constructor(
    private readonly target: BobTarget,
    period = BOB_PERIOD_MS,
    private readonly now: () => number = () => performance.now(),
  ) {
    this.period = period;
  }

  resume(): void {
    if (this.paused_phase === null) return;
    this.origin = this.now() - this.paused_phase;
    this.paused_phase = null;
    this.refresh_steps();
    this.tick();
  }

  pause(): void {
    if (this.paused_phase !== null) return;
    this.paused_phase = this.phase();
    this.clear();
  }

  set_period(period: number): void {
    if (period === this.period) return;
    const fraction = (this.paused_phase ?? this.phase()) / this.period;
    this.period = period;
    if (this.paused_phase !== null) {
      this.paused_phase = fraction * period;
      return;
    }
    this.origin = this.now() - fraction * period;
    this.clear();
    this.refresh_steps();
    this.tick();
  }

  stop(): void {
    this.pause();
  }

  private phase(): number {
    const elapsed = this.now() - this.origin;
    return ((elapsed % this.period) + this.period) % this.period;
  }

  private clear(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  // Read once per cycle: the window's size or scale may have changed since.
  private refresh_steps(): void {
    const scale = this.target.scale() || 1;
    this.steps = bob_steps(this.period, this.target.height() * BOB_RISE * scale);
  }

  private tick(): void {
    let phase = this.phase();
    // A new cycle: start it from its own origin so rounding never drifts.
    const elapsed = this.now() - this.origin;
    if (elapsed >= this.period) {
      this.origin += Math.floor(elapsed / this.period) * this.period;
      phase = this.now() - this.origin;
      this.refresh_steps();
    }
    let index = 0;
    while (index + 1 < this.steps.length && (this.steps[index + 1]?.at ?? Infinity) <= phase) index++;
    const rise = this.steps[index]?.rise ?? 0;
    if (rise !== this.shown_rise) {
      this.shown_rise = rise;
      this.target.raise(rise / (this.target.scale() || 1));
    }
    const next = this.steps[index + 1]?.at ?? this.period;
    // Timers may fire a little early; the next tick then finds the same step and waits the rest.
    this.timer = setTimeout(() => this.tick(), Math.max(1, Math.ceil(next - phase)));
  }
}
