// A reminder's own picture and sound, prepared for storage inside the preferences.
import { check_decodes, data_url_bytes, is_picture_type, not_a_picture, read_as_data_url, scale_to_data_url, with_decoded } from "./images";

export const GLYPH_IMAGE_MAX_BYTES = 51_200;
export const GLYPH_SIDES: readonly number[] = Object.freeze([64, 48, 36, 28, 20]);
export const GLYPH_JPEG_QUALITIES: readonly number[] = Object.freeze([0.8, 0.6, 0.4]);
export const REMINDER_SOUND_MAX_BYTES = 1_048_576;
export const reminder_sound_accept = "audio/mpeg,audio/wav,audio/x-wav,audio/mp4,audio/aac,audio/ogg";

const KB = 1024;

/** A picture of at most 50 KB: a GIF as it is (it keeps animating), anything else scaled down. */
export async function shrink_glyph_image(file: File): Promise<string> {
  if (!is_picture_type(file.type)) throw new Error(not_a_picture(file));
  if (file.type === "image/gif") {
    if (file.size > GLYPH_IMAGE_MAX_BYTES) {
      throw new Error(
        `${file.name || "That GIF"} is ${Math.round(file.size / KB)}KB. A GIF can't be shrunk without losing its animation, so it has to already be under 50KB -- try a shorter loop or fewer colours.`,
      );
    }
    await check_decodes(file);
    return read_as_data_url(file);
  }
  const lossless = file.type === "image/png" || file.type === "image/webp";
  const found = await with_decoded(file, (picture) => {
    // The largest side first, and for JPEG the best quality at that side.
    for (const side of GLYPH_SIDES) {
      if (lossless) {
        const url = scale_to_data_url(picture, side, "image/png");
        if (data_url_bytes(url) <= GLYPH_IMAGE_MAX_BYTES) return url;
        continue;
      }
      for (const quality of GLYPH_JPEG_QUALITIES) {
        const url = scale_to_data_url(picture, side, "image/jpeg", quality);
        if (data_url_bytes(url) <= GLYPH_IMAGE_MAX_BYTES) return url;
      }
    }
    return null;
  });
  if (found === null) throw new Error(`Could not get ${file.name || "that image"} under 50KB. Try a smaller or simpler picture.`);
  return found;
}

/** An audio file of at most 1024 KB, as it is. */
export async function load_reminder_sound(file: File): Promise<string> {
  if (!file.type.startsWith("audio/")) throw new Error(`${file.name || "That file"} is not an audio file.`);
  if (file.size > REMINDER_SOUND_MAX_BYTES) {
    throw new Error(
      `${file.name || "That sound"} is ${Math.round(file.size / KB)}KB. Sounds can't be shrunk here, so it has to already be under 1024KB -- try a shorter clip or a more compressed format.`,
    );
  }
  return read_as_data_url(file);
}
