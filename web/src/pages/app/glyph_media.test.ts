import { beforeEach, describe, expect, it } from "vitest";
import { GLYPH_IMAGE_MAX_BYTES, load_reminder_sound, shrink_glyph_image } from "./glyph_media";
import { data_url_bytes } from "./images";
import { FakePictures, gif_bytes, picked_file } from "./testing";

let pictures: FakePictures;

beforeEach(() => {
  pictures = new FakePictures().install();
});

describe("data_url_bytes", () => {
  it.each([
    ["data:image/png;base64,", 0],
    ["data:image/png;base64,AAAA", 3],
    ["data:image/png;base64,AAA=", 3],
    ["data:image/png;base64,AAAAA", 4],
    ["data:,a,b", 3],
  ])("%s is %i bytes", (url, bytes) => {
    expect(data_url_bytes(url)).toBe(bytes);
  });
});

describe("shrink_glyph_image", () => {
  it("keeps a GIF of 40,000 bytes unchanged", async () => {
    const file = pictures.gif("wave.gif", 40_000);
    const url = await shrink_glyph_image(file);
    expect(url.startsWith("data:image/gif;base64,")).toBe(true);
    expect(Buffer.from(url.split(",")[1]!, "base64")).toEqual(Buffer.from(await file.arrayBuffer()));
    expect(pictures.encodes).toEqual([]);
    expect(pictures.closed).toEqual([file]);
  });

  it.each([
    ["a GIF header with garbage after it", new File([gif_bytes(200).slice(0, 13), "not picture data"], "wave.gif", { type: "image/gif" })],
    ["a GIF cut inside its only picture", new File([gif_bytes(40).slice(0, 30)], "wave.gif", { type: "image/gif" })],
    ["a GIF with no picture", new File(["GIF89a", new Uint8Array([1, 0, 1, 0, 0, 0, 0, 0x3b])], "wave.gif", { type: "image/gif" })],
    ["a PNG that does not decode", picked_file("wave.gif", "image/png", 10)],
  ])("refuses %s by its name", async (_case, file) => {
    await expect(shrink_glyph_image(file)).rejects.toThrow(`${file.name} is not a PNG, JPEG, GIF or WebP.`);
  });

  it.each([
    ["a GIF of 60,000 bytes", picked_file("wave.gif", "image/gif", 60_000), "wave.gif is 59KB. A GIF can't be shrunk without losing its animation, so it has to already be under 50KB -- try a shorter loop or fewer colours."],
    ["a nameless GIF", picked_file("", "image/gif", 51_201), "That GIF is 50KB. A GIF can't be shrunk without losing its animation, so it has to already be under 50KB -- try a shorter loop or fewer colours."],
    ["a PDF", picked_file("doc.pdf", "application/pdf", 10), "doc.pdf is not a PNG, JPEG, GIF or WebP."],
  ])("refuses %s", async (_case, file, message) => {
    await expect(shrink_glyph_image(file)).rejects.toThrow(message);
  });

  it("a PNG photo becomes a PNG of at most 64 px when that fits", async () => {
    pictures.encoded_size = (w, h) => w * h * 4;
    const file = pictures.file("photo.png", "image/png", 3000, 2000);
    const url = await shrink_glyph_image(file);
    expect(pictures.encodes.map((e) => [e.width, e.height, e.type, e.quality])).toEqual([[64, 43, "image/png", undefined]]);
    expect(url).toBe(pictures.encodes[0]?.url);
    expect(pictures.closed).toEqual([file]);
  });

  it("a PNG too big at 64 px falls back to the next side that fits in 51,200 bytes", async () => {
    pictures.encoded_size = (w, h) => w * h * 20;
    const url = await shrink_glyph_image(pictures.file("photo.png", "image/png", 3000, 2000));
    expect(pictures.encodes.map((e) => e.width)).toEqual([64, 48]);
    expect(data_url_bytes(url)).toBeLessThanOrEqual(GLYPH_IMAGE_MAX_BYTES);
  });

  it("a JPEG tries 0.8, 0.6 and 0.4 at 64 px before 48 px", async () => {
    pictures.encoded_size = (w, h, _type, quality) => (w === 64 ? 60_000 : w * h * (quality ?? 1) * 4);
    const url = await shrink_glyph_image(pictures.file("photo.jpg", "image/jpeg", 640, 640));
    expect(pictures.encodes.map((e) => [e.width, e.type, e.quality])).toEqual([
      [64, "image/jpeg", 0.8],
      [64, "image/jpeg", 0.6],
      [64, "image/jpeg", 0.4],
      [48, "image/jpeg", 0.8],
    ]);
    expect(url).toBe(pictures.encodes[3]?.url);
  });

  it("does not enlarge a 16 x 16 PNG", async () => {
    await shrink_glyph_image(pictures.file("tiny.png", "image/png", 16, 16));
    expect(pictures.encodes.map((e) => [e.width, e.height])).toEqual([[16, 16]]);
  });

  it("fails when no side fits, and still releases the picture", async () => {
    pictures.encoded_size = () => 60_000;
    const file = pictures.file("noise.webp", "image/webp", 500, 500);
    await expect(shrink_glyph_image(file)).rejects.toThrow("Could not get noise.webp under 50KB. Try a smaller or simpler picture.");
    expect(pictures.encodes.map((e) => [e.width, e.type])).toEqual([20, 28, 36, 48, 64].reverse().map((s) => [s, "image/png"]));
    expect(pictures.closed).toEqual([file]);
  });
});

describe("load_reminder_sound", () => {
  it("refuses a 2 MB MP3 and a file that is no audio", async () => {
    await expect(load_reminder_sound(picked_file("song.mp3", "audio/mpeg", 2 * 1_048_576))).rejects.toThrow(
      "song.mp3 is 2048KB. Sounds can't be shrunk here, so it has to already be under 1024KB -- try a shorter clip or a more compressed format.",
    );
    await expect(load_reminder_sound(picked_file("", "video/mp4", 10))).rejects.toThrow("That file is not an audio file.");
  });

  it("accepts a WAV of exactly 1,048,576 bytes unchanged", async () => {
    const url = await load_reminder_sound(new File([new Uint8Array(1_048_576)], "ding.wav", { type: "audio/wav" }));
    expect(url.startsWith("data:audio/wav;base64,")).toBe(true);
    expect(data_url_bytes(url)).toBe(1_048_576 + 2);
  });
});
