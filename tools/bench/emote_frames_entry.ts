// Frame work of the emote overlay at the particle cap, in the real web engine: keeps 700 particles
// alive on a 254 x 826 canvas (a 126-point mascot at the bottom) and times each frame's drawing.
import { PARTICLE_CAP, draw_particles, make_particle, type Particle, type SpawnSource } from "../../web/src/pages/emote/particles";
import { emitter_columns, fallback_tops } from "../../web/src/pages/emote/shapes";

const FRAMES = Number(new URLSearchParams(location.search).get("frames") ?? 600);
const canvas = document.querySelector("canvas")!;
const ratio = window.devicePixelRatio || 1;
const width = canvas.clientWidth;
const height = canvas.clientHeight;
canvas.width = Math.round(width * ratio);
canvas.height = Math.round(height * ratio);
const ctx = canvas.getContext("2d")!;
const tops = fallback_tops();
const source: SpawnSource = {
  mode: "water", sprite: null, sprite_ready: false, aspect: 1, box: 71, zibo_size: 126, cell: 7, tops, columns: emitter_columns(tops),
};
let particles: Particle[] = [];
const times: number[] = [];
let start = 0;

function frame(now: number): void {
  start ||= now;
  const t = now - start;
  const begin = performance.now();
  while (particles.length < PARTICLE_CAP) particles.push(make_particle(source, t, width, height));
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, width, height);
  ctx.imageSmoothingEnabled = false;
  particles = draw_particles(ctx, particles, t, source.cell);
  times.push(performance.now() - begin);
  if (times.length < FRAMES) requestAnimationFrame(frame);
  else report(now - start);
}

function report(span: number): void {
  const sorted = [...times].sort((a, b) => a - b);
  const pick = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
  const mean = times.reduce((sum, v) => sum + v, 0) / times.length;
  document.title = JSON.stringify({
    frames: times.length, particles: PARTICLE_CAP, mean_ms: mean, p50_ms: pick(0.5), p95_ms: pick(0.95), max_ms: sorted.at(-1),
    fps: (times.length / span) * 1000,
  });
}

requestAnimationFrame(frame);
