import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ENTER_MS, EXIT_MS, Walker, home_x, read_bounds, read_track, walk_range, walker_size, type RoamTrack, type WalkerView } from "./walker";

const TRACK: RoamTrack = { w: 1000, h: 24, home: [100, 124] };

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
});

afterEach(() => {
  vi.useRealTimers();
});

/** Random numbers handed out in order, then 0.5 for ever. */
function randoms(...values: number[]): () => number {
  return () => values.shift() ?? 0.5;
}

/** Lets frames run until the walker reaches the phase. */
function until(w: Walker, phase: string): void {
  for (let i = 0; i < 1000 && w.phase !== phase; i++) vi.advanceTimersByTime(16);
  expect(w.phase).toBe(phase);
}

function walker(random: () => number = randoms()) {
  const views: WalkerView[] = [];
  const transforms: string[] = [];
  const host = {
    apply_transform: (x: number, dir: number) => transforms.push(`${x} ${dir}`),
    changed: (view: WalkerView) => views.push(view),
    hidden: vi.fn(),
  };
  const w = new Walker(host, random);
  return { w, host, views, transforms, phases: () => views.map((v) => v.phase).filter((p, i, all) => p !== all[i - 1]) };
}

describe("geometry", () => {
  it.each([[24, 18], [37, 22], [60, 22], [14, 8], [3, 8], [20, 14]])("walker_size(%i) = %i", (h, size) => {
    expect(walker_size(h)).toBe(size);
  });

  it("home_x centres on the status item, or takes the strip's right end without one", () => {
    expect(home_x(TRACK, 18)).toBe(103);
    expect(home_x({ w: 300, h: 24, home: null }, 18)).toBe(282);
  });

  it.each([
    [{ left: -5, right: Number.POSITIVE_INFINITY }, [0, 82]],
    [{ left: 40, right: 50 }, [40, 40]],
    [{ left: 10, right: 60 }, [10, 42]],
    [{ left: 200, right: 900 }, [200, 200]],
  ])("walk_range with bounds %j is %j", (bounds, range) => {
    expect(walk_range(TRACK, 18, bounds)).toEqual(range);
  });

  it("keeps left of the strip's end without a home", () => {
    expect(walk_range({ w: 300, h: 24, home: null }, 18, { left: 0, right: 1000 })).toEqual([0, 282]);
  });

  it.each([
    [{ w: 300, h: 24, home: [1, 2] }, { w: 300, h: 24, home: [1, 2] }],
    [{ w: 300, h: 24, home: null }, { w: 300, h: 24, home: null }],
    [{ w: "300", h: 24, home: null }, null],
    [{ w: 300, h: 24, home: [1] }, null],
    [null, null],
  ])("read_track(%j) is %j", (payload, track) => {
    expect(read_track(payload)).toEqual(track);
  });

  it.each([
    [{ left: 0, right: 500 }, { left: 0, right: 500 }],
    [{ left: 0 }, null],
    ["wide", null],
  ])("read_bounds(%j) is %j", (payload, bounds) => {
    expect(read_bounds(payload)).toEqual(bounds);
  });
});

describe("walking", () => {
  it("pops in at home facing left, then hops after 520 ms, idles on arrival and hops again", () => {
    const { w, phases, transforms } = walker();
    w.on_track(TRACK);
    expect([w.phase, w.x, w.dir]).toEqual(["enter", 103, -1]);
    expect(transforms.at(-1)).toBe("103 -1");
    vi.advanceTimersByTime(ENTER_MS - 20);
    expect(w.phase).toBe("enter");
    vi.advanceTimersByTime(20);
    // 0.5 into 0 .. 82 is 41, far enough from 103.
    expect([w.phase, w.target, w.speed]).toEqual(["walk", 41, 26]);
    vi.advanceTimersByTime(3000);
    expect([w.phase, w.x]).toEqual(["idle", 41]);
    expect(phases()).toEqual(["hidden", "enter", "walk", "idle"]);
  });

  it("replaces a hop target nearer than the least hop by the far end of the range", () => {
    const near = walker(randoms(0.1));
    near.w.track = TRACK;
    near.w.size = 18;
    near.w.x = 10;
    near.w.pick_hop();
    expect(near.w.target).toBe(82);

    const other = walker(randoms(0.9));
    other.w.track = TRACK;
    other.w.size = 18;
    other.w.x = 80;
    other.w.pick_hop();
    expect(other.w.target).toBe(0);
  });

  it("walks at 16 to 36 px/s and faces the way it walks", () => {
    const slow = walker(randoms(0));
    slow.w.x = 50;
    slow.w.walk_to(10);
    expect([slow.w.speed, slow.w.dir]).toEqual([16, -1]);
    slow.w.walk_to(50);
    expect(slow.w.dir).toBe(1);
  });

  it.each([[660, 220], [1200, 400]])("goes home from %i px away at %i px/s", (distance, speed) => {
    const { w } = walker();
    w.track = { w: 3000, h: 24, home: [1600, 1624] };
    w.size = 18;
    w.x = 1603 - distance;
    w.go_home();
    expect([w.leaving, w.target, w.speed]).toEqual([true, 1603, speed]);
  });

  it("moves at most 50 ms worth in one frame after a pause", () => {
    const { w } = walker();
    w.track = TRACK;
    w.size = 18;
    w.x = 0;
    w.walk_to(80);
    w.step(1000);
    w.step(1016);
    expect(w.x).toBeCloseTo(26 * 0.016, 9);
    w.step(9000);
    expect(w.x).toBeCloseTo(26 * 0.066, 9);
  });

  it("glances the other way during an idle, then hops when it is over", () => {
    // idle 1989 ms (900 + 0.33 x 3300), glance taken (0.1 < 0.35) at 300 + 0.5 x 1389 = 994.5 ms.
    const { w } = walker(randoms(0.33, 0.1, 0.5));
    w.track = TRACK;
    w.size = 18;
    w.x = 41;
    w.dir = 1;
    w.start_idle();
    w.step(performance.now() + 994);
    expect(w.dir).toBe(1);
    w.step(performance.now() + 995);
    expect([w.dir, w.phase]).toEqual([-1, "idle"]);
    w.step(performance.now() + 2000);
    expect(w.phase).toBe("walk");
  });

  it("requests no frames while hidden", () => {
    const { w } = walker();
    w.on_track(TRACK);
    w.on_leave();
    vi.advanceTimersByTime(5000);
    expect(w.phase).toBe("hidden");
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("leaving and new tracks", () => {
  it("a leave during the pop-in finishes it, walks home, pops out, then reports hidden once", () => {
    const { w, host, phases } = walker();
    w.on_track(TRACK);
    vi.advanceTimersByTime(200);
    w.on_leave();
    expect(w.phase).toBe("enter");
    vi.advanceTimersByTime(ENTER_MS - 200);
    expect([w.phase, w.target]).toEqual(["walk", 103]);
    vi.advanceTimersByTime(100);
    expect(w.phase).toBe("exit");
    vi.advanceTimersByTime(EXIT_MS);
    expect(phases()).toEqual(["hidden", "enter", "walk", "exit", "hidden"]);
    expect(host.hidden).toHaveBeenCalledOnce();
    w.on_leave();
    expect(w.phase).toBe("hidden");
  });

  it("a track during the pop-out pops in again at home and reports no hidden", () => {
    const { w, host } = walker();
    w.on_track(TRACK);
    until(w, "idle");
    w.on_leave();
    until(w, "exit");
    w.on_track({ ...TRACK, home: [200, 224] });
    expect([w.phase, w.x, w.dir, w.leaving]).toEqual(["enter", 203, -1, false]);
    vi.advanceTimersByTime(EXIT_MS + ENTER_MS);
    expect(host.hidden).not.toHaveBeenCalled();
    expect(w.phase).toBe("walk");
  });

  it("a track during the pop-in keeps its timer and clamps x left of the new home", () => {
    const { w } = walker();
    w.on_track(TRACK);
    vi.advanceTimersByTime(300);
    w.on_track({ w: 1000, h: 24, home: [50, 74] });
    expect([w.phase, w.x]).toEqual(["enter", 32]);
    vi.advanceTimersByTime(ENTER_MS - 300);
    expect(w.phase).toBe("walk");
  });

  it("bounds turn a walk to a target outside to the nearest edge, and an idle walker outside walks in", () => {
    const { w } = walker();
    w.on_track(TRACK);
    vi.advanceTimersByTime(ENTER_MS);
    expect(w.target).toBe(41);
    w.on_bounds({ left: 50, right: 90 });
    expect([w.phase, w.target]).toEqual(["walk", 50]);
    until(w, "idle");
    expect(w.x).toBe(50);
    w.on_bounds({ left: 60, right: 200 });
    expect([w.phase, w.target]).toEqual(["walk", 60]);
  });

  it("bounds while leaving are stored but the walk home goes on", () => {
    const { w } = walker();
    w.on_track(TRACK);
    vi.advanceTimersByTime(ENTER_MS + 3000);
    w.on_leave();
    const bounds = { left: 0, right: 30 };
    w.on_bounds(bounds);
    expect([w.bounds, w.target]).toEqual([bounds, 103]);
  });

  it("a new track clears leaving and resets the bounds", () => {
    const { w } = walker();
    w.on_track(TRACK);
    w.on_bounds({ left: 10, right: 50 });
    w.on_leave();
    w.on_track(TRACK);
    expect([w.leaving, w.bounds]).toEqual([false, { left: 0, right: Number.POSITIVE_INFINITY }]);
  });
});
