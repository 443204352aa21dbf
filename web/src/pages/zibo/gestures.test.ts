import { describe, expect, it } from "vitest";
import { PointerGestures, type Release } from "./gestures";

const T0 = 1_765_000_000_000;

function press_and_release(gestures: PointerGestures, at_ms: number, moves: [number, number][] = []): Release {
  gestures.press(0, { x: 200, y: 200 });
  for (const [dx, dy] of moves) gestures.move({ x: 200 + dx, y: 200 + dy });
  return gestures.release(T0 + at_ms);
}

describe("drag threshold", () => {
  it.each([
    ["3.96 px diagonally", [[-2.8, -2.8]], false],
    ["4 px, then 5 px", [[4, 0], [5, 0]], true],
    ["back within 4 px after passing it", [[6, 0], [1, 0]], true],
  ] as [string, [number, number][], boolean][])("a press that moves %s drags: %s", (_case, moves, drags) => {
    const gestures = new PointerGestures();
    gestures.press(0, { x: 200, y: 200 });
    const starts = moves.map(([dx, dy]) => gestures.move({ x: 200 + dx, y: 200 + dy }));
    expect(starts.filter(Boolean)).toHaveLength(drags ? 1 : 0);
    expect(gestures.release(T0)).toBe(drags ? "none" : "click");
  });

  it("moves without a press, or after another button's press, never drag", () => {
    const gestures = new PointerGestures();
    expect(gestures.move({ x: 500, y: 500 })).toBe(false);
    gestures.press(0, { x: 0, y: 0 });
    gestures.press(2, { x: 0, y: 0 });
    expect(gestures.move({ x: 50, y: 0 })).toBe(false);
    expect(gestures.release(T0)).toBe("none");
  });
});

describe("clicks", () => {
  it.each([
    ["four within 380 ms", [0, 100, 200, 300], ["click", "double_click", "click", "double_click"]],
    ["a pair, then one 380 ms after the pair", [0, 100, 480], ["click", "double_click", "click"]],
    ["with the clock set back in between", [1000, 900], ["click", "click"]],
  ] as [string, number[], Release[]][])("%s", (_case, times, releases) => {
    const gestures = new PointerGestures();
    expect(times.map((ms) => press_and_release(gestures, ms))).toEqual(releases);
  });

  it("a drag between two clicks neither counts nor breaks the pair", () => {
    const gestures = new PointerGestures();
    expect(press_and_release(gestures, 0)).toBe("click");
    expect(press_and_release(gestures, 100, [[10, 0]])).toBe("none");
    expect(press_and_release(gestures, 200)).toBe("double_click");
  });

  it("a release without a press is nothing", () => {
    const gestures = new PointerGestures();
    expect(gestures.release(T0)).toBe("none");
    gestures.press(1, { x: 0, y: 0 });
    expect(gestures.release(T0)).toBe("none");
  });
});
