import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

function sheet_rules(): CSSRule[] {
  const style = document.createElement("style");
  style.textContent = readFileSync(join(__dirname, "zibo.css"), "utf8");
  document.head.append(style);
  const rules = [...(style.sheet as CSSStyleSheet).cssRules];
  style.remove();
  return rules;
}

const rules = sheet_rules();
const style_rules = rules.filter((rule): rule is CSSStyleRule => rule instanceof CSSStyleRule);
const keyframes = new Map(
  rules
    .filter((rule): rule is CSSKeyframesRule => rule instanceof CSSKeyframesRule)
    .map((rule) => [rule.name, [...rule.cssRules].map((frame) => frame as CSSKeyframeRule)]),
);

function animation_of(selector: string): string {
  return style_rules.find((rule) => rule.selectorText === selector)?.style.getPropertyValue("animation") ?? "";
}

describe("animations", () => {
  it.each([
    [".zibo--squash", "zibo-squash 0.45s cubic-bezier(0.34, 1.4, 0.64, 1) 1"],
    [".zibo--sweat", "zibo-sweat 0.24s step-end infinite"],
    [".zibo--emote", "zibo-emote 0.52s step-end infinite"],
    [".zibo--alarm", "zibo-alarm 0.9s step-end 1"],
    [".warn", "warn-pulse 1.6s ease-in-out infinite"],
  ])("%s runs %s", (selector, animation) => {
    expect(animation_of(selector)).toBe(animation);
    expect(keyframes.has(animation.split(" ")[0] ?? "")).toBe(true);
  });

  it("leave the bob to the page, which steps it at whole pixels", () => {
    const stage_rules = style_rules.filter((rule) => rule.selectorText.split(/[ ,]/)[0]?.startsWith(".stage"));
    expect(stage_rules.filter((rule) => rule.style.getPropertyValue("animation") !== "")).toEqual([]);
    expect(keyframes.has("zibo-bob")).toBe(false);
  });

  it("keep their frames", () => {
    const frames = Object.fromEntries(
      [...keyframes].map(([name, list]) => [name, list.map((frame) => `${frame.keyText}: ${frame.style.cssText}`)]),
    );
    expect(frames).toEqual({
      "zibo-squash": [
        "0%: transform: scale(1);",
        "20%: transform: scale(1.18, 0.8);",
        "45%: transform: scale(0.9, 1.14);",
        "68%: transform: scale(1.06, 0.96);",
        "86%: transform: scale(0.98, 1.02);",
        "100%: transform: scale(1);",
      ],
      "zibo-sweat": [
        "0%: transform: translate(0, 0) scale(1);",
        "25%: transform: translate(-1.5%, 0.5%) scale(1.02, 0.98);",
        "50%: transform: translate(1.5%, 0) scale(0.98, 1.02);",
        "75%: transform: translate(-0.8%, 1%) scale(1.01, 0.99);",
        "100%: transform: translate(0.8%, 0) scale(1);",
      ],
      "zibo-emote": [
        "0%: transform: translateY(0) scale(1);",
        "20%: transform: translateY(0) scale(1.06, 0.94);",
        "45%: transform: translateY(-4%) scale(0.96, 1.05);",
        "70%: transform: translateY(-2%) scale(1);",
        "85%: transform: translateY(0) scale(1.04, 0.96);",
        "100%: transform: translateY(0) scale(1);",
      ],
      "zibo-alarm": [
        "0%, 25%, 50%, 75%, 100%: opacity: 1; transform: scale(1);",
        "12%, 37%, 62%: opacity: 0.25; transform: scale(0.93);",
      ],
      "warn-pulse": ["0%, 100%: opacity: 1;", "50%: opacity: 0.45;"],
    });
  });

  it("move only what the compositor can animate without layout or paint", () => {
    for (const [name, frames] of keyframes) {
      for (const frame of frames) {
        const properties = [...Array(frame.style.length).keys()].map((i) => frame.style.item(i));
        expect(properties.filter((p) => p !== "transform" && p !== "opacity"), name).toEqual([]);
      }
    }
  });

  it("every endless animation rests while the page is hidden", () => {
    const paused = style_rules.filter((rule) => rule.style.getPropertyValue("animation-play-state") === "paused");
    const stage = document.createElement("div");
    stage.className = "stage";
    stage.setAttribute("data-page-hidden", "");
    document.body.append(stage);
    for (const rule of style_rules.filter((r) => r.style.getPropertyValue("animation").includes("infinite"))) {
      const element = rule.selectorText === ".stage" ? stage : stage.appendChild(document.createElement("div"));
      if (element !== stage) element.className = rule.selectorText.slice(1);
      expect(paused.some((p) => element.matches(p.selectorText)), rule.selectorText).toBe(true);
    }
    stage.remove();
  });
});
