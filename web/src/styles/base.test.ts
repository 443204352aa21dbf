import { describe, expect, it } from "vitest";
import { base_sheet, base_sheet_rules, custom_property, sheet_rules, specificity, winning, type PseudoState } from "../test/css";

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

const cascade = sheet_rules(base_sheet);

function control(html: string): HTMLElement {
  document.body.innerHTML = html;
  return document.body.firstElementChild as HTMLElement;
}

function shown(element: Element, property: string, states: PseudoState[] = []): string | undefined {
  return winning(cascade, element, property, states)?.value;
}

describe("the cascade helper", () => {
  it.each([
    [":focus-visible", [0, 1, 0]],
    [".btn:not(:disabled):hover", [0, 3, 0]],
    [':root[data-theme="light"]', [0, 2, 0]],
    ["input:not([type=\"file\"]):not([type=\"range\"])", [0, 2, 1]],
    ["#root .a > b::after", [1, 1, 2]],
  ])("%s has specificity %j", (selector, expected) => {
    expect(specificity(selector)).toEqual(expected);
  });
});

describe("global rules and shared controls", () => {
  it("the themes differ in custom properties only, so a switch recolours and changes nothing else", () => {
    const themed = cascade.filter((rule) => rule.selectors.some((s) => s.includes("data-theme")));
    expect(themed.length).toBeGreaterThan(0);
    for (const rule of themed) {
      for (const property of [...rule.style]) expect(property.startsWith("--"), property).toBe(true);
    }
  });

  it("text is selectable only inside text inputs and text areas", () => {
    document.body.innerHTML = "<p>x</p><input><textarea></textarea>";
    expect(shown(document.body, "user-select")).toBe("none");
    expect(shown(document.querySelector("input")!, "user-select")).toBe("text");
    expect(shown(document.querySelector("textarea")!, "user-select")).toBe("text");
  });

  it.each([
    ['<button class="btn" disabled>', ["transform", "background", "border-color", "color", "box-shadow"]],
    ['<button class="btn btn--primary" disabled>', ["transform", "background", "border-color", "color", "box-shadow"]],
    ['<button class="btn btn--danger" disabled>', ["transform", "background", "border-color", "color"]],
  ])("a disabled %s neither scales nor changes colour when hovered or pressed", (html, properties) => {
    const button = control(html);
    for (const property of properties) {
      expect(shown(button, property, ["hover", "active"]), property).toBe(shown(button, property));
    }
    expect(shown(button, "opacity")).toBe("0.4");
  });

  it.each([
    ['<button class="btn">'],
    ['<button class="btn btn--primary">'],
    ['<button class="btn btn--danger">'],
    ['<input class="field">'],
    ["<button>"],
    ["<a href='#'>"],
  ])("%s reached with the keyboard shows the focus ring, hovered or not", (html) => {
    const element = control(html);
    for (const states of [["focus", "focus-visible"], ["focus", "focus-visible", "hover"]] as PseudoState[][]) {
      expect(shown(element, "box-shadow", states), states.join(" ")).toBe("var(--shadow-focus)");
      expect(shown(element, "outline", states)).toMatch(/^(none|0)/);
    }
  });

  it.each([['<button class="btn">'], ['<button class="btn btn--primary">'], ["<button>"]])(
    "%s clicked with the mouse shows no focus ring",
    (html) => {
      const element = control(html);
      expect(shown(element, "box-shadow", ["focus"])).not.toBe("var(--shadow-focus)");
    },
  );

  it("the focus ring is 3 px of the ring colour", () => {
    expect(custom_property(rules, document.documentElement, "--shadow-focus")).toBe("0 0 0 3px var(--focus-ring)");
  });
});

type Rgba = [number, number, number, number];

function rgba(hex: string): Rgba {
  const digits = hex.slice(1);
  const full = digits.length <= 4 ? [...digits].map((d) => d + d).join("") : digits;
  const parts = full.match(/../g)!.map((pair) => parseInt(pair, 16));
  return [parts[0]!, parts[1]!, parts[2]!, parts.length > 3 ? parts[3]! / 255 : 1];
}

function over(top: Rgba, under: Rgba): Rgba {
  const a = top[3];
  return [0, 1, 2].map((i) => top[i]! * a + under[i]! * (1 - a)).concat(1) as Rgba;
}

function luminance([r, g, b]: Rgba): number {
  const linear = (c: number) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

function contrast(a: Rgba, b: Rgba): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (light + 0.05) / (dark + 0.05);
}

describe("the focus ring's colour", () => {
  // What a ring lies on: the page (its colour, the glow's gradient ends, under each glow tint),
  // and over any of those a surface, a raised surface on a surface, or a hovered surface.
  it.each([["dark"], ["light"]])("reaches 3:1 on every background of the %s theme", (theme) => {
    const root = document.documentElement;
    root.setAttribute("data-theme", theme);
    const value = (name: string) => rgba(custom_property(rules, root, name));
    const glow = custom_property(rules, root, "--glow").match(/#[0-9a-f]{3,8}/gi)!.map(rgba);
    const pages = [value("--bg"), ...glow.filter((c) => c[3] === 1)];
    for (const tint of glow.filter((c) => c[3] < 1)) pages.push(...pages.map((page) => over(tint, page)));
    const backgrounds = pages.flatMap((page) => {
      const surface = over(value("--surface"), page);
      return [page, surface, over(value("--surface-raised"), surface), over(value("--surface-hover"), page)];
    });
    const ring = value("--focus-ring");
    expect(ring[3]).toBe(1);
    const lowest = Math.min(...backgrounds.map((background) => contrast(ring, background)));
    expect(lowest).toBeGreaterThanOrEqual(3);
  });
});
