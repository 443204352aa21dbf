import { describe, expect, it } from "vitest";
import { base_sheet_rules, custom_property } from "../test/css";

const rules = base_sheet_rules();

const THEMED: [string, string, string][] = [
  ["--bg", "#121212", "#f2f2f2"],
  ["--text", "#fff", "#121212"],
  ["--danger", "#ff453a", "#ff3b30"],
  ["--glass-flat", "#141414db", "#ffffffe0"],
  ["--border-strong", "#fff3", "#0f141e2e"],
];

describe("theme variables", () => {
  it.each([
    ["no data-theme shows the dark values", null, 1],
    ["dark shows the dark values", "dark", 1],
    ["light shows the light values", "light", 2],
    ["an unknown value shows the dark values", "sepia", 1],
  ])("%s", (_case, theme, column) => {
    const root = document.documentElement;
    if (theme === null) root.removeAttribute("data-theme");
    else root.setAttribute("data-theme", theme);
    for (const row of THEMED) expect(custom_property(rules, root, row[0]), row[0]).toBe(row[column]);
  });

  it("keeps the fixed values the same in both themes", () => {
    const root = document.documentElement;
    for (const theme of ["dark", "light"]) {
      root.setAttribute("data-theme", theme);
      expect(custom_property(rules, root, "--accent")).toBe("#1db954");
      expect(custom_property(rules, root, "--radius-pill")).toBe("999px");
    }
  });
});
