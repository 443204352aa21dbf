import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { base_sheet_rules, custom_property } from "../test/css";
import { FakeColorScheme } from "../test/fake_media";
import { desktop } from "../test/fake_shell";

type Theme = typeof import(".");

let scheme: FakeColorScheme;
const teardowns: (() => void)[] = [];
const root = document.documentElement;

beforeEach(() => {
  scheme = new FakeColorScheme().install();
  root.removeAttribute("data-theme");
  root.style.removeProperty("color-scheme");
});

afterEach(() => {
  for (const teardown of teardowns.splice(0)) teardown();
});

function stored_theme(theme: unknown): void {
  desktop.files.set("prefs.json", JSON.stringify({ prefs: { theme } }));
}

async function theme_page(label: string) {
  const { modules } = await desktop.open_page(label, () => import("."));
  const theme = modules as Theme;
  const changes: [string, string][] = [];
  teardowns.push(await theme.init_theme((mode, appearance) => changes.push([mode, appearance])));
  return { theme, changes };
}

function applied(): [string | null, string] {
  return [root.getAttribute("data-theme"), root.style.getPropertyValue("color-scheme")];
}

describe("init_theme", () => {
  it.each([
    ["system", false, "light"],
    ["system", true, "dark"],
    ["light", true, "light"],
    ["dark", false, "dark"],
  ])("mode %s with a dark system %s shows %s", async (mode, dark, appearance) => {
    scheme.dark = dark;
    stored_theme(mode);
    const { changes } = await theme_page("app");
    expect(applied()).toEqual([appearance, appearance]);
    expect(changes).toEqual([[mode, appearance]]);
  });

  it("follows the system appearance only in mode system", async () => {
    const { changes } = await theme_page("zibo");
    scheme.set(true);
    expect(applied()).toEqual(["dark", "dark"]);
    expect(changes).toEqual([
      ["system", "light"],
      ["system", "dark"],
    ]);

    desktop.emit("theme:changed", { mode: "light" });
    await desktop.flush();
    scheme.set(false);
    scheme.set(true);
    expect(applied()).toEqual(["light", "light"]);
    expect(changes.at(-1)).toEqual(["light", "light"]);
    expect(changes).toHaveLength(3);
  });

  it("sets an unknown stored theme on the root unchanged, where the dark values apply", async () => {
    stored_theme("sepia");
    const { changes } = await theme_page("badge");
    expect(applied()).toEqual(["sepia", "sepia"]);
    expect(changes).toEqual([["sepia", "sepia"]]);
    expect(custom_property(base_sheet_rules(), root, "--bg")).toBe("#121212");
  });

  it("uses mode system when the saved settings cannot be read", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    scheme.dark = true;
    desktop.fail("plugin:store|get", "store is locked");
    const { changes } = await theme_page("app");
    expect(changes).toEqual([["system", "dark"]]);
    expect(warn).toHaveBeenCalledWith(
      "[theme] could not read saved settings, using defaults:",
      new Error("store is locked"),
    );
  });

  it("ignores a theme:changed without a mode", async () => {
    const { changes } = await theme_page("app");
    desktop.emit("theme:changed", "dark");
    desktop.emit("theme:changed", null);
    await desktop.flush();
    expect(changes).toHaveLength(1);
  });

  it("stops following both after the teardown", async () => {
    const { changes } = await theme_page("app");
    teardowns.pop()!();
    expect(scheme.listener_count()).toBe(0);
    scheme.set(true);
    desktop.emit("theme:changed", { mode: "light" });
    await desktop.flush();
    expect(changes).toHaveLength(1);
  });
});

describe("save_theme", () => {
  it("saves, applies and announces the theme to every page, the saving one included", async () => {
    const zibo = await theme_page("zibo");
    const app = await theme_page("app");
    await app.theme.save_theme("dark");
    expect(applied()).toEqual(["dark", "dark"]);
    await desktop.flush();
    expect(zibo.changes.at(-1)).toEqual(["dark", "dark"]);
    expect(app.changes.at(-1)).toEqual(["dark", "dark"]);
    expect(desktop.events).toEqual([{ name: "theme:changed", payload: { mode: "dark" }, target: null }]);
    expect((desktop.file_json("prefs.json")?.prefs as Record<string, unknown>).theme).toBe("dark");
  });

  it("announces nothing when the save fails", async () => {
    const { theme } = await theme_page("app");
    desktop.fail("plugin:store|save", "disk full");
    await expect(theme.save_theme("light")).rejects.toThrow("disk full");
    expect(desktop.events).toEqual([]);
  });
});
