// The walker of the menu-bar strip: where it may stand, and its walk, idle, pop-in and pop-out,
// stepped once per animation frame outside React. The host draws and reports.

export interface RoamTrack {
  w: number;
  h: number;
  /** The status item's horizontal span in strip coordinates, or null when it has no known place. */
  home: [number, number] | null;
}

export interface RoamBounds {
  left: number;
  right: number;
}

export type WalkerPhase = "hidden" | "enter" | "walk" | "idle" | "exit";

const BASE_SPEED = 26;
const SPEED_VARIANCE = 10;
const LEAVE_SPEED_MIN = 220;
const LEAVE_TIME_MS = 3000;
const IDLE_MIN_MS = 900;
const IDLE_MAX_MS = 4200;
const GLANCE_CHANCE = 0.35;
const GLANCE_MARGIN_MS = 300;
const LEAST_HOP = 36;
const LEAST_HOP_SHARE = 0.3;
export const ENTER_MS = 520;
export const EXIT_MS = 420;
const MAX_STEP_MS = 50;

export function walker_size(strip_height: number): number {
  return Math.max(8, Math.min(22, strip_height - 6));
}

export function home_x(track: RoamTrack, size: number): number {
  return track.home ? (track.home[0] + track.home[1]) / 2 - size / 2 : track.w - size;
}

/** The span the walker's left edge may take: inside the bounds and always left of the status item. */
export function walk_range(track: RoamTrack, size: number, bounds: RoamBounds): [number, number] {
  const lo = Math.max(0, bounds.left);
  const limit = Math.max(0, (track.home ? track.home[0] : track.w) - size);
  const hi = Math.max(lo, Math.min(limit, bounds.right - size));
  return [lo, hi];
}

function finite(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

/** The track as the core sends it, or null for a payload that is not one. */
export function read_track(payload: unknown): RoamTrack | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { w, h, home } = payload as Record<string, unknown>;
  if (!finite(w) || !finite(h)) return null;
  if (home === null || home === undefined) return { w, h, home: null };
  if (!Array.isArray(home) || home.length !== 2 || !finite(home[0]) || !finite(home[1])) return null;
  return { w, h, home: [home[0], home[1]] };
}

export function read_bounds(payload: unknown): RoamBounds | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { left, right } = payload as Record<string, unknown>;
  if (!finite(left) || !(finite(right) || right === Number.POSITIVE_INFINITY)) return null;
  return { left, right };
}

export interface WalkerView {
  track: RoamTrack | null;
  phase: WalkerPhase;
  dir: 1 | -1;
}

export interface WalkerHost {
  /** Writes the walker's place and facing straight to its element. */
  apply_transform(x: number, dir: 1 | -1): void;
  /** The track, the phase or the facing changed: draw again. */
  changed(view: WalkerView): void;
  /** The pop-out has finished. */
  hidden(): void;
}

export class Walker {
  x = 0;
  target = 0;
  speed = BASE_SPEED;
  idleUntil = 0;
  glanceAt = 0;
  leaving = false;
  phase: WalkerPhase = "hidden";
  dir: 1 | -1 = -1;
  track: RoamTrack | null = null;
  bounds: RoamBounds = { left: 0, right: Number.POSITIVE_INFINITY };
  size = 0;
  private frame: number | null = null;
  private last = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly host: WalkerHost,
    private readonly random: () => number = Math.random,
  ) {}

  private between(low: number, high: number): number {
    return low + this.random() * (high - low);
  }

  private changed(): void {
    this.host.changed({ track: this.track, phase: this.phase, dir: this.dir });
  }

  private set_phase(phase: WalkerPhase): void {
    if (this.phase === phase) return;
    this.phase = phase;
    this.changed();
  }

  apply(): void {
    this.host.apply_transform(this.x, this.dir);
  }

  face(dir: 1 | -1): void {
    if (dir !== this.dir) {
      this.dir = dir;
      this.changed();
    }
    this.apply();
  }

  private after(ms: number, action: () => void): void {
    this.cancel_timer();
    this.timer = setTimeout(() => {
      this.timer = null;
      action();
    }, ms);
  }

  private cancel_timer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private request_frame(): void {
    this.frame = requestAnimationFrame((now) => this.step(now));
  }

  private cancel_frame(): void {
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = null;
  }

  walk_to(target: number): void {
    this.target = target;
    this.speed = BASE_SPEED + this.between(-SPEED_VARIANCE, SPEED_VARIANCE);
    this.face(target >= this.x ? 1 : -1);
    this.set_phase("walk");
  }

  pick_hop(): void {
    if (!this.track) return;
    const [lo, hi] = walk_range(this.track, this.size, this.bounds);
    const least = Math.max(LEAST_HOP, (hi - lo) * LEAST_HOP_SHARE);
    let target = this.between(lo, hi);
    if (Math.abs(target - this.x) < least) target = this.x < (lo + hi) / 2 ? hi : lo;
    this.walk_to(target);
  }

  go_home(): void {
    if (!this.track) return;
    this.leaving = true;
    const target = home_x(this.track, this.size);
    this.walk_to(target);
    // Home within three seconds however far away the walker is.
    this.speed = Math.max(LEAVE_SPEED_MIN, (Math.abs(target - this.x) / LEAVE_TIME_MS) * 1000);
  }

  start_idle(): void {
    const now = performance.now();
    const idle = this.between(IDLE_MIN_MS, IDLE_MAX_MS);
    this.idleUntil = now + idle;
    this.glanceAt = this.random() < GLANCE_CHANCE ? now + this.between(GLANCE_MARGIN_MS, idle - GLANCE_MARGIN_MS) : 0;
    this.set_phase("idle");
  }

  start_exit(): void {
    this.set_phase("exit");
    this.after(EXIT_MS, () => {
      this.set_phase("hidden");
      this.host.hidden();
    });
  }

  step(now: number): void {
    this.frame = null;
    const dt = this.last === 0 ? 0 : Math.min(MAX_STEP_MS, now - this.last) / 1000;
    this.last = now;
    if (this.phase === "walk") {
      const d = this.target - this.x;
      const s = this.speed * dt;
      if (Math.abs(d) <= s) {
        this.x = this.target;
        this.apply();
        if (this.leaving) this.start_exit();
        else this.start_idle();
      } else {
        this.x += Math.sign(d) * s;
        this.apply();
      }
    } else if (this.phase === "idle") {
      if (this.glanceAt !== 0 && now >= this.glanceAt) {
        this.glanceAt = 0;
        this.face(this.dir === 1 ? -1 : 1);
      }
      if (this.leaving) this.go_home();
      else if (now >= this.idleUntil) this.pick_hop();
    }
    if (this.phase !== "hidden") this.request_frame();
  }

  on_track(track: RoamTrack): void {
    this.track = track;
    this.size = walker_size(track.h);
    this.leaving = false;
    this.bounds = { left: 0, right: Number.POSITIVE_INFINITY };
    this.changed();
    if (this.phase === "enter" || this.phase === "walk" || this.phase === "idle") {
      const limit = Math.max(0, (track.home ? track.home[0] : track.w) - this.size);
      this.x = Math.min(this.x, limit);
      this.apply();
      return;
    }
    // Hidden, or popping out: pop in again at home. An interrupted pop-out reports nothing.
    this.cancel_timer();
    this.x = home_x(track, this.size);
    this.face(-1);
    this.set_phase("enter");
    this.after(ENTER_MS, () => (this.leaving ? this.go_home() : this.pick_hop()));
    this.last = 0;
    this.cancel_frame();
    this.request_frame();
  }

  on_bounds(bounds: RoamBounds): void {
    this.bounds = bounds;
    if (!this.track || this.leaving) return;
    const [lo, hi] = walk_range(this.track, this.size, bounds);
    const clamp = (v: number) => Math.min(hi, Math.max(lo, v));
    if (this.phase === "walk" && clamp(this.target) !== this.target) this.walk_to(clamp(this.target));
    else if (this.phase === "idle" && clamp(this.x) !== this.x) this.walk_to(clamp(this.x));
  }

  on_leave(): void {
    if (this.phase === "hidden" || this.phase === "exit") return;
    this.leaving = true;
    // An entering walker goes home when its pop-in ends.
    if (this.phase === "walk" || this.phase === "idle") this.go_home();
  }

  dispose(): void {
    this.cancel_frame();
    this.cancel_timer();
  }
}
