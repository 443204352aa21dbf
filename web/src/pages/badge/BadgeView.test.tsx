import { act, fireEvent, render, screen } from "@testing-library/react";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { expect_console } from "../../test/console";
import { desktop } from "../../test/fake_shell";
import type { Timer } from "../../timers";

/** What each warning beginning with `text` logged after it; the test fails unless one comes. */
function warned(text: string): unknown[][] {
  const pattern = new RegExp(`^${text.replace(/[[\]().*+?^$|\\]/g, "\\$&")}`);
  return expect_console("warn", pattern).map((line) => line.args.slice(1));
}

const real_set_timeout = globalThis.setTimeout;
const T = 1_765_000_000_000;

let size = { width: 73.2, height: 23.6 };
const observers: FakeResizeObserver[] = [];

class FakeResizeObserver {
  connected = true;
  constructor(private readonly callback: () => void) {
    observers.push(this);
  }
  observe(): void {}
  disconnect(): void {
    this.connected = false;
  }
  notify(): void {
    if (this.connected) this.callback();
  }
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
  vi.setSystemTime(T);
  size = { width: 73.2, height: 23.6 };
  observers.length = 0;
  vi.stubGlobal("ResizeObserver", FakeResizeObserver);
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    const empty = this.childElementCount === 0;
    return { ...size, ...(empty ? { width: 0, height: 0 } : {}) } as DOMRect;
  });
});

afterEach(() => {
  vi.useRealTimers();
});

function timer(id: string, fields: Partial<Timer> = {}): Timer {
  return { id, label: id, durationMs: 300_000, startedAt: T, pausedAccumulatedMs: 0, pausedAt: null, firedAt: null, ...fields };
}

function stored(...list: Timer[]): void {
  desktop.files.set("timers.json", JSON.stringify({ timers: list }));
  desktop.stores.get("timers.json")?.set("timers", list as never);
}

/** The content changed size: the observers hear of it, as a browser's would after layout. */
function resized(): void {
  for (const observer of observers) observer.notify();
}

function saved(): Timer[] {
  return (desktop.file_json("timers.json")?.timers ?? []) as unknown as Timer[];
}

async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 5; i++) await new Promise((resolve) => real_set_timeout(resolve, 0));
  });
}

async function wait(ms: number): Promise<void> {
  await act(() => vi.advanceTimersByTimeAsync(ms));
  await settle();
}

async function open_badge() {
  const { modules } = await desktop.open_page("badge", () => import("./BadgeView"));
  const view = render(<modules.BadgeView />);
  await settle();
  resized();
  await settle();
  const root = view.container.querySelector(".badge-root") as HTMLElement;
  const badge = () => view.container.querySelector<HTMLElement>(".badge");
  const text = (selector: string) => view.container.querySelector(selector)?.textContent;
  return { ...view, root, badge, text };
}

function sizes(): unknown[] {
  return desktop.calls_of("set_badge_size").map((call) => call.args);
}

describe("the shown timer", () => {
  it.each([
    ["running", timer("a", { durationMs: 299_000 }), "running", "❙❙", "4:59", "a — Click to pause, right-click to cancel"],
    ["urgent at 10 s", timer("a", { durationMs: 10_000 }), "urgent", "❙❙", "0:10", "a — Click to pause, right-click to cancel"],
    ["urgent at 0:00", timer("a", { durationMs: 1000, startedAt: T - 5000 }), "urgent", "❙❙", "0:00", "a — Click to pause, right-click to cancel"],
    ["paused", timer("a", { durationMs: 90_000, pausedAt: T }), "paused", "▶", "1:30", "a — Click to resume, right-click to cancel"],
    ["done", timer("a", { firedAt: T - 1000 }), "done", "✓", "0:00", "a — Click to dismiss, right-click to cancel"],
    ["untitled", timer("a", { label: "  ", durationMs: 600_000 }), "running", "❙❙", "10:00", "Untitled — Click to pause, right-click to cancel"],
  ])("%s", async (_case, t, state, glyph, time, tooltip) => {
    stored(t);
    const { badge, text } = await open_badge();
    expect(badge()).toHaveAttribute("data-state", state);
    expect(badge()).toHaveAttribute("title", tooltip);
    expect(text(".badge__glyph")).toBe(glyph);
    expect(badge()?.querySelector(".badge__glyph")).toHaveAttribute("aria-hidden", "true");
    expect(text(".badge__time")).toBe(time);
    expect(badge()?.querySelector(".badge__more")).toBeNull();
  });

  it("turns urgent at 10 s left and ticks down", async () => {
    stored(timer("a", { durationMs: 12_000 }));
    const { badge, text } = await open_badge();
    expect([badge()?.dataset.state, text(".badge__time")]).toEqual(["running", "0:12"]);
    await wait(2000);
    expect([badge()?.dataset.state, text(".badge__time")]).toEqual(["urgent", "0:10"]);
  });

  it("shows a fired timer first, then the running one with the least time left", async () => {
    stored(timer("long", { durationMs: 600_000 }), timer("short", { durationMs: 60_000 }), timer("paused", { durationMs: 1000, pausedAt: T }));
    const first = await open_badge();
    expect(first.text(".badge__time")).toBe("1:00");
    first.unmount();
    stored(timer("long", { durationMs: 600_000 }), timer("fired", { firedAt: T }));
    const second = await open_badge();
    expect(second.badge()).toHaveAttribute("data-state", "done");
  });

  it("renders nothing and sends no size without timers", async () => {
    const { root } = await open_badge();
    expect(root.childElementCount).toBe(0);
    expect(sizes()).toEqual([]);
  });
});

describe("pressing", () => {
  it.each([
    ["pauses a running timer", timer("a"), [T]],
    ["resumes a paused one", timer("a", { pausedAt: T - 5000 }), [null]],
  ])("a press under 550 ms %s", async (_case, t, paused_at) => {
    stored(t);
    const { badge } = await open_badge();
    fireEvent.pointerDown(badge()!, { button: 0 });
    await wait(500);
    fireEvent.pointerUp(badge()!, { button: 0 });
    await settle();
    expect(saved().map((s) => s.pausedAt)).toEqual(paused_at.map((p) => (p === null ? null : p + 500)));
  });

  it("a press on a done timer dismisses it", async () => {
    stored(timer("a", { firedAt: T }), timer("b"));
    const { badge } = await open_badge();
    fireEvent.pointerDown(badge()!, { button: 0 });
    fireEvent.pointerUp(badge()!, { button: 0 });
    await settle();
    expect(saved().map((s) => s.id)).toEqual(["b"]);
  });

  it("holding for 550 ms cancels the timer, and the release does nothing more", async () => {
    stored(timer("a", { durationMs: 60_000 }), timer("b"));
    const { badge } = await open_badge();
    fireEvent.pointerDown(badge()!, { button: 0 });
    await wait(549);
    expect(saved()).toHaveLength(2);
    await wait(1);
    expect(saved().map((s) => s.id)).toEqual(["b"]);
    fireEvent.pointerUp(badge()!, { button: 0 });
    await settle();
    expect(saved().map((s) => [s.id, s.pausedAt])).toEqual([["b", null]]);
  });

  it.each([
    ["leaving the badge", (el: HTMLElement) => fireEvent.pointerLeave(el)],
    ["a cancelled pointer", (el: HTMLElement) => fireEvent.pointerCancel(el)],
  ])("%s drops the press", async (_case, drop) => {
    stored(timer("a"));
    const { badge } = await open_badge();
    fireEvent.pointerDown(badge()!, { button: 0 });
    drop(badge()!);
    await wait(1000);
    fireEvent.pointerUp(badge()!, { button: 0 });
    await settle();
    expect(saved()).toEqual([timer("a")]);
  });

  it("a right click cancels at once without the system menu, and a right press starts no hold", async () => {
    stored(timer("a"), timer("b", { durationMs: 600_000 }));
    const { badge } = await open_badge();
    fireEvent.pointerDown(badge()!, { button: 2 });
    await wait(1000);
    expect(saved()).toEqual([timer("a"), timer("b", { durationMs: 600_000 })]);
    const menu = fireEvent.contextMenu(badge()!);
    await settle();
    expect(menu).toBe(false);
    expect(saved().map((s) => s.id)).toEqual(["b"]);
  });

  it("logs a pause that fails and leaves the timer", async () => {
    stored(timer("a"));
    const { badge } = await open_badge();
    desktop.fail("plugin:store|set", "disk full");
    fireEvent.pointerDown(badge()!, { button: 0 });
    fireEvent.pointerUp(badge()!, { button: 0 });
    await settle();
    expect(warned("[badge] could not pause the timer:")).toEqual([[new Error("disk full")]]);
    expect(saved()).toEqual([timer("a")]);
  });
});

describe("more timers", () => {
  it.each([
    [2, "+1", "1 more timer"],
    [3, "+2", "2 more timers"],
  ])("with %i timers the button reads %s", async (count, text, label) => {
    stored(...Array.from({ length: count }, (_, i) => timer(`t${i}`, { durationMs: 60_000 * (i + 1) })));
    await open_badge();
    const more = screen.getByRole("button", { name: label });
    expect(more).toHaveTextContent(text);
    expect(more).toHaveAttribute("title", label);
    expect(more).toHaveAttribute("aria-expanded", "false");
  });

  it("opens a list of every timer away from the mascot, and closes when one is left", async () => {
    stored(timer("tea", { durationMs: 90_000, pausedAt: T }), timer("eggs", { durationMs: 60_000 }));
    const { root, badge, container } = await open_badge();
    const more = screen.getByRole("button", { name: "1 more timer" });
    fireEvent.pointerDown(more, { button: 0 });
    fireEvent.pointerUp(more, { button: 0 });
    fireEvent.click(more);
    await settle();
    // The click opened the list and neither paused nor resumed the shown timer.
    expect(saved().map((s) => s.pausedAt)).toEqual([T, null]);
    expect(more).toHaveAttribute("aria-expanded", "true");
    const rows = [...container.querySelectorAll(".badge-list__row")];
    expect(rows.map((row) => [row.getAttribute("title"), row.querySelector(".badge-list__time")?.textContent])).toEqual([
      ["eggs", "1:00"],
      ["tea", "1:30 ❙❙"],
    ]);
    // Above the badge, or under it once the core says the badge sits below the mascot.
    expect(root.firstElementChild).toHaveClass("badge-list");
    expect(root).not.toHaveAttribute("data-below");
    desktop.emit_to("badge", "badge:below", true);
    await settle();
    expect(root).toHaveAttribute("data-below");

    const cancel = screen.getByRole("button", { name: "Cancel the timer for tea" });
    expect(cancel).toHaveAttribute("title", "Cancel this timer");
    expect(cancel).toHaveTextContent("×");
    fireEvent.click(cancel);
    await settle();
    expect(saved().map((s) => s.id)).toEqual(["eggs"]);
    expect(container.querySelector(".badge-list")).toBeNull();
    expect(badge()?.querySelector(".badge__more")).toBeNull();
  });
});

describe("size reporting", () => {
  it("reports 73.2 x 23.6 once as 74 x 24, and again only when the rounded size changes", async () => {
    stored(timer("a"));
    await open_badge();
    expect(sizes()).toEqual([{ width: 74, height: 24 }]);
    size = { width: 73.9, height: 23.1 };
    resized();
    expect(sizes()).toHaveLength(1);
    size = { width: 80.4, height: 24 };
    resized();
    await settle();
    expect(sizes()).toEqual([
      { width: 74, height: 24 },
      { width: 81, height: 24 },
    ]);
  });

  it("measures after a render even without a resize notification, as in a hidden window", async () => {
    await open_badge();
    expect(sizes()).toEqual([]);
    await act(async () => desktop.emit("timers:changed", [timer("a")]));
    await settle();
    expect(sizes()).toEqual([{ width: 74, height: 24 }]);
    await wait(1000);
    expect(sizes()).toHaveLength(1);
  });

  it("logs a failed report and does not retry it", async () => {
    desktop.fail("set_badge_size", "window 'badge' does not exist");
    stored(timer("a"));
    await open_badge();
    resized();
    await settle();
    expect(sizes()).toHaveLength(1);
    expect(warned("[badge] could not resize the window:")).toHaveLength(1);
  });

  it("stops observing when the page goes", async () => {
    stored(timer("a"));
    const { unmount } = await open_badge();
    unmount();
    expect(observers.every((observer) => !observer.connected)).toBe(true);
  });
});

describe("style sheet", () => {
  const style = document.createElement("style");
  style.textContent = readFileSync(join(__dirname, "badge.css"), "utf8");
  const rules = () => [...(style.sheet as CSSStyleSheet).cssRules];

  it("blinks the urgent ring: the border colour for the first half second, the accent for the second", () => {
    document.head.append(style);
    const urgent = rules().find((rule) => rule instanceof CSSStyleRule && rule.selectorText === '.badge[data-state="urgent"]');
    expect((urgent as CSSStyleRule).style.getPropertyValue("animation")).toBe("badge-blink 1s step-end infinite");
    const blink = rules().find((rule) => rule instanceof CSSKeyframesRule && rule.name === "badge-blink") as CSSKeyframesRule;
    expect([...blink.cssRules].map((frame) => (frame as CSSKeyframeRule).cssText)).toEqual([
      "0% { box-shadow: inset 0 0 0 1px var(--border); }",
      "50% { box-shadow: inset 0 0 0 1px var(--accent); }",
    ]);
    style.remove();
  });

  it.each([
    ["running", "0"],
    ["urgent", "0"],
    ["paused", "1"],
    ["done", "1"],
  ])("a %s glyph has opacity %s until hovered", async (state, opacity) => {
    document.head.append(style);
    document.body.innerHTML = `<div class="badge" data-state="${state}"><span class="badge__glyph"></span></div>`;
    expect(getComputedStyle(document.querySelector(".badge__glyph")!).opacity).toBe(opacity);
    style.remove();
  });
});
