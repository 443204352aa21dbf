import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { FakeAudio } from "../../test/fake_audio";
import { desktop } from "../../test/fake_shell";
import type { OwnerView } from "./owner";

type Page = typeof import("./ZiboView");

// Taken before the fake timers replace it: lets replies and events run without moving the clock.
const real_set_timeout = globalThis.setTimeout;
const T0 = 1_765_000_000_000;

let audio: FakeAudio;
let warn: MockInstance;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
  vi.setSystemTime(T0);
  audio = new FakeAudio().install();
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  fake_core();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** The core's side of the commands this page sends, answering as the real one does. */
function fake_core(): void {
  for (const cmd of ["set_zibo_color", "place_zibo", "set_zibo_size", "open_app"]) desktop.on_command(cmd, () => null);
  desktop.on_command("apply_hotkeys", ({ timer }) => {
    const accelerator = String(timer);
    const ok = accelerator.trim() !== "";
    return [{ action: "timer", accelerator, ok, error: ok ? null : "no shortcut set" }];
  });
}

/** The preferences as another page would have saved them. */
function stored_prefs(prefs: Record<string, unknown>): void {
  desktop.files.set("prefs.json", JSON.stringify({ prefs }));
  desktop.stores.get("prefs.json")?.set("prefs", prefs as never);
}

function saved_prefs(): Record<string, unknown> | undefined {
  return desktop.file_json("prefs.json")?.prefs as Record<string, unknown> | undefined;
}

/** The program's own commands so far (not the shell's store, window and event operations). */
function commands(): [string, unknown][] {
  return desktop.calls.filter((call) => !call.cmd.startsWith("plugin:")).map((call) => [call.cmd, call.args]);
}

async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 4; i++) await new Promise((resolve) => real_set_timeout(resolve, 0));
  });
}

async function wait(ms: number): Promise<void> {
  await act(() => vi.advanceTimersByTimeAsync(ms));
  await settle();
}

// The timers and reminders role has tests of its own (owner.test.tsx); here the view runs without it.
const no_owner = () => () => {};

/** Opens the mascot page in a fresh module graph and lets its start run. */
async function open_mascot(props: Parameters<Page["ZiboView"]>[0] = {}) {
  const { modules } = await desktop.open_page("zibo", () => import("./ZiboView"));
  const { ZiboView } = modules as Page;
  const view = render(<ZiboView owner={no_owner} {...props} />);
  await settle();
  const stage = view.container.querySelector(".stage") as HTMLElement;
  const mascot = screen.getByAltText("Ruvelo Zibo");
  return { ...view, stage, mascot };
}

function press(stage: Element, x = 200, y = 200, button = 0): void {
  fireEvent.pointerDown(stage, { button, screenX: x, screenY: y });
}

function click(stage: Element, button = 0): void {
  press(stage, 200, 200, button);
  fireEvent.pointerUp(stage, { button, screenX: 200, screenY: 200 });
}

describe("start", () => {
  it("sends the colour, the saved place with size and visibility, then the hot-key", async () => {
    stored_prefs({ ziboColor: "pink", ziboX: 40, ziboY: 60.5, ziboSize: 90, hotkeyTimer: "Alt+K" });
    const { mascot } = await open_mascot();
    expect(commands()).toEqual([
      ["set_zibo_color", { color: "pink" }],
      ["place_zibo", { x: 40, y: 60.5, size: 90, visible: true }],
      ["apply_hotkeys", { timer: "Alt+K" }],
    ]);
    expect(mascot).toHaveAttribute("src", "/zibo-pink.png");
    expect(mascot).not.toHaveClass("zibo--custom");
    expect(warn).not.toHaveBeenCalled();
  });

  it.each([
    ["no saved record", undefined, { x: null, y: null, size: 126, visible: true }],
    ["a hidden mascot", { ziboVisible: false, ziboX: 10, ziboY: 20 }, { x: 10, y: 20, size: 126, visible: true }],
    ["odd stored values", { ziboVisible: "no", ziboX: "10", ziboY: null, ziboSize: 12.5 }, { x: null, y: null, size: 126, visible: true }],
  ])("with %s places the mascot visible, and saves it visible", async (_case, prefs, place) => {
    if (prefs) stored_prefs(prefs);
    await open_mascot();
    expect(desktop.calls_of("place_zibo").map((call) => call.args)).toEqual([place]);
    if (prefs) expect(saved_prefs()?.ziboVisible).toBe(true);
    else expect(saved_prefs()).toBeUndefined();
  });

  it("shows the user's own picture cropped, and the colour sprite for an empty one", async () => {
    const image = "data:image/png;base64,iVBORw0KGgo=";
    stored_prefs({ ziboImage: image, ziboColor: "blue" });
    const first = await open_mascot();
    expect(first.mascot).toHaveAttribute("src", image);
    expect(first.mascot).toHaveClass("zibo", "zibo--custom");
    first.unmount();

    stored_prefs({ ziboImage: "", ziboColor: "blue" });
    const second = await open_mascot();
    expect(second.mascot).toHaveAttribute("src", "/zibo-blue.png");
    expect(second.mascot).not.toHaveClass("zibo--custom");
  });

  it("a failed placement ends the start before the hot-key; a failed colour does not", async () => {
    desktop.fail("set_zibo_color", "poisoned lock: another task failed inside");
    desktop.fail("place_zibo", "window 'zibo' does not exist");
    await open_mascot();
    expect(commands().map(([cmd]) => cmd)).toEqual(["set_zibo_color", "place_zibo"]);
    expect(warn.mock.calls).toEqual(
      expect.arrayContaining([
        ["[zibo] could not set the tray colour:", new Error("poisoned lock: another task failed inside")],
        ["[zibo] startup failed:", new Error("window 'zibo' does not exist")],
      ]),
    );
  });

  it("starts the sound with taps, preloads the reminder sound and applies the theme", async () => {
    stored_prefs({ theme: "light" });
    const { stage } = await open_mascot();
    expect(audio.fetches).toEqual(["/click.wav", "/default.mp3"]);
    expect(document.documentElement).toHaveAttribute("data-theme", "light");
    press(stage);
    expect(audio.played()).toEqual(["click"]);
  });

  it("logs a sound that cannot be loaded and goes on", async () => {
    audio.files.set("/default.mp3", 404);
    await open_mascot();
    expect(warn).toHaveBeenCalledWith("[zibo] sound init failed:", new Error("/default.mp3 -> HTTP 404"));
    expect(desktop.calls_of("apply_hotkeys")).toHaveLength(1);
  });
});

describe("warning dot", () => {
  it("shows a failed hot-key with its lines, and a click on it opens the Settings", async () => {
    stored_prefs({ hotkeyTimer: "" });
    const { stage, mascot } = await open_mascot();
    const dot = screen.getByRole("button", { name: "A global hotkey failed to register. Open Settings." });
    expect(dot).toHaveClass("warn");
    expect(dot).toHaveAttribute(
      "title",
      "Hotkey did not register:\n(not set) — no shortcut set\n\nClick to open Settings.",
    );

    // A press on the dot plays the tap, but is no click of the mascot.
    fireEvent.pointerDown(dot, { button: 0 });
    fireEvent.pointerUp(dot, { button: 0 });
    fireEvent.click(dot);
    await settle();
    expect(audio.played()).toEqual(["click"]);
    expect(mascot).not.toHaveClass("zibo--squash");
    expect(desktop.calls_of("open_app").map((call) => call.args)).toEqual([{ section: "settings" }]);

    // A press on the mascot that ends on the dot is no click either.
    press(stage);
    fireEvent.pointerUp(dot, { button: 0 });
    expect(mascot).not.toHaveClass("zibo--squash");

    // Nor does a press on the dot pair with a click on the mascot.
    click(stage);
    fireEvent.pointerDown(dot, { button: 0 });
    fireEvent.pointerUp(dot, { button: 0 });
    await settle();
    expect(desktop.calls_of("open_app")).toHaveLength(1);
  });

  it("a failed Settings opening is ignored silently", async () => {
    stored_prefs({ hotkeyTimer: " " });
    desktop.fail("open_app", "window 'app' does not exist");
    await open_mascot();
    fireEvent.click(screen.getByRole("button"));
    await settle();
    expect(warn).not.toHaveBeenCalled();
  });

  it("follows the next reply; a failed apply_hotkeys keeps the earlier warning", async () => {
    stored_prefs({ hotkeyTimer: "" });
    await open_mascot();
    expect(screen.queryByRole("button")).toBeInTheDocument();

    desktop.fail("apply_hotkeys", "Command apply_hotkeys not found");
    desktop.emit("prefs:changed");
    await settle();
    expect(screen.queryByRole("button")).toBeInTheDocument();
    expect(warn).toHaveBeenCalledWith("[zibo] reload failed:", new Error("Command apply_hotkeys not found"));

    desktop.succeed("apply_hotkeys");
    stored_prefs({ hotkeyTimer: "Alt+N" });
    desktop.emit("prefs:changed");
    await settle();
    expect(screen.queryByRole("button")).not.toBeInTheDocument();
  });
});

describe("prefs:changed", () => {
  it("sends the colour, the size and the hot-key again, never the place", async () => {
    stored_prefs({ ziboX: 40, ziboY: 50 });
    const { mascot } = await open_mascot();
    const image = "data:image/gif;base64,R0lGODlh";
    stored_prefs({ ziboColor: "mint", ziboSize: 54, ziboImage: image, ziboX: 400, ziboY: 500, ziboVisible: false });
    desktop.calls.length = 0;

    desktop.emit("prefs:changed");
    await settle();
    expect(commands()).toEqual([
      ["set_zibo_color", { color: "mint" }],
      ["set_zibo_size", { size: 54 }],
      ["apply_hotkeys", { timer: "Alt+N" }],
    ]);
    expect(mascot).toHaveAttribute("src", image);
    expect(mascot).toHaveClass("zibo--custom");
    // Only the start makes the mascot visible again.
    expect(desktop.calls_of("plugin:store|set")).toHaveLength(0);
  });

  it("a failed size change is logged and skips the hot-key", async () => {
    await open_mascot();
    desktop.calls.length = 0;
    desktop.fail("set_zibo_size", "window 'zibo' does not exist");
    desktop.emit("prefs:changed");
    await settle();
    expect(commands().map(([cmd]) => cmd)).toEqual(["set_zibo_color", "set_zibo_size"]);
    expect(warn).toHaveBeenCalledWith("[zibo] reload failed:", new Error("window 'zibo' does not exist"));
  });
});

describe("position", () => {
  it("saves the place in logical points 350 ms after the last move, announcing nothing", async () => {
    desktop.scale_factors.set("zibo", 2);
    await open_mascot();
    desktop.move_window("zibo", 300, 200);
    await wait(200);
    desktop.move_window("zibo", 501, -30);
    await wait(349);
    expect(saved_prefs()?.ziboX).toBeUndefined();
    await wait(1);
    expect(saved_prefs()).toMatchObject({ ziboX: 250.5, ziboY: -15, ziboVisible: true, hotkeyTimer: "Alt+N" });
    expect(desktop.events.filter((event) => event.name !== "window:moved")).toEqual([]);
  });

  it("saves the core's first placement at the default place too", async () => {
    await open_mascot();
    expect(desktop.calls_of("place_zibo")[0]?.args).toMatchObject({ x: null, y: null });
    desktop.move_window("zibo", 1214, 674);
    await wait(350);
    expect(saved_prefs()).toMatchObject({ ziboX: 1214, ziboY: 674 });
  });

  it("logs a failed save", async () => {
    await open_mascot();
    desktop.fail("plugin:window|scale_factor", "window 'zibo' does not exist");
    desktop.move_window("zibo", 1, 2);
    await wait(350);
    expect(warn).toHaveBeenCalledWith("[zibo] could not save position:", new Error("window 'zibo' does not exist"));
    expect(saved_prefs()).toBeUndefined();
  });
});

describe("events", () => {
  it("timer:started squashes the mascot for 460 ms", async () => {
    const { mascot } = await open_mascot();
    desktop.emit("timer:started", { id: "t1" });
    await settle();
    expect(mascot).toHaveClass("zibo--squash");
    await wait(459);
    expect(mascot).toHaveClass("zibo--squash");
    await wait(1);
    expect(mascot).not.toHaveClass("zibo--squash");
  });

  it("zibo:visibility is saved as ziboVisible, without a word on failure", async () => {
    await open_mascot();
    desktop.emit("zibo:visibility", false);
    await settle();
    expect(saved_prefs()?.ziboVisible).toBe(false);
    desktop.emit("zibo:visibility", true);
    await settle();
    expect(saved_prefs()?.ziboVisible).toBe(true);

    desktop.fail("plugin:store|save", "disk full");
    desktop.emit("zibo:visibility", false);
    await settle();
    expect(warn).not.toHaveBeenCalled();
  });
});

describe("pointer", () => {
  it.each([
    ["4 px", 4, 0, false],
    ["5 px", 5, 0, true],
    ["4 px up", 0, -4, false],
    ["4.24 px diagonally", 3, 3, true],
  ])("a press that moves %s drags: %s", async (_case, dx, dy, drags) => {
    const { stage, mascot } = await open_mascot();
    press(stage, 200, 200);
    fireEvent.pointerMove(stage, { screenX: 200 + dx, screenY: 200 + dy });
    fireEvent.pointerUp(stage, { button: 0, screenX: 200 + dx, screenY: 200 + dy });
    await settle();
    expect(desktop.window("zibo").drags).toBe(drags ? 1 : 0);
    expect(mascot.classList.contains("zibo--squash")).toBe(!drags);
    // Even the press that becomes a drag plays the tap.
    expect(audio.played()).toEqual(["click"]);
  });

  it("logs a drag the window cannot start", async () => {
    const { stage } = await open_mascot();
    desktop.fail("plugin:window|start_dragging", "no pointer grab");
    press(stage, 0, 0);
    fireEvent.pointerMove(stage, { screenX: 0, screenY: 9 });
    await settle();
    expect(warn).toHaveBeenCalledWith("[zibo] drag failed:", new Error("no pointer grab"));
  });

  it.each([
    ["0 and 380 ms", [0, 380], 1],
    ["0 and 381 ms", [0, 381], 0],
    ["three within 380 ms", [0, 150, 300], 1],
  ])("clicks at %s open the main window %i time(s), each click squashing", async (_case, times, opened) => {
    const { stage, mascot } = await open_mascot();
    let now = 0;
    for (const at of times) {
      await wait(at - now);
      now = at;
      click(stage);
      expect(mascot).toHaveClass("zibo--squash");
    }
    await settle();
    expect(desktop.calls_of("open_app").map((call) => call.args)).toEqual(Array(opened).fill({ section: null }));
  });

  it("a pointer cancel ends a press like a release", async () => {
    const { stage, mascot } = await open_mascot();
    press(stage);
    fireEvent.pointerCancel(stage);
    press(stage);
    fireEvent.pointerCancel(stage);
    await settle();
    expect(mascot).toHaveClass("zibo--squash");
    expect(desktop.calls_of("open_app")).toHaveLength(1);
  });

  it("logs a main window that cannot be opened", async () => {
    const { stage } = await open_mascot();
    desktop.fail("open_app", "window 'app' does not exist");
    click(stage);
    click(stage);
    await settle();
    expect(warn).toHaveBeenCalledWith("[zibo] open app failed:", new Error("window 'app' does not exist"));
  });

  it("a right click neither squashes nor opens anything, plays no tap and shows no menu", async () => {
    const { stage, mascot } = await open_mascot();
    click(stage, 2);
    const menu_shown = fireEvent.contextMenu(stage);
    click(stage, 2);
    await settle();
    expect(menu_shown).toBe(false);
    expect(mascot).not.toHaveClass("zibo--squash");
    expect(desktop.calls_of("open_app")).toEqual([]);
    expect(desktop.window("zibo").drags).toBe(0);
    expect(audio.played()).toEqual([]);
  });

  it("a right press in the middle of a primary press forgets it", async () => {
    const { stage, mascot } = await open_mascot();
    press(stage, 200, 200, 0);
    press(stage, 200, 200, 2);
    fireEvent.pointerUp(stage, { button: 0 });
    expect(mascot).not.toHaveClass("zibo--squash");
  });
});

describe("view", () => {
  it("shows what the owner role sets, and ends the role with the page", async () => {
    let owner_view: OwnerView | undefined;
    const end_role = vi.fn();
    const { stage, mascot, unmount } = await open_mascot({
      owner: (view) => {
        owner_view = view;
        return end_role;
      },
    });
    act(() => owner_view?.set_mode("sweat"));
    expect(stage).toHaveClass("stage", "stage--sweat");
    expect(mascot).toHaveClass("zibo", "zibo--sweat");
    act(() => {
      owner_view?.set_mode("emote");
      owner_view?.set_alarm(true);
    });
    expect(stage.className).toBe("stage stage--emote");
    expect(mascot.className).toBe("zibo zibo--emote zibo--alarm");
    act(() => {
      owner_view?.set_mode(null);
      owner_view?.set_alarm(false);
    });
    expect(stage.className).toBe("stage");
    expect(mascot.className).toBe("zibo");
    expect(mascot).toHaveAttribute("draggable", "false");
    unmount();
    expect(end_role).toHaveBeenCalledOnce();
  });

  it("bobs in whole-pixel steps, and rests with the endless animations while the page is hidden", async () => {
    let state: DocumentVisibilityState = "visible";
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => state);
    vi.spyOn(performance, "now").mockImplementation(() => Date.now() - T0);
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(126);
    const { stage } = await open_mascot();
    const rises = new Set<string>();
    const sample = async (ms: number) => {
      for (let at = 0; at < ms; at += 50) {
        await act(() => vi.advanceTimersByTimeAsync(50));
        rises.add(stage.style.transform);
      }
    };
    await sample(2400);
    expect([...rises].sort()).toEqual([0, 1, 2, 3, 4].map((px) => `translateY(${-px}px)`).sort());
    expect(stage).not.toHaveAttribute("data-page-hidden");

    state = "hidden";
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    expect(stage).toHaveAttribute("data-page-hidden");
    const resting = stage.style.transform;
    rises.clear();
    await sample(5000);
    expect([...rises]).toEqual([resting]);

    state = "visible";
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    expect(stage).not.toHaveAttribute("data-page-hidden");
    await sample(2400);
    expect(rises.size).toBe(5);
  });

  it("stops listening when it goes away", async () => {
    const { stage, unmount } = await open_mascot();
    desktop.move_window("zibo", 5, 5);
    unmount();
    desktop.calls.length = 0;
    desktop.emit("prefs:changed");
    desktop.emit("zibo:visibility", false);
    await wait(1000);
    press(stage);
    expect(desktop.calls).toEqual([]);
    expect(audio.played()).toEqual([]);
    expect(fireEvent.contextMenu(document.body)).toBe(true);
  });
});
