import { describe, expect, it } from "vitest";
import { desktop } from "../../test/fake_shell";
import { stored_prefs } from "./testing";

const defaults = [{ id: "water", name: "Water", builtIn: true }];

async function categories_module() {
  return (await desktop.open_page("app", () => import("./categories"))).modules;
}

describe("is_valid_category", () => {
  it.each<[string, unknown, boolean]>([
    ["an id and a name", { id: "a", name: "A" }, true],
    ["an empty name", { id: "a", name: "" }, true],
    ["keys of its own besides", { id: "a", name: "A", colour: "red" }, true],
    ["an empty id", { id: "", name: "A" }, false],
    ["no name", { id: "a" }, false],
    ["no id", { name: "A" }, false],
    ["a number as id", { id: 5, name: "A" }, false],
    ["a number as name", { id: "a", name: 5 }, false],
    ["null", null, false],
    ["a text", "a", false],
    ["a list", ["a", "A"], false],
  ])("%s: %j", async (_case, entry, valid) => {
    const { is_valid_category } = await categories_module();
    expect(is_valid_category(entry)).toBe(valid);
  });
});

describe("load_categories", () => {
  it.each<[string, Record<string, unknown>, unknown[]]>([
    [
      "drops the invalid entries and keeps the others in order, as stored",
      {
        categories: [
          { id: "home", name: "Home", colour: "red" },
          { id: "", name: "No id" },
          { id: "nameless" },
          null,
          "work",
          { id: "work", name: "" },
        ],
      },
      [{ id: "home", name: "Home", colour: "red" }, { id: "work", name: "" }],
    ],
    ["gives the default category for a value that is not a list", { categories: { id: "home", name: "Home" } }, defaults],
    ["gives the default category for a text", { categories: "home" }, defaults],
    ["gives the default category when none are stored", {}, defaults],
    ["keeps an empty list empty", { categories: [] }, []],
    ["keeps a list of only invalid entries empty", { categories: [{ id: "" }, 7] }, []],
  ])("%s", async (_case, prefs, expected) => {
    stored_prefs(prefs);
    const { load_categories } = await categories_module();
    expect(await load_categories()).toEqual(expected);
  });
});
