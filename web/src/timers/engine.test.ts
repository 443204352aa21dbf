import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { expect_console } from "../test/console";
import { FakeClock } from "../test/fake_clock";
import { desktop } from "../test/fake_shell";
import { load_timers, remove_timer, start_timer, toggle_pause, watch_timers, type Timer, type WatchTimersOptions } from ".";

const T = 1_765_000_000_000;
const UUID_V7 = /^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

let clock: FakeClock;
let stops: (() => void)[] = [];

beforeEach(() => {
  clock = new FakeClock(T);
});

afterEach(() => {
  for (const stop of stops) stop();
  stops = [];
});

function timer(fields: Partial<Timer>): Timer {
  return { id: "t", label: "", durationMs: 300_000, startedAt: T, pausedAccumulatedMs: 0, pausedAt: null, firedAt: null, ...fields };
}

function stored(list: unknown[]): void {
  desktop.write_file("timers.json", { timers: list });
}

function saved(): Timer[] | undefined {
  return desktop.file_json("timers.json")?.timers as Timer[] | undefined;
}

function armed(): (number | null)[] {
  return desktop.calls_of("arm_wake").map((call) => call.args.atMs as number | null);
}

function broadcasts(): number {
  return desktop.events.filter((event) => event.name === "timers:changed").length;
}

async function engine(role: "owner" | "viewer", options: WatchTimersOptions = {}) {
  const completed: Timer[] = [];
  const changes: Timer[][] = [];
  const stop = await watch_timers({
    ...clock.options,
    on_change: (list) => changes.push(list),
    ...(role === "owner" ? { on_complete: (t: Timer) => completed.push(t) } : {}),
    ...options,
  });
  stops.push(stop);
  await desktop.flush();
  return { completed, changes, stop, last: () => changes.at(-1) };
}

describe("list operations", () => {
  it("start_timer appends a running timer with a version 7 id and broadcasts the saved list", async () => {
    stored([timer({ id: "old" })]);
    const started = await start_timer(90_000.4, "Tea", T + 5);
    expect(started).toEqual(timer({ id: started.id, label: "Tea", durationMs: 90_000, startedAt: T + 5 }));
    expect(started.id).toMatch(UUID_V7);
    expect(saved()?.map((t) => t.id)).toEqual(["old", started.id]);
    expect(desktop.files.get("timers.json")).toMatch(/^\{\n {2}"timers": \[\n/);
    expect(desktop.events.at(-1)).toMatchObject({ name: "timers:changed", payload: saved(), target: null });
  });

  it.each([0, 0.4, -1, Number.NaN, Number.POSITIVE_INFINITY])("start_timer refuses %d ms and saves nothing", async (ms) => {
    await expect(start_timer(ms, "x")).rejects.toThrow("A timer needs a duration above zero.");
    expect(desktop.files.has("timers.json")).toBe(false);
  });

  it("pausing at +60 s and resuming at +90 s puts the due time back by 30 s", async () => {
    stored([timer({ id: "a" }), timer({ id: "b" })]);
    await toggle_pause("a", T + 60_000);
    expect(saved()?.[0]).toMatchObject({ pausedAt: T + 60_000, pausedAccumulatedMs: 0 });
    await toggle_pause("a", T + 90_000);
    expect(saved()).toEqual([timer({ id: "a", pausedAccumulatedMs: 30_000 }), timer({ id: "b" })]);
  });

  it("toggle_pause leaves a fired timer as it is but still saves and broadcasts; remove_timer drops by id", async () => {
    const fired = timer({ id: "done", firedAt: T + 300_000 });
    stored([fired, timer({ id: "other" })]);
    await toggle_pause("done", T + 301_000);
    expect(saved()).toEqual([fired, timer({ id: "other" })]);
    expect(broadcasts()).toBe(1);
    await remove_timer("done");
    expect((await load_timers()).map((t) => t.id)).toEqual(["other"]);
  });
});

describe("the owner", () => {
  it("fires a 5-minute timer once at its end, keeps it 10 s, then removes it and disarms", async () => {
    const owner = await engine("owner");
    expect(armed()).toEqual([]);
    const started = await start_timer(300_000, "Tea", T);
    await desktop.flush();
    expect(armed()).toEqual([T + 300_000]);
    expect(desktop.wakes.get("timers")).toBe(T + 300_000);

    clock.set(T + 298_500);
    await clock.advance(1_499);
    expect(owner.completed).toEqual([]);
    await clock.advance(1);
    expect(clock.time).toBe(T + 300_000);
    expect(owner.completed).toEqual([{ ...started, firedAt: T + 300_000 }]);
    expect(saved()).toEqual([{ ...started, firedAt: T + 300_000 }]);
    expect(armed()).toEqual([T + 300_000, T + 310_000]);

    await clock.advance(9_999);
    expect(saved()).toHaveLength(1);
    await clock.advance(1);
    expect(saved()).toEqual([]);
    expect(owner.last()).toEqual([]);
    expect(owner.completed).toHaveLength(1);
    expect(armed()).toEqual([T + 300_000, T + 310_000, null]);
  });

  it("fires on the core's wake-up when its own tick has not come", async () => {
    stored([timer({ id: "a", durationMs: 60_000 })]);
    const owner = await engine("owner");
    clock.set(T + 60_000);
    desktop.emit("wake:timers");
    await desktop.flush();
    expect(owner.completed.map((t) => [t.id, t.firedAt])).toEqual([["a", T + 60_000]]);
  });

  it("at its start fires what ran out 299 s ago, drops what ran out 301 s ago and keeps a 9.9 s old fired timer 0.1 s", async () => {
    clock.set(T + 1_000_000);
    const now = clock.time;
    stored([
      timer({ id: "299", startedAt: now - 300_000 - 299_000 }),
      timer({ id: "301", startedAt: now - 300_000 - 301_000 }),
      timer({ id: "fired", firedAt: now - 9_900 }),
      timer({ id: "paused", pausedAt: now - 900_000 }),
      timer({ id: "running", startedAt: now - 1_000 }),
    ]);
    const owner = await engine("owner");
    expect(owner.completed).toEqual([timer({ id: "299", startedAt: now - 599_000, firedAt: now })]);
    expect(saved()?.map((t) => t.id)).toEqual(["299", "fired", "paused", "running"]);
    expect(saved()?.[0]?.firedAt).toBe(now);
    expect(armed()).toEqual([now + 100]);

    await clock.advance(99);
    expect(saved()?.map((t) => t.id)).toContain("fired");
    await clock.advance(1);
    expect(saved()?.map((t) => t.id)).toEqual(["299", "paused", "running"]);
    expect(owner.completed).toHaveLength(1);
  });

  it("saves nothing at its start when nothing changed", async () => {
    stored([timer({ id: "running" })]);
    await engine("owner");
    expect(desktop.calls_of("plugin:store|save")).toEqual([]);
    expect(armed()).toEqual([T + 300_000]);
  });

  it("never fires a timer twice, and fires none whose save failed", async () => {
    expect_console("warn", /^\[timers\] sweep failed: Error: disk full/);
    stored([timer({ id: "a", durationMs: 1_000 })]);
    const owner = await engine("owner");
    desktop.fail("plugin:store|save", "disk full");
    await clock.advance(1_000);
    expect(owner.completed).toEqual([]);
    expect(broadcasts()).toBe(0);
    expect(saved()?.[0]?.firedAt).toBeNull();

    desktop.succeed("plugin:store|save");
    await clock.advance(5_000);
    desktop.emit("wake:timers");
    await clock.advance(1_000);
    expect(owner.completed).toEqual([]);

    // The same list coming back from another page keeps the id held; once the timer leaves, it goes.
    desktop.emit("timers:changed", [timer({ id: "a", durationMs: 1_000 })]);
    await clock.advance(2_000);
    expect(owner.completed).toEqual([]);
    desktop.emit("timers:changed", []);
    await desktop.flush();
    desktop.emit("timers:changed", [timer({ id: "a", durationMs: 1_000 })]);
    await clock.advance(1_000);
    expect(owner.completed.map((t) => t.id)).toEqual(["a"]);
  });

  it("backs off while the store fails to take a sweep, warning once per run of failures", async () => {
    const warnings = expect_console("warn", /^\[timers\] sweep failed: Error: disk full/);
    stored([timer({ id: "done", firedAt: T - 9_000 }), timer({ id: "paused", pausedAt: T })]);
    const owner = await engine("owner");
    desktop.fail("plugin:store|save", "disk full");
    const saves = () => desktop.calls_of("plugin:store|save").length;
    const renders = owner.changes.length;

    // Tries when the linger ends, at T + 1 s, and 1, 3, 7, 15 and 31 s later.
    await clock.advance(1_000 + 60_000);
    expect(saves()).toBe(6);
    expect(warnings).toHaveLength(1);
    expect(owner.changes.length - renders).toBeLessThanOrEqual(8);
    await clock.advance(600_000);
    expect(saves()).toBe(6 + 10);  // once a minute from then on

    desktop.succeed("plugin:store|save");
    await clock.advance(60_000);
    expect(saved()?.map((t) => t.id)).toEqual(["paused"]);
    expect(owner.last()?.map((t) => t.id)).toEqual(["paused"]);

    // A new run of failures is reported again, and starts again from one second.
    desktop.fail("plugin:store|save", "disk full");
    const before = saves();
    desktop.emit("timers:changed", [timer({ id: "done", firedAt: clock.time - 10_000 })]);
    await clock.advance(1_500);
    expect(warnings).toHaveLength(2);
    expect(saves() - before).toBe(2);
  });

  // Nothing left to save ends the run of failures: the retry does not keep ticking at frame rate.
  it.each([
    ["the timer stays held after its failed save", () => {}],
    ["the timer is removed meanwhile", () => desktop.emit("timers:changed", [])],
  ])("a retry with nothing to save stops retrying: %s", async (_case, meanwhile) => {
    expect_console("warn", /^\[timers\] sweep failed: Error: disk full/);
    stored([timer({ id: "a", durationMs: 1_000 })]);
    const owner = await engine("owner");
    desktop.fail("plugin:store|save", "disk full");
    await clock.advance(1_000);
    desktop.succeed("plugin:store|save");
    meanwhile();
    await clock.advance(5_000);
    const renders = owner.changes.length;
    await clock.advance(10_000);
    expect(owner.changes.length - renders).toBeLessThanOrEqual(10);
  });

  it("lets a timer fired before the clock was set back linger 10 s from now, at its start and while it runs", async () => {
    stored([timer({ id: "stored", firedAt: T + 3_600_000 })]);
    const owner = await engine("owner");
    expect(saved()?.[0]?.firedAt).toBe(T);
    await clock.advance(10_000);
    expect(saved()).toEqual([]);

    const started = await start_timer(5_000, "Tea", clock.time);
    await clock.advance(5_000);
    expect(owner.completed.map((t) => t.id)).toEqual([started.id]);
    const fired_at = clock.time;
    clock.jump(fired_at - 3_600_000);
    await clock.advance(1_000);
    expect(saved()?.[0]?.firedAt).toBe(fired_at - 3_599_000);
    await clock.advance(10_000);
    expect(saved()).toEqual([]);
    expect(owner.completed).toHaveLength(1);
  });

  it("logs a failed wake-up and sends the same value only once", async () => {
    expect_console("warn", /^\[timers\] could not arm the wake-up: Error: no core/);
    desktop.fail("arm_wake", "no core");
    stored([timer({ id: "a" })]);
    await engine("owner");
    desktop.emit("timers:changed", [timer({ id: "a" })]);
    await desktop.flush();
    expect(armed()).toEqual([T + 300_000]);
  });

  it("starts with an empty list when the file cannot be read, and disarms when torn down", async () => {
    expect_console("warn", /^\[timers\] could not read the saved timers: Error: locked/);
    desktop.fail("plugin:store|get", "locked");
    const owner = await engine("owner");
    expect(owner.changes).toEqual([[]]);
    owner.stop();
    expect(armed()).toEqual([null]);
    desktop.succeed("plugin:store|get");
    desktop.emit("timers:changed", [timer({ durationMs: 1 })]);
    await clock.advance(5_000);
    expect(owner.changes).toEqual([[]]);
    expect(owner.completed).toEqual([]);
  });
});

describe("a viewer", () => {
  it("follows the list and re-renders on ticks, but never arms a wake-up, fires or removes", async () => {
    stored([timer({ id: "a", durationMs: 2_000 }), timer({ id: "gone", firedAt: T - 20_000 })]);
    const viewer = await engine("viewer");
    expect(viewer.last()?.map((t) => t.id)).toEqual(["a", "gone"]);
    const renders = viewer.changes.length;
    await clock.advance(5_000);
    desktop.emit("wake:timers");
    await desktop.flush();
    expect(viewer.changes.length).toBeGreaterThan(renders);
    expect(viewer.completed).toEqual([]);
    expect(desktop.calls_of("arm_wake")).toEqual([]);
    expect(desktop.calls_of("plugin:store|save")).toEqual([]);
    viewer.stop();
    expect(desktop.calls_of("arm_wake")).toEqual([]);
  });

  it("does not re-render for a finished timer past its linger that the owner has not removed yet", async () => {
    stored([timer({ id: "done", firedAt: T - 9_000 }), timer({ id: "paused", pausedAt: T })]);
    const viewer = await engine("viewer");
    await clock.advance(1_000);
    const renders = viewer.changes.length;
    await clock.advance(60_000);
    expect(viewer.changes.length - renders).toBe(0);
    expect(viewer.last()?.map((t) => t.id)).toEqual(["done", "paused"]);
  });

  it("keeps no tick while its page is hidden and redraws as soon as it is shown; the owner ticks on", async () => {
    let state: DocumentVisibilityState = "visible";
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => state);
    const set_visibility = (next: DocumentVisibilityState) => {
      state = next;
      document.dispatchEvent(new Event("visibilitychange"));
    };
    stored([timer({ id: "a", durationMs: 600_000 })]);
    const viewer = await engine("viewer");
    const owner = await engine("owner");
    const count = (): [number, number] => [viewer.changes.length, owner.changes.length];
    let [viewed, owned] = count();
    await clock.advance(3_000);
    expect(count()).toEqual([viewed + 3, owned + 3]);

    set_visibility("hidden");
    [viewed, owned] = count();
    await clock.advance(10_000);
    expect(count()).toEqual([viewed, owned + 10]);

    set_visibility("visible");
    await desktop.flush();
    expect(viewer.changes.length).toBe(viewed + 1);
    [viewed, owned] = count();
    await clock.advance(2_000);
    expect(count()).toEqual([viewed + 2, owned + 2]);
    vi.restoreAllMocks();
  });

  it("takes every broadcast list through the same cleaning", async () => {
    const viewer = await engine("viewer");
    desktop.emit("timers:changed", [{ id: "ok", durationMs: 5, startedAt: T }, { id: "bad" }, "x"]);
    await desktop.flush();
    expect(viewer.last()).toEqual([timer({ id: "ok", durationMs: 5 })]);
    desktop.emit("timers:changed", { not: "a list" });
    await desktop.flush();
    expect(viewer.last()).toEqual([]);
  });
});
