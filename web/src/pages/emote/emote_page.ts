// The emote page's state and frame loop, kept outside React: one copy per page, driven by
// "emote:run" and by animation frames while a run plays.
import { load_prefs } from "../../prefs";
import { invoke_command, listen_event } from "../../shell";
import { PictureHolder, build_emoji_sprite, read_sprite_outline } from "./glyph";
import {
  PARTICLE_CAP,
  draw_particles,
  make_particle,
  spawn_rate,
  type EmoteMode,
  type Particle,
  type Sprite,
} from "./particles";
import { GRID, auto_glyph_box, emitter_columns, fallback_tops, glyph_box } from "./shapes";

const DEFAULT_ZIBO_SIZE = 126;
/** Longest spawning step of one frame, in seconds: a frame after a pause must not spawn a burst. */
const MAX_STEP_S = 0.05;

function trimmed_text(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const text = value.trim();
  return text === "" ? null : text;
}

function run_length(value: unknown): number {
  const ms = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : 0;
  // A run without a finite end would keep the overlay up for good.
  return Number.isFinite(ms) && ms > 0 ? ms : 0;
}

export class EmotePage {
  zibo_size = DEFAULT_ZIBO_SIZE;
  cell = DEFAULT_ZIBO_SIZE / GRID;
  tops: number[] | null = null;
  columns: number[] = [];
  particles: Particle[] = [];
  /** Run start on the page's clock (ms), or null while no run plays. */
  start: number | null = null;
  length = 0;
  mode: EmoteMode = "water";
  emoji: string | null = null;
  picture: string | null = null;
  sprite: Sprite | null = null;
  aspect = 1;
  sprite_ready = false;
  requested: number | null = null;
  box = auto_glyph_box(DEFAULT_ZIBO_SIZE);
  private accumulator = 0;
  private last = 0;
  private frame: number | null = null;
  private disposed = false;
  private readonly holder = new PictureHolder();
  private unlisten: Promise<() => void> | null = null;

  constructor(
    private readonly canvas: HTMLCanvasElement,
    private readonly ctx: CanvasRenderingContext2D,
    private readonly random: () => number = Math.random,
  ) {}

  get playing(): boolean {
    return this.start !== null;
  }

  /** Subscribes first, so the run that answers `emote_ready` finds the page listening. */
  async start_page(): Promise<void> {
    this.unlisten = listen_event("emote:run", ({ payload }) => this.on_run(payload));
    this.unlisten.catch(() => {});
    await this.read_zibo_size();
    let tops: number[];
    try {
      tops = await read_sprite_outline();
    } catch (error) {
      console.warn("[emote] could not read the sprite outline:", error);
      tops = fallback_tops();
    }
    if (this.disposed) return;
    this.tops = tops;
    this.columns = emitter_columns(tops);
    await invoke_command("emote_ready").catch(() => {});
  }

  dispose(): void {
    this.disposed = true;
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = null;
    this.unlisten?.then((unlisten) => unlisten(), () => {});
    this.holder.remove();
  }

  async read_zibo_size(): Promise<void> {
    try {
      const size: unknown = (await load_prefs()).ziboSize;
      if (typeof size !== "number" || !Number.isFinite(size) || size <= 0) {
        throw new Error(`ziboSize ${JSON.stringify(size)} is not a positive number`);
      }
      this.zibo_size = size;
      this.cell = size / GRID;
    } catch (error) {
      console.warn("[emote] could not read the zibo size, using the default:", error);
    }
    this.box = glyph_box(this.requested, this.zibo_size);
  }

  on_run(payload: unknown): void {
    if (this.disposed) return;
    const run = typeof payload === "object" && payload !== null ? (payload as Record<string, unknown>) : {};
    const ms = run_length(run.ms);
    if (ms <= 0) return;
    const glyph = trimmed_text(run.glyph);
    const picture = trimmed_text(run.image);
    const size = run.size;
    this.requested = typeof size === "number" && Number.isFinite(size) && size > 0 ? size : null;
    this.box = glyph_box(this.requested, this.zibo_size);

    if (picture !== null) {
      this.mode = "glyph";
      this.emoji = null;
      if (picture !== this.picture) {
        this.picture = picture;
        this.sprite_ready = false;
        this.load_picture(picture);
      }
    } else if (glyph !== null) {
      this.mode = "glyph";
      this.picture = null;
      if (glyph !== this.emoji) {
        this.emoji = glyph;
        this.refresh_emoji_sprite();
      }
    } else {
      this.mode = "water";
      this.emoji = null;
      this.picture = null;
      this.sprite = null;
      this.sprite_ready = false;
    }

    void this.read_zibo_size();

    const now = performance.now();
    if (this.start === null) {
      this.start = now;
      this.accumulator = 0;
      this.last = now;
      this.length = ms;
    } else {
      // The run now ends ms from here, sooner or later than before; particles out stay as they are.
      this.length = now - this.start + ms;
    }
    this.request_frame();
  }

  private refresh_emoji_sprite(): void {
    this.sprite = null;
    this.sprite_ready = false;
    if (this.emoji === null) return;
    try {
      this.sprite = build_emoji_sprite(this.emoji);
      this.aspect = 1;
      this.sprite_ready = true;
    } catch (error) {
      console.warn("[emote] could not build the emoji sprite:", error);
    }
  }

  private load_picture(url: string): void {
    this.holder.load(url).then(
      (aspect) => {
        if (url !== this.picture) return;
        this.aspect = aspect;
        this.sprite = this.holder.image;
        this.sprite_ready = true;
      },
      (error: unknown) => {
        console.warn("[emote] could not decode the glyph image:", error);
        if (url === this.picture) this.sprite_ready = false;
      },
    );
  }

  private request_frame(): void {
    if (this.disposed || this.frame !== null) return;
    this.frame = requestAnimationFrame((now) => this.draw_frame(now));
  }

  private spawn(t: number, width: number, height: number): void {
    if (this.tops === null || this.particles.length >= PARTICLE_CAP) return;
    this.particles.push(make_particle(this, t, width, height, this.random));
  }

  /** One animation frame; the loop goes on only while a run plays. */
  draw_frame(now: number): void {
    this.frame = null;
    if (this.disposed) return;
    const { canvas, ctx } = this;
    const ratio = window.devicePixelRatio || 1;
    const width = canvas.clientWidth;
    const height = canvas.clientHeight;
    const backing_w = Math.round(width * ratio);
    const backing_h = Math.round(height * ratio);
    if (canvas.width !== backing_w || canvas.height !== backing_h) {
      canvas.width = backing_w;
      canvas.height = backing_h;
    }
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, width, height);
    ctx.imageSmoothingEnabled = false;
    if (this.start === null) return;

    const t = now - this.start;
    const dt = Math.max(0, Math.min(MAX_STEP_S, (now - this.last) / 1000));
    this.last = now;
    if (t < this.length) {
      this.accumulator += spawn_rate(this.mode, t / this.length) * dt;
      while (this.accumulator >= 1) {
        this.spawn(t, width, height);
        this.accumulator -= 1;
      }
    }
    this.particles = draw_particles(ctx, this.particles, t, this.cell);

    if (t >= this.length && this.particles.length === 0) {
      this.start = null;
      invoke_command("stop_emote").catch((error: unknown) => console.warn("[emote] could not stop:", error));
      return;
    }
    this.request_frame();
  }
}

/** Starts the page on its canvas; gives the teardown. Without a 2D context nothing is set up. */
export function start_emote_page(canvas: HTMLCanvasElement | null): () => void {
  const ctx = canvas?.getContext("2d") ?? null;
  if (!canvas || !ctx) return () => {};
  const page = new EmotePage(canvas, ctx);
  void page.start_page();
  return () => page.dispose();
}
