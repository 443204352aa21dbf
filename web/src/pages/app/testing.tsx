// Test helpers of the main window's page: opening it in a fresh module graph, letting its replies
// run, and a 2D canvas and picture decoder for jsdom, which has neither.
import { act, render } from "@testing-library/react";
import { vi } from "vitest";
import { desktop } from "../../test/fake_shell";

type Page = typeof import("./MainWindow");

// Taken before any fake timers replace it: lets replies and events run without moving the clock.
const real_set_timeout = globalThis.setTimeout;

export async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 6; i++) await new Promise((resolve) => real_set_timeout(resolve, 0));
  });
}

/** Moves fake timers on and lets what they started finish. */
export async function wait(ms: number): Promise<void> {
  await act(() => vi.advanceTimersByTimeAsync(ms));
  await settle();
}

/** The main window in its own module graph, rendered and started. */
export async function open_main_window() {
  const { modules } = await desktop.open_page("app", () => import("./MainWindow"));
  const { MainWindow } = modules as Page;
  const view = render(<MainWindow />);
  await settle();
  return view;
}

/** The preferences as another page would have saved them. */
export function stored_prefs(prefs: Record<string, unknown>): void {
  desktop.write_file("prefs.json", { prefs });
}

export function saved_prefs(): Record<string, unknown> | undefined {
  return desktop.file_json("prefs.json")?.prefs as Record<string, unknown> | undefined;
}

/** A picked file of the given type and size; its bytes are zeros unless given. */
export function picked_file(name: string, type: string, size: number, content?: string): File {
  if (content !== undefined) return new File([content], name, { type });
  const file = new File(["x"], name, { type });
  Object.defineProperty(file, "size", { value: size });
  return file;
}

export interface Encode {
  width: number;
  height: number;
  type: string;
  quality: number | undefined;
  smoothing: boolean;
  smoothing_quality: string;
  url: string;
}

/** Decoded size of an encoding, in bytes, as the fake encoder makes it. */
export type EncodedSize = (width: number, height: number, type: string, quality: number | undefined) => number;

/**
 * Pictures decode to the size registered for their file; canvases encode to a data URL of the size
 * that `encoded_size` gives, recording every encoding.
 */
export class FakePictures {
  readonly encodes: Encode[] = [];
  readonly closed: File[] = [];
  encoded_size: EncodedSize = (width, height) => width * height;
  no_context = false;
  private readonly sizes = new WeakMap<Blob, { width: number; height: number }>();

  install(): this {
    const pictures = this;
    vi.stubGlobal("createImageBitmap", async (file: File) => {
      const size = pictures.sizes.get(file);
      if (!size) throw new Error("The source image could not be decoded.");
      return { ...size, close: () => pictures.closed.push(file) };
    });
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (this: HTMLCanvasElement) {
      if (pictures.no_context) return null;
      const canvas = this;
      const context = {
        imageSmoothingEnabled: false,
        imageSmoothingQuality: "low",
        drawImage: () => {
          canvas.dataset.smoothing = `${context.imageSmoothingEnabled} ${context.imageSmoothingQuality}`;
        },
      };
      return context as never;
    });
    vi.spyOn(HTMLCanvasElement.prototype, "toDataURL").mockImplementation(function (
      this: HTMLCanvasElement,
      type = "image/png",
      quality?: unknown,
    ) {
      const q = typeof quality === "number" ? quality : undefined;
      const bytes = pictures.encoded_size(this.width, this.height, type, q);
      const marker = btoa(`${this.width}x${this.height}`).replace(/=/g, "");
      const body = marker + "A".repeat(Math.max(0, Math.ceil((bytes * 4) / 3) - marker.length));
      const url = `data:${type};base64,${body}`;
      const [smoothing, smoothing_quality] = (this.dataset.smoothing ?? "false none").split(" ");
      pictures.encodes.push({
        width: this.width,
        height: this.height,
        type,
        quality: q,
        smoothing: smoothing === "true",
        smoothing_quality: smoothing_quality ?? "",
        url,
      });
      return url;
    });
    return this;
  }

  /** A GIF file of exactly `size` bytes (one 1 x 1 picture, padded with a comment) that decodes. */
  gif(name: string, size: number): File {
    const file = new File([gif_bytes(size)], name, { type: "image/gif" });
    this.sizes.set(file, { width: 1, height: 1 });
    return file;
  }

  /** A picked picture file that decodes to width x height. */
  file(name: string, type: string, width: number, height: number, size = 1000): File {
    const file = picked_file(name, type, size);
    this.sizes.set(file, { width, height });
    return file;
  }
}

/** A well-formed GIF of exactly `size` bytes (at least 38): a 1 x 1 picture and a comment. */
export function gif_bytes(size: number): Uint8Array<ArrayBuffer> {
  const head = [..."GIF89a"].map((c) => c.charCodeAt(0)).concat([1, 0, 1, 0, 0x80, 0, 0], [0, 0, 0, 255, 255, 255]);
  const picture = [0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0];
  const chunks: number[] = [];
  let left = size - head.length - picture.length - 4;
  while (left > 256) {
    chunks.push(255);
    left -= 256;
  }
  if (left === 1) {
    chunks[chunks.length - 1] = 254;
    chunks.push(1);
  } else if (left > 1) {
    chunks.push(left - 1);
  }
  // Written into one buffer: arrays of numbers this long take seconds to build.
  const bytes = new Uint8Array(size);
  let at = 0;
  const put = (values: ArrayLike<number>) => {
    bytes.set(values, at);
    at += values.length;
  };
  put(head);
  put([0x21, 0xfe]);
  for (const n of chunks) {
    bytes[at] = n;
    bytes.fill(0x41, at + 1, at + 1 + n);
    at += 1 + n;
  }
  put([0]);
  put(picture);
  put([0x3b]);
  if (at !== size) throw new Error(`gif_bytes wrote ${at} of ${size} bytes`);
  return bytes;
}
