// Hands the preferences to the core: the colour, the place (at start only) or the size, and the
// quick-timer hot-key. The core keeps none of them across runs; this page sends them every time.
import { default_preferences, load_prefs, save_prefs, zibo_image_url, type Preferences } from "../../prefs";
import { invoke_command } from "../../shell";
import { hotkey_warning } from "./hotkey_warning";

export interface ZiboPicture {
  /** The user's own picture, or null for the colour sprite. */
  custom: string | null;
  /** What the mascot shows. */
  sprite: string;
}

/** What apply_prefs changes in the view. */
export interface PrefsView {
  show_picture(picture: ZiboPicture): void;
  show_warning(warning: string | null): void;
}

export function picture_of(prefs: Preferences): ZiboPicture {
  const image: unknown = prefs.ziboImage;
  return { custom: typeof image === "string" && image !== "" ? image : null, sprite: zibo_image_url(prefs) };
}

// Stored values are not checked when they are read. A value the core's argument readers would
// refuse becomes what a missing one means, so one odd entry cannot keep the mascot off the screen.

/** A saved coordinate in logical points, or null: the core then picks its default place. */
function saved_point(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

function saved_size(value: unknown): number {
  return Number.isInteger(value) && (value as number) >= 0 && (value as number) <= 0xffff_ffff
    ? (value as number)
    : default_preferences.ziboSize;
}

/** A missing or odd accelerator is "no shortcut set", which the warning dot then shows. */
function saved_accelerator(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/**
 * `first` is true at the page's start and false after "prefs:changed". A failure of a step that
 * is waited for ends the run there and is thrown to the caller; the warning then stays as it was.
 */
export async function apply_prefs(first: boolean, view: PrefsView): Promise<void> {
  let prefs = await load_prefs();
  // The mascot always starts on the desktop, whatever the last run left.
  if (first && prefs.ziboVisible !== true) prefs = await save_prefs({ ziboVisible: true });

  view.show_picture(picture_of(prefs));

  invoke_command("set_zibo_color", { color: prefs.ziboColor }).catch((error: unknown) =>
    console.warn("[zibo] could not set the tray colour:", error),
  );

  const size = saved_size(prefs.ziboSize);
  if (first) {
    await invoke_command("place_zibo", {
      x: saved_point(prefs.ziboX),
      y: saved_point(prefs.ziboY),
      size,
      visible: prefs.ziboVisible,
    });
  } else {
    // The place is the user's (or the core's) from here on; only the size follows the settings.
    await invoke_command("set_zibo_size", { size });
  }

  const reply = await invoke_command<unknown>("apply_hotkeys", { timer: saved_accelerator(prefs.hotkeyTimer) });
  view.show_warning(hotkey_warning(reply));
}
