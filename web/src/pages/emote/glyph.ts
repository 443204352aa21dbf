// The pictures an emote draws: the mascot's outline (read once), the emoji sprite with its outline
// and an uploaded picture, kept decoded in an off-screen image.
import { GRID, column_tops } from "./shapes";
import { OUTLINE_COLOUR } from "./particles";

const SPRITE_SIDE = 320;
const OUTLINE_RATIO = 0.055;
const EMOJI_FONT = '269px "Apple Color Emoji", "Segoe UI Emoji", sans-serif';
export const OUTLINE_SPRITE_URL = "/zibo.png";

function canvas_2d(width: number, height: number, missing: string, options?: CanvasRenderingContext2DSettings) {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d", options);
  if (!ctx) throw new Error(missing);
  return { canvas, ctx };
}

/** The emoji centred on a square canvas, ringed by eight copies of its silhouette in the outline colour. */
export function build_emoji_sprite(text: string): HTMLCanvasElement {
  const pad = Math.max(1, Math.round(SPRITE_SIDE * OUTLINE_RATIO));
  const glyph = canvas_2d(SPRITE_SIDE, SPRITE_SIDE, "no 2d context for the glyph");
  glyph.ctx.textAlign = "center";
  glyph.ctx.textBaseline = "middle";
  glyph.ctx.font = EMOJI_FONT;
  glyph.ctx.fillText(text, SPRITE_SIDE / 2, SPRITE_SIDE / 2);

  const outline = canvas_2d(SPRITE_SIDE, SPRITE_SIDE, "no 2d context for the outline");
  outline.ctx.drawImage(glyph.canvas, 0, 0);
  outline.ctx.globalCompositeOperation = "source-in";
  outline.ctx.fillStyle = OUTLINE_COLOUR;
  outline.ctx.fillRect(0, 0, SPRITE_SIDE, SPRITE_SIDE);

  const side = SPRITE_SIDE + 2 * pad;
  const sprite = canvas_2d(side, side, "no 2d context for the sprite");
  for (let k = 0; k < 8; k++) {
    const a = (k / 8) * 2 * Math.PI;
    sprite.ctx.drawImage(outline.canvas, pad + Math.round(Math.cos(a) * pad), pad + Math.round(Math.sin(a) * pad));
  }
  sprite.ctx.drawImage(glyph.canvas, pad, pad);
  return sprite.canvas;
}

async function decoded_image(url: string): Promise<HTMLImageElement> {
  const image = new Image();
  image.decoding = "async";
  image.src = url;
  await image.decode();
  return image;
}

/** The top row of each of the 18 columns of the mascot's sprite, read at 18 x 18. */
export async function read_sprite_outline(url = OUTLINE_SPRITE_URL): Promise<number[]> {
  const image = await decoded_image(url);
  const { ctx } = canvas_2d(GRID, GRID, "no 2d context for the sprite", { willReadFrequently: true });
  ctx.imageSmoothingEnabled = false;
  ctx.drawImage(image, 0, 0, GRID, GRID);
  return column_tops(ctx.getImageData(0, 0, GRID, GRID).data);
}

const HOLDER_STYLE = "position:fixed; left:-9999px; top:-9999px; width:1px; height:1px;";

/** One off-screen image for uploaded pictures: kept in the page so the picture stays decoded. */
export class PictureHolder {
  private element: HTMLImageElement | null = null;

  get image(): HTMLImageElement {
    if (!this.element) {
      this.element = document.createElement("img");
      this.element.decoding = "async";
      this.element.setAttribute("style", HOLDER_STYLE);
      this.element.alt = "";
      document.body.append(this.element);
    }
    return this.element;
  }

  /** Decodes the picture; gives its aspect (width / height, 1 when unknown). */
  async load(url: string): Promise<number> {
    const image = this.image;
    image.src = url;
    await image.decode();
    const { naturalWidth: w, naturalHeight: h } = image;
    return w > 0 && h > 0 ? w / h : 1;
  }

  remove(): void {
    this.element?.remove();
    this.element = null;
  }
}
