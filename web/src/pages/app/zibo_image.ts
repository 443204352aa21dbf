// The user's own mascot picture: GIFs kept as they are (they animate), the rest scaled to 360 px.
import { check_decodes, is_picture_type, not_a_picture, read_as_data_url, scale_to_data_url, with_decoded } from "./images";

export const ZIBO_IMAGE_MAX_BYTES = 31_457_280;
export const ZIBO_GIF_MAX_BYTES = 6_291_456;
export const ZIBO_IMAGE_SIDE = 360;
export const ZIBO_JPEG_QUALITY = 0.85;

const MB = 1_048_576;

export async function prepare_zibo_image(file: File): Promise<string> {
  if (!is_picture_type(file.type)) throw new Error(not_a_picture(file));
  if (file.size > ZIBO_IMAGE_MAX_BYTES) {
    throw new Error(`${file.name || "That image"} is ${Math.round(file.size / MB)}MB. The limit is 30MB.`);
  }
  if (file.type === "image/gif") {
    if (file.size > ZIBO_GIF_MAX_BYTES) {
      throw new Error(
        `${file.name || "That animation"} is ${Math.round(file.size / MB)}MB. An animated image can't be shrunk, so the limit is 6MB -- try a shorter loop or fewer colours.`,
      );
    }
    await check_decodes(file);
    return read_as_data_url(file);
  }
  return scale_zibo_image(file);
}

export function scale_zibo_image(file: File): Promise<string> {
  const lossless = file.type === "image/png" || file.type === "image/webp";
  return with_decoded(file, (picture) =>
    lossless
      ? scale_to_data_url(picture, ZIBO_IMAGE_SIDE, "image/png")
      : scale_to_data_url(picture, ZIBO_IMAGE_SIDE, "image/jpeg", ZIBO_JPEG_QUALITY),
  );
}
