// jsdom draws nothing: a 2D context that records what is drawn, images that "decode" by URL, a
// canvas of a chosen size and animation frames that run only when the test says so.
import { vi } from "vitest";

export type DrawCall = [op: string, ...args: unknown[]];

export class StubContext {
  readonly calls: DrawCall[] = [];
  fillStyle = "#000";
  globalAlpha = 1;
  globalCompositeOperation = "source-over";
  imageSmoothingEnabled = true;
  font = "";
  textAlign = "start";
  textBaseline = "alphabetic";

  constructor(
    readonly canvas: HTMLCanvasElement,
    private readonly pixels: () => Uint8ClampedArray,
  ) {}

  setTransform(...args: number[]): void {
    this.calls.push(["setTransform", ...args]);
  }
  clearRect(...args: number[]): void {
    this.calls.push(["clearRect", ...args]);
  }
  fillRect(...args: number[]): void {
    this.calls.push(["fillRect", this.fillStyle, this.globalAlpha, ...args]);
  }
  fillText(...args: unknown[]): void {
    this.calls.push(["fillText", this.font, ...args]);
  }
  drawImage(image: unknown, ...args: number[]): void {
    this.calls.push(["drawImage", image, this.globalAlpha, this.imageSmoothingEnabled, ...args]);
  }
  getImageData(_x: number, _y: number, w: number, h: number): { data: Uint8ClampedArray; width: number; height: number } {
    return { data: this.pixels(), width: w, height: h };
  }

  ops(name: string): DrawCall[] {
    return this.calls.filter((call) => call[0] === name);
  }

  clear_calls(): void {
    this.calls.length = 0;
  }
}

/** RGBA of an 18 x 18 sprite whose column c is solid from row tops[c] down (-1: empty column). */
export function sprite_pixels(tops: readonly number[]): Uint8ClampedArray {
  const data = new Uint8ClampedArray(18 * 18 * 4);
  tops.forEach((top, column) => {
    if (top < 0) return;
    for (let row = top; row < 18; row++) data[(row * 18 + column) * 4 + 3] = 255;
  });
  return data;
}

export class CanvasStub {
  readonly contexts: StubContext[] = [];
  /** Pictures that fail to decode, by URL. */
  readonly broken = new Set<string>();
  /** Natural sizes of decoded pictures, by URL (1 x 1 otherwise). */
  readonly sizes = new Map<string, [number, number]>();
  /** Decodes wait until released when this is set. */
  hold_decodes = false;
  outline: readonly number[] = Array.from({ length: 18 }, (_, c) => (c < 2 || c > 15 ? -1 : 3));
  no_context = false;
  width = 300;
  height = 800;
  now = 0;
  private readonly frames = new Map<number, FrameRequestCallback>();
  private next_frame = 1;
  private readonly held: (() => void)[] = [];

  install(): this {
    const stub = this;
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (this: HTMLCanvasElement) {
      if (stub.no_context) return null;
      const ctx = new StubContext(this, () => sprite_pixels(stub.outline));
      stub.contexts.push(ctx);
      return ctx as never;
    });
    vi.spyOn(Element.prototype, "clientWidth", "get").mockImplementation(() => stub.width);
    vi.spyOn(Element.prototype, "clientHeight", "get").mockImplementation(() => stub.height);
    vi.spyOn(HTMLImageElement.prototype, "naturalWidth", "get").mockImplementation(function (this: HTMLImageElement) {
      return stub.sizes.get(this.getAttribute("src") ?? "")?.[0] ?? 1;
    });
    vi.spyOn(HTMLImageElement.prototype, "naturalHeight", "get").mockImplementation(function (this: HTMLImageElement) {
      return stub.sizes.get(this.getAttribute("src") ?? "")?.[1] ?? 1;
    });
    Object.defineProperty(HTMLImageElement.prototype, "decode", {
      configurable: true,
      value(this: HTMLImageElement) {
        const src = this.getAttribute("src") ?? "";
        const settle = (resolve: () => void, reject: (error: Error) => void) =>
          stub.broken.has(src) ? reject(new Error("EncodingError: the source image cannot be decoded")) : resolve();
        return new Promise<void>((resolve, reject) => {
          if (stub.hold_decodes) stub.held.push(() => settle(resolve, reject));
          else settle(resolve, reject);
        });
      },
    });
    vi.spyOn(performance, "now").mockImplementation(() => stub.now);
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => {
      const id = this.next_frame++;
      this.frames.set(id, callback);
      return id;
    });
    vi.stubGlobal("cancelAnimationFrame", (id: number) => this.frames.delete(id));
    return this;
  }

  uninstall(): void {
    delete (HTMLImageElement.prototype as { decode?: unknown }).decode;
  }

  /** Settles the held decodes, the latest first when `latest_first`. */
  release_decodes(latest_first = false): void {
    this.hold_decodes = false;
    const held = this.held.splice(0);
    for (const settle of latest_first ? held.reverse() : held) settle();
  }

  /** The context the page draws on: the one of the canvas in the document. */
  get screen(): StubContext {
    const ctx = this.contexts.find((c) => c.canvas.isConnected);
    if (!ctx) throw new Error("no canvas context in the document");
    return ctx;
  }

  pending_frames(): number {
    return this.frames.size;
  }

  /** Runs the animation frame at page time `at`. */
  frame(at: number): void {
    this.now = at;
    const due = [...this.frames.values()];
    this.frames.clear();
    for (const callback of due) callback(at);
  }

  /** Frames every `step` ms from now until `until`. */
  frames_until(until: number, step = 16): void {
    for (let at = this.now + step; at <= until; at += step) this.frame(at);
  }
}
