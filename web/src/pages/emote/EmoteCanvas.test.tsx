import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { expect_console } from "../../test/console";
import { desktop } from "../../test/fake_shell";
import { CanvasStub, type StubContext } from "./test_canvas";

/** What each warning beginning with `text` logged after it; the test fails unless one comes. */
function warned(text: string): unknown[][] {
  const pattern = new RegExp(`^${text.replace(/[[\]().*+?^$|\\]/g, "\\$&")}`);
  return expect_console("warn", pattern).map((line) => line.args.slice(1));
}

type Modules = [typeof import("./EmoteCanvas"), typeof import("./emote_page"), typeof import("./glyph")];

let canvas: CanvasStub;

beforeEach(() => {
  canvas = new CanvasStub().install();
  vi.spyOn(Math, "random").mockReturnValue(0.5);
});

afterEach(() => {
  canvas.uninstall();
});

async function load(): Promise<Modules> {
  const { modules } = await desktop.open_page("emote", () =>
    Promise.all([import("./EmoteCanvas"), import("./emote_page"), import("./glyph")]),
  );
  return modules;
}

function stored_prefs(prefs: Record<string, unknown>): void {
  desktop.files.set("prefs.json", JSON.stringify({ prefs }));
  desktop.stores.get("prefs.json")?.set("prefs", prefs as never);
}

/** A started page on a canvas in the document, driven directly. */
async function open_emote() {
  const [, { EmotePage }] = await load();
  const element = document.createElement("canvas");
  document.body.append(element);
  const page = new EmotePage(element, element.getContext("2d")!);
  await page.start_page();
  await desktop.flush();
  return { page, ctx: canvas.screen, element };
}

async function run(payload: Record<string, unknown>): Promise<void> {
  desktop.emit_to("emote", "emote:run", { glyph: null, image: null, size: null, ...payload });
  await desktop.flush();
}

function commands(): string[] {
  return desktop.calls.filter((call) => !call.cmd.startsWith("plugin:")).map((call) => call.cmd);
}

function cleared_and_stopped(ctx: StubContext): void {
  const last_clear = ctx.calls.map((call) => call[0]).lastIndexOf("clearRect");
  expect(last_clear).toBeGreaterThanOrEqual(0);
  expect(ctx.calls.slice(last_clear + 1).filter((call) => call[0] !== "setTransform")).toEqual([]);
}

describe("start", () => {
  it("listens before it says it is ready, once, and spends no frames while idle", async () => {
    const [{ EmoteCanvas }] = await load();
    let listening_at_ready = false;
    desktop.on_command("emote_ready", () => {
      // The run the core sends in answer must find the page listening.
      desktop.emit_to("emote", "emote:run", { ms: 500, glyph: null, image: null, size: null });
      listening_at_ready = true;
      return null;
    });
    const view = render(<EmoteCanvas />);
    await act(() => desktop.flush());
    expect(listening_at_ready).toBe(true);
    expect(commands()).toEqual(["emote_ready"]);
    expect(canvas.pending_frames()).toBe(1);
    canvas.frames_until(4000);
    expect(commands()).toEqual(["emote_ready", "stop_emote"]);
    expect(canvas.pending_frames()).toBe(0);

    const holder_count = () => document.querySelectorAll('img[style*="-9999px"]').length;
    desktop.emit_to("emote", "emote:run", { ms: 500, glyph: null, image: "data:image/png;base64,AAAA", size: null });
    await desktop.flush();
    expect(holder_count()).toBe(1);
    view.unmount();
    await desktop.flush();
    expect(holder_count()).toBe(0);
    expect(canvas.pending_frames()).toBe(0);
    desktop.emit_to("emote", "emote:run", { ms: 500, glyph: null, image: null, size: null });
    await desktop.flush();
    expect(canvas.pending_frames()).toBe(0);
  });

  it("without a 2D context sets nothing up", async () => {
    canvas.no_context = true;
    const [{ EmoteCanvas }] = await load();
    render(<EmoteCanvas />);
    await act(() => desktop.flush());
    expect(commands()).toEqual([]);
  });

  it("reads the outline from the sprite, and falls back to row 4 when it cannot", async () => {
    canvas.outline = [-1, -1, 6, 6, 6, 6, 6, ...Array<number>(11).fill(-1)];
    const first = await open_emote();
    expect(first.page.tops).toEqual(canvas.outline);
    expect(first.page.columns).toEqual([2, 3, 3, 3, 3, 4]);

    canvas.broken.add("/zibo.png");
    const second = await open_emote();
    expect(second.page.tops).toEqual(Array(18).fill(4));
    expect(warned("[emote] could not read the sprite outline:")).toContainEqual([new Error("EncodingError: the source image cannot be decoded")]);
  });

  it("takes the mascot size from the preferences and keeps the default when they are unusable", async () => {
    stored_prefs({ ziboSize: 54 });
    const { page } = await open_emote();
    expect([page.zibo_size, page.cell, page.box]).toEqual([54, 3, 30]);

    stored_prefs({ ziboSize: "big" });
    const other = await open_emote();
    expect([other.page.zibo_size, other.page.cell, other.page.box]).toEqual([126, 7, 71]);
    expect(warned("[emote] could not read the zibo size, using the default:")).toContainEqual([expect.any(Error)]);
  });
});

describe("runs", () => {
  it.each([[0], [-5], ["soon"], [null], [Number.NaN]])("ignores a run of %s ms", async (ms) => {
    const { page } = await open_emote();
    await run({ ms });
    expect(page.playing).toBe(false);
    expect(canvas.pending_frames()).toBe(0);
  });

  it.each([
    ["an all-space glyph", { glyph: "   " }, "water", null, null],
    ["a glyph", { glyph: " 🍵 " }, "glyph", "🍵", null],
    ["a picture and a glyph", { glyph: "🍵", image: "data:image/png;base64,AAAA" }, "glyph", null, "data:image/png;base64,AAAA"],
  ])("%s gives a %s run", async (_case, payload, mode, emoji, picture) => {
    const { page } = await open_emote();
    await run({ ms: 1000, ...payload });
    expect([page.mode, page.emoji, page.picture]).toEqual([mode, emoji, picture]);
  });

  it("sizes the canvas on the first frame, clears every frame, and ends cleared with stop_emote", async () => {
    vi.stubGlobal("devicePixelRatio", 2);
    const { page, ctx, element } = await open_emote();
    canvas.now = 1000;
    await run({ ms: 2000 });
    canvas.frame(1016);
    expect([element.width, element.height]).toEqual([600, 1600]);
    expect(ctx.calls.slice(0, 2)).toEqual([
      ["setTransform", 2, 0, 0, 2, 0, 0],
      ["clearRect", 0, 0, 300, 800],
    ]);
    canvas.frames_until(1000 + 2000 + 2500);
    expect(page.playing).toBe(false);
    expect(commands()).toEqual(["emote_ready", "stop_emote"]);
    cleared_and_stopped(ctx);
    expect(canvas.pending_frames()).toBe(0);
  });

  it("starts drops on the mascot's top edge, grid-snapped, in the emitter columns", async () => {
    const { page, ctx } = await open_emote();
    await run({ ms: 5000 });
    canvas.frames_until(200);
    expect(page.particles.length).toBeGreaterThan(0);
    const { x, y } = page.particles[0]!;
    const column = page.columns[Math.floor(page.columns.length / 2)]!;
    // Top row 3 of the test outline, the mascot of 126 at the bottom centre of 300 x 800.
    expect([x, y]).toEqual([(300 - 126) / 2 + column * 7, 800 - 126 + 3 * 7 - 7]);
    for (const call of ctx.ops("fillRect")) {
      expect((call[3] as number) % 7).toBe(0);
      expect((call[4] as number) % 7).toBe(0);
      expect(call[5]).toBe(7.5);
    }
  });

  it("a second run of 5 s arriving 10 s into a run of 60 s ends the stream at 15 s", async () => {
    const { page } = await open_emote();
    await run({ ms: 60_000 });
    canvas.frames_until(10_000);
    await run({ ms: 5000 });
    expect(page.length).toBe(15_000);
    canvas.frames_until(15_400);
    expect(page.particles.length).toBeGreaterThan(0);
    expect(Math.max(...page.particles.map((p) => p.born))).toBeLessThan(15_000);
    expect(commands()).toEqual(["emote_ready"]);
    canvas.frames_until(19_000);
    expect(commands()).toEqual(["emote_ready", "stop_emote"]);
  });

  it("spawns nothing while 700 particles are alive, and loses those spawns", async () => {
    const { page } = await open_emote();
    await run({ ms: 10_000 });
    canvas.frames_until(5000);
    const still = { ...page.particles[0]!, bead: 1e9 };
    page.particles = Array.from({ length: 700 }, () => ({ ...still }));
    canvas.frames_until(5500);
    expect(page.particles).toHaveLength(700);
    page.particles.splice(0, 10);
    canvas.frame(canvas.now + 16);
    // The 26 spawns due while full are not made up for: one frame of 16 ms adds one at most.
    expect(page.particles.length).toBeLessThanOrEqual(691);
  });

  it("a picture that fails to decode streams water at the glyph rate and still ends with stop_emote", async () => {
    canvas.broken.add("data:image/png;base64,BROKEN");
    const { page, ctx } = await open_emote();
    await run({ ms: 10_000, image: "data:image/png;base64,BROKEN" });
    expect(warned("[emote] could not decode the glyph image:")).toContainEqual([new Error("EncodingError: the source image cannot be decoded")]);
    canvas.frames_until(2000);
    // 8 per second ramping up from 2.8 over the first second: 5.4 + 8.
    expect(page.particles.length).toBeGreaterThanOrEqual(12);
    expect(page.particles.length).toBeLessThanOrEqual(14);
    expect(new Set(page.particles.map((p) => p.kind))).toEqual(new Set(["water"]));
    expect(ctx.ops("drawImage")).toEqual([]);
    canvas.frames_until(14_000);
    expect(commands()).toEqual(["emote_ready", "stop_emote"]);
  });

  it("draws a decoded picture with its aspect, and a glyph run shows the emoji sprite", async () => {
    const url = "data:image/png;base64,WIDE";
    canvas.sizes.set(url, [200, 100]);
    const { page, ctx } = await open_emote();
    await run({ ms: 10_000, image: url, size: 60 });
    expect([page.sprite_ready, page.aspect, page.box]).toEqual([true, 2, 60]);
    canvas.frames_until(1000);
    const draws = ctx.ops("drawImage");
    expect(draws.length).toBeGreaterThan(0);
    expect(draws.every(([, image, , smoothing]) => image === page.sprite && smoothing === true)).toBe(true);
    expect(draws.every((call) => call.at(-2) === 2 * (call.at(-1) as number))).toBe(true);
    expect(Math.max(...draws.map((call) => call.at(-2) as number))).toBe(60);

    await run({ ms: 10_000, glyph: "🍵" });
    expect(page.sprite).toBeInstanceOf(HTMLCanvasElement);
    expect([page.sprite_ready, page.aspect, page.picture]).toEqual([true, 1, null]);
  });

  it("a picture that settles after the run moved on to another one changes nothing", async () => {
    const [first, second] = ["data:image/png;base64,FIRST", "data:image/png;base64,SECOND"];
    canvas.broken.add(first);
    canvas.sizes.set(second, [300, 100]);
    const { page } = await open_emote();
    canvas.hold_decodes = true;
    await run({ ms: 10_000, image: first });
    await run({ ms: 10_000, image: second });
    canvas.release_decodes(true);
    await desktop.flush();
    expect([page.picture, page.sprite_ready, page.aspect]).toEqual([second, true, 3]);
    expect(warned("[emote] could not decode the glyph image:")).toContainEqual([expect.any(Error)]);
  });

  it("after a pause between frames adds at most 50 ms of spawns, and moves the rest by the run time", async () => {
    const { page } = await open_emote();
    await run({ ms: 20_000 });
    canvas.frames_until(4000);
    const before = page.particles.length;
    expect(before).toBeGreaterThan(50);
    canvas.frame(9000);
    // Everything out at 4 s has risen off by 9 s; 52 per second for 50 ms is 2.6 spawns at most.
    expect(page.particles.length).toBeLessThanOrEqual(3);
    expect(page.particles.every((p) => p.born === 9000)).toBe(true);
  });
});

describe("the emoji sprite", () => {
  it("rings the glyph with eight outline copies and draws the glyph on top", async () => {
    const [, , { build_emoji_sprite }] = await load();
    const sprite = build_emoji_sprite("🍵");
    expect([sprite.width, sprite.height]).toEqual([356, 356]);
    const [glyph, outline, final] = canvas.contexts.slice(-3) as [StubContext, StubContext, StubContext];
    expect(glyph.ops("fillText")).toEqual([["fillText", '269px "Apple Color Emoji", "Segoe UI Emoji", sans-serif', "🍵", 160, 160]]);
    expect(outline.globalCompositeOperation).toBe("source-in");
    expect(outline.ops("fillRect")).toEqual([["fillRect", "#3f2832", 1, 0, 0, 320, 320]]);
    expect(final.ops("drawImage").map(([, image, , , x, y]) => [image === glyph.canvas ? "glyph" : "outline", x, y])).toEqual([
      ["outline", 36, 18], ["outline", 31, 31], ["outline", 18, 36], ["outline", 5, 31],
      ["outline", 0, 18], ["outline", 5, 5], ["outline", 18, 0], ["outline", 31, 5],
      ["glyph", 18, 18],
    ]);
  });

  it("a sprite that cannot be built is logged and the run streams water", async () => {
    const { page } = await open_emote();
    canvas.no_context = true;
    await run({ ms: 5000, glyph: "🍵" });
    expect(warned("[emote] could not build the emoji sprite:")).toContainEqual([new Error("no 2d context for the glyph")]);
    canvas.no_context = false;
    canvas.frames_until(1000);
    expect(page.mode).toBe("glyph");
    expect(page.particles.every((p) => p.kind === "water")).toBe(true);
  });
});
