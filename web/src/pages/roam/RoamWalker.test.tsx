import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { expect_console } from "../../test/console";
import { desktop } from "../../test/fake_shell";

/** What each warning beginning with `text` logged after it; the test fails unless one comes. */
function warned(text: string): unknown[][] {
  const pattern = new RegExp(`^${text.replace(/[[\]().*+?^$|\\]/g, "\\$&")}`);
  return expect_console("warn", pattern).map((line) => line.args.slice(1));
}

const real_set_timeout = globalThis.setTimeout;
const TRACK = { w: 1000, h: 24, home: [100, 124] };
const GIF = "data:image/gif;base64,R0lGODlh";
const PNG = "data:image/png;base64,iVBORw0KGgo=";

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
  vi.spyOn(Math, "random").mockReturnValue(0.5);
});

afterEach(() => {
  vi.useRealTimers();
});

async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 5; i++) await new Promise((resolve) => real_set_timeout(resolve, 0));
  });
}

async function wait(ms: number): Promise<void> {
  await act(() => vi.advanceTimersByTimeAsync(ms));
  await settle();
}

function stored_prefs(prefs: Record<string, unknown>): void {
  desktop.files.set("prefs.json", JSON.stringify({ prefs }));
  desktop.stores.get("prefs.json")?.set("prefs", prefs as never);
}

function commands(): string[] {
  return desktop.calls.filter((call) => !call.cmd.startsWith("plugin:")).map((call) => call.cmd);
}

async function open_strip() {
  const { modules } = await desktop.open_page("roam", () => import("./RoamWalker"));
  const view = render(<modules.RoamWalker />);
  await settle();
  const walker = () => view.container.querySelector<HTMLElement>(".walker");
  const sprite = () => view.container.querySelector<HTMLImageElement>(".sprite");
  return { ...view, walker, sprite };
}

async function send(name: string, payload: unknown = null): Promise<void> {
  desktop.emit_to("roam", name, payload);
  await settle();
}

describe("set-up", () => {
  it("listens to its four events and reads the preferences before it says it is ready", async () => {
    let listening = false;
    desktop.on_command("roam_ready", () => {
      // The core answers with the track right away.
      desktop.emit_to("roam", "roam:track", TRACK);
      listening = true;
      return null;
    });
    const { walker } = await open_strip();
    expect(listening).toBe(true);
    expect(commands()).toEqual(["roam_ready"]);
    expect(desktop.calls.findIndex((c) => c.cmd === "plugin:store|get")).toBeLessThan(
      desktop.calls.findIndex((c) => c.cmd === "roam_ready"),
    );
    expect(walker()).not.toBeNull();
  });

  it("logs a failed set-up and never says it is ready", async () => {
    desktop.fail("plugin:store|load", "store unavailable");
    await open_strip();
    expect(commands()).toEqual([]);
    expect(warned("[roam] setup failed:")).toContainEqual([new Error("store unavailable")]);
  });
});

describe("drawing", () => {
  it("shows only the empty track until a track arrives, then the walker at home facing left", async () => {
    const { container, walker, sprite } = await open_strip();
    expect(container.innerHTML).toBe('<div class="track"></div>');
    await send("roam:track", TRACK);
    expect(walker()?.style.transform).toBe("translateX(103px) scaleX(-1)");
    expect(walker()?.style.bottom).toBe("3px");
    expect(walker()?.firstElementChild).toHaveClass("body", "body--enter");
    const image = sprite()!;
    expect(image).toHaveAttribute("src", "/zibo-yellow.png");
    expect(image).toHaveAttribute("alt", "");
    expect(image).toHaveAttribute("draggable", "false");
    expect([image.style.width, image.style.height]).toEqual(["18px", "18px"]);
    expect(image.className).toBe("sprite sprite--pixel");
  });

  it("moves the walker without rendering, waddles while walking and bobs while idle", async () => {
    const { walker, sprite } = await open_strip();
    await send("roam:track", TRACK);
    await wait(520);
    expect(sprite()!.className).toBe("sprite sprite--pixel sprite--waddle");
    expect(walker()?.style.transform).toMatch(/scaleX\(-1\)$/);
    await wait(500);
    const x = Number(/translateX\(([\d.]+)px\)/.exec(walker()!.style.transform)?.[1]);
    expect(x).toBeLessThan(103);
    expect(x).toBeGreaterThan(41);
    await wait(3000);
    expect(sprite()!.className).toBe("sprite sprite--pixel sprite--idle");
    expect(walker()?.style.transform).toBe("translateX(41px) scaleX(-1)");
  });

  it.each([
    ["a GIF never waddles", GIF, "sprite sprite--custom"],
    ["a PNG waddles", PNG, "sprite sprite--custom sprite--waddle"],
  ])("%s", async (_case, image, classes) => {
    stored_prefs({ ziboImage: image });
    const { sprite } = await open_strip();
    await send("roam:track", TRACK);
    await wait(520);
    expect(sprite()).toHaveAttribute("src", image);
    expect(sprite()!.className).toBe(classes);
  });

  it("follows the picture and colour after prefs:changed, and keeps the old one when the reload fails", async () => {
    const { sprite } = await open_strip();
    await send("roam:track", TRACK);
    stored_prefs({ ziboColor: "mint" });
    await send("prefs:changed", {});
    expect(sprite()).toHaveAttribute("src", "/zibo-mint.png");
    desktop.fail("plugin:store|get", "store unavailable");
    await send("prefs:changed", {});
    expect(sprite()).toHaveAttribute("src", "/zibo-mint.png");
    expect(warned("[roam] prefs reload failed:")).toContainEqual([new Error("store unavailable")]);
  });
});

describe("leaving", () => {
  it("walks home on roam:leave, pops out and calls roam_hidden once; a failure is logged", async () => {
    desktop.fail("roam_hidden", "window 'roam' does not exist");
    const { container, walker } = await open_strip();
    await send("roam:track", TRACK);
    await wait(520 + 4000);
    await send("roam:leave");
    await wait(300);
    expect(walker()?.firstElementChild).toHaveClass("body--exit");
    await wait(420);
    expect(container.innerHTML).toBe('<div class="track"></div>');
    expect(commands()).toEqual(["roam_ready", "roam_hidden"]);
    expect(warned("[roam] could not hide:")).toContainEqual([new Error("window 'roam' does not exist")]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("ignores a malformed track, logging it", async () => {
    const { container } = await open_strip();
    await send("roam:track", { w: "wide", h: 24, home: null });
    expect(container.innerHTML).toBe('<div class="track"></div>');
    expect(warned("[roam] ignored a malformed track:")).toContainEqual([{ w: "wide", h: 24, home: null }]);
  });

  it("stops its frames, timers and listeners when unmounted", async () => {
    const { unmount } = await open_strip();
    await send("roam:track", TRACK);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
    await send("roam:track", TRACK);
    expect(vi.getTimerCount()).toBe(0);
  });
});
