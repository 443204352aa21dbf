import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { base_sheet, sheet_rules, winning, type PseudoState } from "../../test/css";

const cascade = sheet_rules(base_sheet, join(__dirname, "app.css"));

function shown(html: string, property: string, states: PseudoState[] = [], pick = ":scope > *"): string | undefined {
  document.body.innerHTML = html;
  const element = document.body.querySelector(pick) as Element;
  return winning(cascade, element, property, states)?.value;
}

describe("main window style sheet", () => {
  it.each([
    ['<button class="switch" role="switch" aria-checked="true">'],
    ['<button class="swatch" role="radio" aria-checked="true">'],
    ['<button class="segmented__option" role="radio" aria-checked="true">'],
    ['<button class="size" aria-pressed="true">'],
    ['<button class="icon-btn">'],
    ['<button class="app-nav__item" aria-current="true">'],
  ])("%s reached with the keyboard shows the focus ring", (html) => {
    expect(shown(html, "box-shadow", ["focus", "focus-visible"])).toBe("var(--shadow-focus)");
    expect(shown(html, "box-shadow", ["focus", "focus-visible", "hover"])).toBe("var(--shadow-focus)");
  });

  it("only the content pane scrolls; the sidebar keeps its width", () => {
    document.body.innerHTML = '<div class="app-shell"><nav class="app-sidebar"></nav><main class="app-content"></main></div>';
    const value = (selector: string, property: string) =>
      winning(cascade, document.querySelector(selector)!, property)?.value;
    expect(value("html", "overflow")).toBe("hidden");
    expect(value("body", "overflow")).toBe("hidden");
    expect(value(".app-content", "overflow-y")).toBe("auto");
    expect(value(".app-sidebar", "flex-shrink")).toBe("0");
    expect(value(".app-sidebar", "width")).toBe("200px");
  });

  it.each([['<span class="rem__glyph-chip">'], ['<div class="emoji__preview">'], ['<button class="emoji__pick">']])(
    "%s draws emoji in colour before any text font",
    (html) => {
      expect(shown(html, "font-family")).toMatch(/^"Noto Color Emoji",/);
    },
  );

  it("the preferences path is selectable, unlike the rest of the page", () => {
    expect(shown('<div class="path">', "user-select")).toBe("text");
  });
});
