// Sizes and the mascot's outline: where the particles start and how large a glyph is drawn.

export const GRID = 18;
export const EMITTER_SHARE = 0.6;
const AUTO_BOX_FACTOR = 0.56;
const AUTO_BOX_MIN = 26;
const AUTO_BOX_MAX = 76;
const BOX_MIN = 8;
const BOX_MAX = 300;
const ALPHA_SOLID = 128;
/** Used when the column tops cannot be read. */
export const FALLBACK_TOP_ROW = 4;

export function auto_glyph_box(zibo_size: number): number {
  return Math.max(AUTO_BOX_MIN, Math.min(AUTO_BOX_MAX, Math.round(zibo_size * AUTO_BOX_FACTOR)));
}

export function glyph_box(requested: number | null, zibo_size: number): number {
  const box = requested ?? auto_glyph_box(zibo_size);
  return Math.max(BOX_MIN, Math.min(BOX_MAX, box));
}

/** Width and height of a sprite of that aspect fitted into a square of `side`. */
export function fit_aspect(side: number, aspect: number): [number, number] {
  if (!Number.isFinite(aspect) || aspect <= 0) return [side, side];
  return aspect >= 1 ? [side, side / aspect] : [side * aspect, side];
}

/** Per column, the first row from the top whose alpha is above half; -1 for an empty column. */
export function column_tops(rgba: ArrayLike<number>, width = GRID, height = GRID): number[] {
  const tops: number[] = [];
  for (let column = 0; column < width; column++) {
    let top = -1;
    for (let row = 0; row < height; row++) {
      if ((rgba[(row * width + column) * 4 + 3] ?? 0) > ALPHA_SOLID) {
        top = row;
        break;
      }
    }
    tops.push(top);
  }
  return tops;
}

/**
 * The columns particles start from, each repeated by its weight: the leftmost 60 % of the occupied
 * columns, weighted 1 at the ends up to 4 in the middle, so the stream is densest over the head.
 */
export function emitter_columns(tops: readonly number[]): number[] {
  const first = tops.findIndex((top) => top >= 0);
  if (first < 0) return [GRID / 2];
  let last = tops.length - 1;
  while (tops[last]! < 0) last--;
  const span = last - first + 1;
  const end = first + Math.max(1, Math.round(span * EMITTER_SHARE)) - 1;
  const columns: number[] = [];
  for (let column = first; column <= end; column++) {
    if ((tops[column] ?? -1) < 0) continue;
    const r = end === first ? 0.5 : (column - first) / (end - first);
    const weight = 1 + Math.round(3 * (1 - Math.abs(r - 0.5) * 2));
    for (let i = 0; i < weight; i++) columns.push(column);
  }
  return columns.length > 0 ? columns : [GRID / 2];
}

export function fallback_tops(): number[] {
  return Array.from({ length: GRID }, () => FALLBACK_TOP_ROW);
}
