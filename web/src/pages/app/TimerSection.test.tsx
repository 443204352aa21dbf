import { fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { desktop } from "../../test/fake_shell";
import { open_main_window, settle } from "./testing";

const T0 = 1_765_000_000_000;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  vi.setSystemTime(T0);
});

afterEach(() => {
  vi.useRealTimers();
});

interface TimerFields {
  id: string;
  label?: string;
  left: number;
  paused?: boolean;
  fired?: boolean;
  started?: number;
}

/** A timer with `left` ms to go at T0, as another page saved it. */
function timer({ id, label = "", left, paused = false, fired = false, started }: TimerFields) {
  const durationMs = 60_000;
  return {
    id,
    label,
    durationMs,
    startedAt: started ?? T0 - (durationMs - left),
    pausedAccumulatedMs: 0,
    pausedAt: paused ? T0 : null,
    firedAt: fired ? T0 - 1_000 : null,
  };
}

function stored_timers(list: unknown[]): void {
  desktop.files.set("timers.json", JSON.stringify({ timers: list }));
}

function saved_timers(): Record<string, unknown>[] {
  return (desktop.file_json("timers.json")?.timers ?? []) as Record<string, unknown>[];
}

async function open_timer() {
  const view = await open_main_window();
  fireEvent.click(screen.getByRole("button", { name: "Timer" }));
  await settle();
  return {
    ...view,
    label: screen.getByRole("textbox", { name: "What this timer is for" }) as HTMLInputElement,
    duration: screen.getByRole("textbox", { name: "Custom duration" }) as HTMLInputElement,
  };
}

function row_titles(): string[] {
  const group = screen.getByRole("heading", { name: "Timers" }).parentElement!;
  return [...group.querySelectorAll(".row__label")].map((label) => label.firstChild?.textContent ?? "");
}

function time_of(title: string): HTMLElement {
  const group = screen.getByRole("heading", { name: "Timers" }).parentElement!;
  const row = within(group).getByText(title).closest(".row") as HTMLElement;
  return row.querySelector(".timer-row__time") as HTMLElement;
}

describe("starting a timer", () => {
  it.each([
    ["an empty field", "", "Enter a duration. Try 5, 90s, 1h30 or 2:30."],
    ["0", "0", "A timer needs a duration above zero."],
    ["a minute past 59", "1:60", "Minutes and seconds only go up to 59. Try 5, 90s, 1h30 or 2:30."],
  ])("Start with %s shows the reason, starts nothing and keeps the texts", async (_case, text, reason) => {
    const { label, duration } = await open_timer();
    fireEvent.change(label, { target: { value: "Tea" } });
    fireEvent.change(duration, { target: { value: text } });
    fireEvent.click(screen.getByRole("button", { name: "Start" }));
    await settle();
    expect(screen.getByText(reason)).toHaveClass("timer-start__error");
    expect(saved_timers()).toEqual([]);
    expect([label.value, duration.value]).toEqual(["Tea", text]);

    fireEvent.change(label, { target: { value: "Teas" } });
    expect(screen.getByText(reason)).toBeInTheDocument();
    fireEvent.change(duration, { target: { value: `${text}5` } });
    expect(screen.queryByText(reason)).toBeNull();
  });

  it("a preset with a label starts it, announces it, clears both fields and focuses the label", async () => {
    const { label, duration } = await open_timer();
    fireEvent.change(label, { target: { value: "  Tea  " } });
    fireEvent.change(duration, { target: { value: "zzz" } });
    fireEvent.click(screen.getByRole("button", { name: "10m" }));
    await settle();
    expect(saved_timers()).toMatchObject([{ label: "Tea", durationMs: 600_000, startedAt: T0, pausedAt: null }]);
    const emitted = desktop.events.map((event) => event.name);
    expect(emitted.indexOf("timer:started")).toBeGreaterThan(emitted.indexOf("timers:changed"));
    expect([label.value, duration.value]).toEqual(["", ""]);
    expect(document.querySelector(".timer-start__error")).toBeNull();
    expect(label).toHaveFocus();
    expect(time_of("Tea")).toHaveTextContent("10:00");
  });

  it("Enter in the duration field starts it; Enter in the label field starts nothing", async () => {
    const { label, duration } = await open_timer();
    fireEvent.change(label, { target: { value: "Eggs" } });
    fireEvent.keyDown(label, { key: "Enter" });
    await settle();
    expect(saved_timers()).toEqual([]);
    expect(label.value).toBe("Eggs");

    fireEvent.change(duration, { target: { value: "90s" } });
    const enter = fireEvent.keyDown(duration, { key: "Enter" });
    await settle();
    expect(enter).toBe(false);
    expect(saved_timers()).toMatchObject([{ label: "Eggs", durationMs: 90_000 }]);
  });

  it("a failed start shows the store's error and keeps the texts", async () => {
    const { duration } = await open_timer();
    desktop.fail("plugin:store|save", "disk full");
    fireEvent.change(duration, { target: { value: "5" } });
    fireEvent.click(screen.getByRole("button", { name: "Start" }));
    await settle();
    expect(screen.getByText("disk full")).toBeInTheDocument();
    expect(duration.value).toBe("5");
  });
});

describe("the timer list", () => {
  it("is absent without timers", async () => {
    await open_timer();
    expect(screen.queryByRole("heading", { name: "Timers" })).toBeNull();
  });

  it("lists finished, running, paused whatever the start order, a blank label as Untitled", async () => {
    stored_timers([
      timer({ id: "p", label: "Paused one", left: 5_000, paused: true }),
      timer({ id: "r", label: "  ", left: 30_000 }),
      timer({ id: "f", label: "Done one", left: 0, fired: true }),
    ]);
    await open_timer();
    expect(row_titles()).toEqual(["Done one", "Untitled", "Paused one"]);
    expect(screen.getByText("Paused")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Cancel Untitled" })).toBeInTheDocument();
  });

  it.each([
    ["a running timer with exactly 10,000 ms left is urgent", { left: 10_000 }, "0:10", true],
    ["one with 10,001 ms left is not", { left: 10_001 }, "0:11", false],
    ["a paused timer is never urgent", { left: 1_000, paused: true }, "0:01", false],
    ["a finished timer is not urgent", { left: 0, fired: true }, "Done", false],
  ])("%s", async (_case, fields, text, urgent) => {
    stored_timers([timer({ id: "t", label: "Tea", ...fields })]);
    await open_timer();
    expect(time_of("Tea")).toHaveTextContent(text);
    expect(time_of("Tea").hasAttribute("data-urgent")).toBe(urgent);
  });

  it("a finished timer shows Done with only Dismiss, which removes it", async () => {
    stored_timers([timer({ id: "f", label: "Tea", left: 0, fired: true })]);
    await open_timer();
    const row = time_of("Tea").closest(".row") as HTMLElement;
    expect(within(row).getAllByRole("button").map((b) => b.getAttribute("aria-label"))).toEqual(["Dismiss Tea"]);
    fireEvent.click(within(row).getByRole("button", { name: "Dismiss Tea" }));
    await settle();
    expect(saved_timers()).toEqual([]);
    expect(screen.queryByRole("heading", { name: "Timers" })).toBeNull();
  });

  it("pause and resume go through the engine's list", async () => {
    stored_timers([timer({ id: "t", label: "Tea", left: 30_000 })]);
    await open_timer();
    fireEvent.click(screen.getByRole("button", { name: "Pause Tea" }));
    await settle();
    expect(saved_timers()[0]?.pausedAt).toBe(T0);
    expect(screen.getByRole("button", { name: "Resume Tea" })).toBeInTheDocument();
    expect(screen.getByText("Paused")).toBeInTheDocument();
  });

  it("counts down with the engine's ticks", async () => {
    stored_timers([timer({ id: "t", label: "Tea", left: 12_000 })]);
    await open_timer();
    expect(time_of("Tea").hasAttribute("data-urgent")).toBe(false);
    await vi.advanceTimersByTimeAsync(2_000);
    await settle();
    expect(time_of("Tea")).toHaveTextContent("0:10");
    expect(time_of("Tea").hasAttribute("data-urgent")).toBe(true);
  });
});

describe("the section's life", () => {
  it("app:section with the current key keeps a half-typed label; switching away drops it", async () => {
    const { label } = await open_timer();
    fireEvent.change(label, { target: { value: "Half typed" } });
    desktop.emit_to("app", "app:section", "timer");
    await settle();
    expect(screen.getByRole("textbox", { name: "What this timer is for" })).toHaveValue("Half typed");

    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Timer" }));
    await settle();
    expect(screen.getByRole("textbox", { name: "What this timer is for" })).toHaveValue("");
  });

  it("nothing takes the focus at mount", async () => {
    await open_timer();
    expect(document.activeElement).not.toBe(screen.getByRole("textbox", { name: "What this timer is for" }));
  });
});
