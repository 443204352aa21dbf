import { describe, expect, it } from "vitest";
import { spawn_rate } from "./particles";
import { auto_glyph_box, column_tops, emitter_columns, fallback_tops, fit_aspect, glyph_box } from "./shapes";
import { sprite_pixels } from "./test_canvas";

describe("glyph boxes", () => {
  it.each([
    [18, 26], [36, 26], [54, 30], [72, 40], [90, 50], [108, 60], [126, 71], [144, 76], [162, 76], [180, 76],
  ])("auto_glyph_box(%i) = %i", (size, box) => {
    expect(auto_glyph_box(size)).toBe(box);
  });

  it.each([
    [4, 126, 8],
    [500, 126, 300],
    [40, 18, 40],
    [null, 126, 71],
  ])("glyph_box of a requested %s with a mascot of %i is %i", (requested, size, box) => {
    expect(glyph_box(requested, size)).toBe(box);
  });

  it.each([
    [2, [60, 30]],
    [0.5, [30, 60]],
    [1, [60, 60]],
    [0, [60, 60]],
    [-1, [60, 60]],
    [Number.NaN, [60, 60]],
    [Number.POSITIVE_INFINITY, [60, 60]],
  ])("fit_aspect(60, %s) is %j", (aspect, size) => {
    expect(fit_aspect(60, aspect)).toEqual(size);
  });
});

describe("outline and emitters", () => {
  it("reads the first solid row of each column and -1 for an empty one", () => {
    const tops = [-1, 5, 2, 17, ...Array<number>(14).fill(-1)];
    const pixels = sprite_pixels(tops);
    // A faint pixel above the solid ones does not count.
    pixels[(0 * 18 + 1) * 4 + 3] = 128;
    expect(column_tops(pixels)).toEqual(tops);
  });

  it("weights the leftmost 60 % of the occupied columns, 1 at the ends up to 4 in the middle", () => {
    expect(emitter_columns(fallback_tops())).toEqual([0, 1, 1, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 9, 9, 10]);
  });

  it.each([
    ["no occupied column", Array<number>(18).fill(-1), [9]],
    ["one occupied column", [...Array<number>(7).fill(-1), 3, ...Array<number>(10).fill(-1)], [7, 7, 7, 7]],
    ["a gap inside the range", [2, -1, 2, 2, 2, -1, -1, -1, -1, 2, ...Array<number>(8).fill(-1)], [0, 2, 2, 2, 3, 3, 3, 4, 4]],
  ])("with %s", (_case, tops, columns) => {
    expect(emitter_columns(tops)).toEqual(columns);
  });
});

describe("spawn_rate", () => {
  it.each([
    ["water", 0, 18.2],
    ["water", 0.1, 52],
    ["water", 0.5, 52],
    ["water", 0.82, 52],
    ["water", 0.91, 26],
    ["water", 1, 0],
    ["glyph", 0, 2.8],
    ["glyph", 0.5, 8],
  ] as const)("%s at progress %s spawns %s per second", (mode, progress, rate) => {
    expect(spawn_rate(mode, progress)).toBeCloseTo(rate, 9);
  });
});
