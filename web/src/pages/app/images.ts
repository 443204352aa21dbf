// Reading picked files and scaling pictures down for storage inside the preferences.

/** Whole file as a data URL; fails with the reader's error, or "Could not read {name}." */
export function read_as_data_url(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      if (typeof reader.result === "string") resolve(reader.result);
      else reject(new Error(`Could not read ${file.name}.`));
    };
    reader.onerror = () => reject(reader.error ?? new Error(`Could not read ${file.name}.`));
    reader.readAsDataURL(file);
  });
}

export interface DecodedPicture {
  readonly width: number;
  readonly height: number;
}

export function not_a_picture(file: File): string {
  return `${file.name || "That file"} is not a PNG, JPEG, GIF or WebP.`;
}

/**
 * Whether a GIF's blocks are whole, with at least one picture among them. The engine's decoder
 * gives a blank picture of the header's size for a GIF whose frames are garbage, so it cannot
 * tell such a file from a good one.
 */
export function gif_blocks_whole(data: Uint8Array): boolean {
  const signature = String.fromCharCode(...data.subarray(0, 6));
  if ((signature !== "GIF87a" && signature !== "GIF89a") || data.length < 13) return false;
  const colour_table = (flags: number) => (flags & 0x80 ? 3 * (1 << ((flags & 7) + 1)) : 0);
  let at = 13 + colour_table(data[10]!);
  const sub_blocks = (): boolean => {
    for (;;) {
      if (at >= data.length) return false;
      const size = data[at]!;
      at += 1 + size;
      if (size === 0) return true;
    }
  };
  let pictures = 0;
  while (at < data.length) {
    const kind = data[at]!;
    at += 1;
    if (kind === 0x3b) return pictures > 0;
    if (kind === 0x21) {
      at += 1;
      if (!sub_blocks()) return false;
    } else if (kind === 0x2c) {
      if (at + 10 > data.length) return false;
      at += 9 + colour_table(data[at + 8]!) + 1;
      if (!sub_blocks()) return false;
      pictures += 1;
    } else {
      return false;
    }
  }
  return pictures > 0; // cut short after a whole picture: that picture still shows
}

/**
 * Decodes a picked picture; the caller closes it once done. One that does not decode is refused
 * by the file's name, not with the engine's words.
 */
export async function decode_picture(file: File): Promise<ImageBitmap> {
  if (file.type === "image/gif" && !gif_blocks_whole(new Uint8Array(await file.arrayBuffer()))) {
    throw new Error(not_a_picture(file));
  }
  try {
    return await createImageBitmap(file);
  } catch {
    throw new Error(not_a_picture(file));
  }
}

/** Refuses a file that does not decode; the file itself is kept as it is. */
export async function check_decodes(file: File): Promise<void> {
  (await decode_picture(file)).close();
}

/** Runs `use` on the decoded picture and releases it whatever happens. */
export async function with_decoded<T>(file: File, use: (picture: ImageBitmap) => Promise<T> | T): Promise<T> {
  const picture = await decode_picture(file);
  try {
    return await use(picture);
  } finally {
    picture.close();
  }
}

/** Width and height scaled to fit a side x side square, never enlarged, each at least 1 px. */
export function fit_size(width: number, height: number, side: number): { width: number; height: number } {
  const scale = Math.min(1, side / Math.max(width, height));
  return {
    width: Math.max(1, Math.round(width * scale)),
    height: Math.max(1, Math.round(height * scale)),
  };
}

export function scale_to_data_url(picture: CanvasImageSource & DecodedPicture, side: number, type: string, quality?: number): string {
  const size = fit_size(picture.width, picture.height, side);
  const canvas = document.createElement("canvas");
  canvas.width = size.width;
  canvas.height = size.height;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("Could not get a 2D canvas to resize the image.");
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = "high";
  context.drawImage(picture, 0, 0, size.width, size.height);
  return quality === undefined ? canvas.toDataURL(type) : canvas.toDataURL(type, quality);
}

/** Decoded size of a data URL: the text after the first comma x 3 / 4, rounded up. */
export function data_url_bytes(url: string): number {
  const comma = url.indexOf(",");
  const body = comma < 0 ? "" : url.slice(comma + 1);
  return Math.ceil((body.length * 3) / 4);
}

export const picture_types: readonly string[] = Object.freeze(["image/png", "image/jpeg", "image/gif", "image/webp"]);
export const picture_accept = picture_types.join(",");

export function is_picture_type(type: string): boolean {
  return picture_types.includes(type);
}
