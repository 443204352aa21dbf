import { describe, expect, it } from "vitest";
import { desktop } from "../test/fake_shell";
import { default_preferences, load_prefs, save_prefs, zibo_image_url } from ".";

const TWELVE_KEYS = [
  "categories",
  "hotkeyTimer",
  "reminderSoundEnabled",
  "reminders",
  "soundEnabled",
  "theme",
  "ziboColor",
  "ziboImage",
  "ziboSize",
  "ziboVisible",
  "ziboX",
  "ziboY",
];

function stored_file(prefs: unknown): void {
  desktop.files.set("prefs.json", JSON.stringify({ prefs }, null, 2));
}

function saved_prefs(): Record<string, unknown> {
  return desktop.file_json("prefs.json")?.prefs as Record<string, unknown>;
}

const open_prefs_page = (label: string) => desktop.open_page(label, () => import("."));

describe("load_prefs", () => {
  it("reads a missing file as the defaults and writes nothing", async () => {
    expect(await load_prefs()).toEqual(default_preferences);
    expect(desktop.files.has("prefs.json")).toBe(false);
    expect(desktop.calls_of("plugin:store|save")).toHaveLength(0);
    expect(desktop.calls_of("plugin:store|set")).toHaveLength(0);
  });

  it.each([
    ["a record without reminders gets the built-in water reminder", { ziboColor: "pink" }, default_preferences.reminders],
    ["an empty reminder list stays empty", { reminders: [] }, []],
  ])("%s", async (_case, stored, reminders) => {
    stored_file(stored);
    expect((await load_prefs()).reminders).toEqual(reminders);
  });

  it("merges shallowly and hands stored values on unchecked", async () => {
    const mine = [{ id: "c1", name: "Mine" }];
    stored_file({ categories: mine, ziboSize: "big", ziboImage: null, soundEnabled: 0 });
    const prefs = await load_prefs();
    expect(prefs.categories).toEqual(mine);
    expect(prefs.ziboSize).toBe("big");
    expect(prefs.soundEnabled).toBe(0);
    expect(prefs.theme).toBe("system");
  });

  it.each([
    ["absent", undefined],
    ["null", null],
    ["a text", "corrupt"],
    ["a list", [1, 2]],
  ])("reads a stored record that is %s as the defaults", async (_case, stored) => {
    if (stored !== undefined) stored_file(stored);
    expect(await load_prefs()).toEqual(default_preferences);
  });

  it("gives every caller its own copy of the default lists", async () => {
    const first = await load_prefs();
    first.reminders.push({ ...first.reminders[0]!, id: "extra" });
    first.categories[0]!.name = "Changed";
    const second = await load_prefs();
    expect(second.reminders).toHaveLength(1);
    expect(second.categories[0]!.name).toBe("Water");
  });

  it("fails with the store's error and changes nothing", async () => {
    desktop.fail("plugin:store|get", "store is locked");
    await expect(load_prefs()).rejects.toThrow("store is locked");
    await expect(save_prefs({ ziboX: 1 })).rejects.toThrow("store is locked");
    expect(desktop.calls_of("plugin:store|set")).toHaveLength(0);
  });

  it("keeps a failed open for the page's life and never retries it", async () => {
    desktop.fail("plugin:store|load", "no data folder");
    const { modules } = await open_prefs_page("zibo");
    await expect(modules.load_prefs()).rejects.toThrow("no data folder");
    desktop.succeed("plugin:store|load");
    await expect(modules.save_prefs({ ziboX: 3 })).rejects.toThrow("no data folder");
    expect(desktop.calls_of("plugin:store|load")).toHaveLength(1);
  });

  it("opens the store once per page", async () => {
    const { modules } = await open_prefs_page("app");
    await Promise.all([modules.load_prefs(), modules.load_prefs(), modules.save_prefs({ theme: "dark" })]);
    expect(desktop.calls_of("plugin:store|load")).toHaveLength(1);
  });
});

describe("save_prefs", () => {
  it("writes all twelve keys at the first save, pretty-printed without a final newline", async () => {
    const saved = await save_prefs({ ziboX: 40 });
    expect(saved).toEqual({ ...default_preferences, ziboX: 40 });
    expect(Object.keys(saved_prefs()).sort()).toEqual(TWELVE_KEYS);
    const text = desktop.files.get("prefs.json")!;
    expect(text.startsWith('{\n  "prefs": {\n    "hotkeyTimer": "Alt+N",\n')).toBe(true);
    expect(text.endsWith("\n}")).toBe(true);
  });

  it("writes the whole record when one key is saved", async () => {
    stored_file({ ziboColor: "mint", ziboSize: 54 });
    await save_prefs({ ziboX: 12.5 });
    expect(saved_prefs()).toEqual({ ...default_preferences, ziboColor: "mint", ziboSize: 54, ziboX: 12.5 });
  });

  it("keeps keys it does not know through every save", async () => {
    // Left by an earlier product; "__proto__" read from a file is an ordinary key and must stay one.
    desktop.files.set(
      "prefs.json",
      '{"prefs": {"ziboColor": "blue", "legacyMode": {"since": 3, "tags": ["a"]}, "__proto__": "kept as data"}}',
    );
    await save_prefs({ ziboSize: 90 });
    await save_prefs({ theme: "light" });
    const saved = saved_prefs();
    expect(saved.legacyMode).toEqual({ since: 3, tags: ["a"] });
    expect(Object.getOwnPropertyDescriptor(saved, "__proto__")?.value).toBe("kept as data");
    expect(saved).toMatchObject({ ziboColor: "blue", ziboSize: 90, theme: "light" });
    expect(Object.getPrototypeOf(await load_prefs())).toBe(Object.prototype);
  });

  it("treats a key given as undefined as not given", async () => {
    stored_file({ ziboX: 7 });
    const saved = await save_prefs({ ziboX: undefined, ziboY: 9 });
    expect(saved.ziboX).toBe(7);
    expect(saved_prefs()).toMatchObject({ ziboX: 7, ziboY: 9 });
  });

  it("keeps both changes when two pages save one after the other", async () => {
    const zibo = await open_prefs_page("zibo");
    const app = await open_prefs_page("app");
    await zibo.modules.save_prefs({ ziboX: 100, ziboY: 200 });
    await app.modules.save_prefs({ ziboColor: "orange" });
    expect(saved_prefs()).toMatchObject({ ziboX: 100, ziboY: 200, ziboColor: "orange" });
    expect(await zibo.modules.load_prefs()).toMatchObject({ ziboX: 100, ziboColor: "orange" });
  });

  it("leaves a value whose save failed in the store's memory, where other pages see it", async () => {
    const zibo = await open_prefs_page("zibo");
    const app = await open_prefs_page("app");
    desktop.fail("plugin:store|save", "disk full");
    await expect(zibo.modules.save_prefs({ ziboVisible: false })).rejects.toThrow("disk full");
    expect((await app.modules.load_prefs()).ziboVisible).toBe(false);
    expect(desktop.files.has("prefs.json")).toBe(false);
  });
});

describe("zibo_image_url", () => {
  it.each([
    ["no picture", { ziboImage: null, ziboColor: "yellow" }, "/zibo-yellow.png"],
    ["an empty picture", { ziboImage: "", ziboColor: "pink" }, "/zibo-pink.png"],
    ["the user's picture", { ziboImage: "data:image/png;base64,AAAA", ziboColor: "pink" }, "data:image/png;base64,AAAA"],
    ["a colour without a sprite", { ziboImage: null, ziboColor: "teal" }, "/zibo-teal.png"],
    ["a picture that is not text", { ziboImage: 5 as unknown as string, ziboColor: "mint" }, "/zibo-mint.png"],
  ])("%s", (_case, prefs, url) => {
    expect(zibo_image_url(prefs)).toBe(url);
  });
});
