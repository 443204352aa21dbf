// The particles of an emote: how fast they are spawned, where they start, and how one frame draws
// them. Everything here follows the run time, so a late frame puts every particle where it belongs.
import { fit_aspect } from "./shapes";

export type EmoteMode = "water" | "glyph";

export interface ParticleKind {
  rate: number;
  riseMin: number;
  riseMax: number;
  beadMin: number;
  beadMax: number;
  driftMin: number;
  driftMax: number;
  early: number;
}

export const particle_kinds: Readonly<Record<EmoteMode, ParticleKind>> = {
  water: { rate: 52, riseMin: 240, riseMax: 430, beadMin: 140, beadMax: 340, driftMin: 8, driftMax: 26, early: 0.3 },
  glyph: { rate: 8, riseMin: 150, riseMax: 260, beadMin: 90, beadMax: 220, driftMin: 14, driftMax: 48, early: 0.18 },
};

export const PARTICLE_CAP = 700;
export const OUTLINE_COLOUR = "#3f2832";
const DROP_BLUE = "#0099db";
const DROP_LIGHT = "#2ce8f5";
const BEAD_FRAME = 2;
const DROP_EXPONENT = 5;
const FADE_SPAN = 0.14;
const SHRINK = 0.45;

export interface DropFrame {
  rows: readonly string[];
  opacity: number;
}

export const drop_frames: readonly DropFrame[] = [
  { rows: [".X.", "XSX", "XOX", ".X."], opacity: 1 },
  { rows: [".X.", "XSX", ".X."], opacity: 1 },
  { rows: ["X.", "OX"], opacity: 1 },
  { rows: ["SX", "X."], opacity: 0.85 },
  { rows: [".X", "S."], opacity: 0.62 },
  { rows: ["S."], opacity: 0.45 },
];

const PIXEL_COLOURS: Readonly<Record<string, string>> = { X: OUTLINE_COLOUR, O: DROP_BLUE, S: DROP_LIGHT };

/** A picture the canvas can draw: the emoji sprite or the decoded picture. */
export type Sprite = CanvasImageSource;

export interface Particle {
  kind: EmoteMode;
  sprite: Sprite | null;
  box: number;
  aspect: number;
  x: number;
  y: number;
  endY: number;
  rise: number;
  drift: number;
  phase: number;
  born: number;
  bead: number;
  scale: 1 | 2;
  early: boolean;
}

/** Spawns per second at a progress (0..1) of the run: a ramp up over the first 10 %, down over the last 18 %. */
export function spawn_rate(mode: EmoteMode, progress: number): number {
  const rate = particle_kinds[mode].rate;
  if (progress < 0.1) return rate * (0.35 + (progress / 0.1) * 0.65);
  if (progress > 0.82) return rate * Math.max(0, (1 - progress) / 0.18);
  return rate;
}

/** What a new particle is made from; the page's current state at the moment of the spawn. */
export interface SpawnSource {
  mode: EmoteMode;
  sprite: Sprite | null;
  sprite_ready: boolean;
  aspect: number;
  box: number;
  zibo_size: number;
  cell: number;
  tops: readonly number[] | null;
  columns: readonly number[];
}

function between(random: () => number, low: number, high: number): number {
  return low + random() * (high - low);
}

/** A new particle on the mascot's top edge at run time `born`, on a page of width x height. */
export function make_particle(
  source: SpawnSource,
  born: number,
  width: number,
  height: number,
  random: () => number = Math.random,
): Particle {
  const kind: EmoteMode = source.mode === "glyph" && source.sprite_ready ? "glyph" : "water";
  const k = particle_kinds[kind];
  const { cell } = source;
  const column = source.columns[Math.floor(random() * source.columns.length)] ?? source.columns[0]!;
  const top = source.tops?.[column] ?? 0;
  const x = (width - source.zibo_size) / 2 + column * cell;
  const y = height - source.zibo_size + top * cell - cell - (kind === "glyph" ? source.box / 3 : 0);
  const early = random() < k.early;
  const endY = early ? y - between(random, 0.25, 0.75) * y : -2 * cell;
  const rise = between(random, k.riseMin, k.riseMax);
  const drift = between(random, k.driftMin, k.driftMax);
  const phase = random() * 2 * Math.PI;
  const bead = between(random, k.beadMin, k.beadMax);
  const scale = random() < 0.45 ? 2 : 1;
  const glyph = kind === "glyph";
  return {
    kind,
    sprite: glyph ? source.sprite : null,
    box: source.box,
    aspect: glyph ? source.aspect : 1,
    x,
    y,
    endY,
    rise,
    drift,
    phase,
    born,
    bead,
    scale,
    early,
  };
}

export function draw_drop(ctx: CanvasRenderingContext2D, frame: DropFrame, left: number, top: number, cell: number): void {
  // The extra half pixel closes the seams between neighbouring cells.
  const side = cell + 0.5;
  for (let r = 0; r < frame.rows.length; r++) {
    const row = frame.rows[r]!;
    for (let c = 0; c < row.length; c++) {
      const colour = PIXEL_COLOURS[row[c]!];
      if (!colour) continue;
      ctx.fillStyle = colour;
      ctx.fillRect(left + c * cell, top + r * cell, side, side);
    }
  }
}

export function draw_sprite(
  ctx: CanvasRenderingContext2D,
  sprite: Sprite,
  cx: number,
  cy: number,
  scale: number,
  box: number,
  aspect: number,
): void {
  const [w, h] = fit_aspect(scale * box, aspect);
  ctx.imageSmoothingEnabled = true;
  ctx.drawImage(sprite, Math.round(cx - w / 2), Math.round(cy - h / 2), w, h);
  ctx.imageSmoothingEnabled = false;
}

function snap(value: number, cell: number): number {
  return Math.round(value / cell) * cell;
}

/**
 * Draws every particle at run time `t` (later ones over earlier ones) and gives those still alive.
 * A particle is gone once it has risen all the way to its end height.
 */
export function draw_particles(ctx: CanvasRenderingContext2D, particles: readonly Particle[], t: number, cell: number): Particle[] {
  const kept: Particle[] = [];
  for (const p of particles) {
    const age = t - p.born;
    if (age < p.bead) {
      const f = Math.max(0, age) / p.bead;
      ctx.globalAlpha = 1;
      if (p.kind === "glyph" && p.sprite) {
        draw_sprite(ctx, p.sprite, p.x, p.y, 0.5 + 0.5 * (1 - (1 - f) ** 3), p.box, p.aspect);
      } else {
        const frame = f < 0.5 ? BEAD_FRAME : p.scale === 2 ? 0 : 1;
        draw_drop(ctx, drop_frames[frame]!, snap(p.x, cell), snap(p.y + f * cell, cell), cell);
      }
      kept.push(p);
      continue;
    }
    const s = (age - p.bead) / 1000;
    const cy = p.y - p.rise * s;
    const progress = (p.y - cy) / Math.max(1, p.y - p.endY);
    if (progress >= 1) continue;
    const cx = p.x + Math.sin(p.phase + s * 2.4) * p.drift * progress;
    if (p.kind === "glyph" && p.sprite) {
      const fade = p.early ? progress : Math.max(0, (progress - (1 - FADE_SPAN)) / FADE_SPAN);
      ctx.globalAlpha = Math.max(0, 1 - fade);
      draw_sprite(ctx, p.sprite, cx, cy, 1 - SHRINK * fade, p.box, p.aspect);
    } else {
      const first = p.scale === 2 ? 0 : 1;
      const n = 6 - first;
      const q = p.early ? progress : progress ** DROP_EXPONENT;
      const frame = drop_frames[Math.min(5, first + Math.floor(q * n))]!;
      ctx.globalAlpha = frame.opacity;
      draw_drop(ctx, frame, snap(cx, cell), snap(cy, cell), cell);
    }
    kept.push(p);
  }
  ctx.globalAlpha = 1;
  return kept;
}
