// Texts and tables of the Settings section.
import type { ThemeMode } from "../../prefs";
import type { Choice } from "./controls";

export const theme_choices: readonly Choice<ThemeMode>[] = Object.freeze([
  { value: "system", label: "System" },
  { value: "light", label: "Light" },
  { value: "dark", label: "Dark" },
]);

export function appearance_hint(mode: ThemeMode): string {
  return mode === "system"
    ? "Following the system, and changes with it."
    : `Always ${mode}, whatever the system is set to.`;
}

export function image_hint(has_picture: boolean): string {
  return has_picture
    ? "Your own picture, standing in for the zibo. Same size, position, dragging and reactions."
    : "Upload a picture to replace the zibo sprite everywhere it appears.";
}

export function size_hint(size: number): string {
  return `1× to 10×, in multiples of 18 only -- the same steps whether this is the zibo or your own image. Currently ${size}px.`;
}

export function has_zibo_picture(image: unknown): boolean {
  return typeof image === "string" && image !== "";
}
