// Applies the appearance to this page and follows the preference, "theme:changed" and, in mode
// "system", the system's own appearance.
import { emit_event, listen_event } from "../shell/bridge";
import { load_prefs, save_prefs } from "../prefs/prefs";
import type { ThemeMode } from "../prefs/records";

export type { ThemeMode };
export type Appearance = "light" | "dark";

export const THEME_EVENT = "theme:changed";
export const DARK_QUERY = "(prefers-color-scheme: dark)";

export interface ThemeChange {
  mode: ThemeMode;
}

function dark_query(): MediaQueryList | null {
  return typeof window.matchMedia === "function" ? window.matchMedia(DARK_QUERY) : null;
}

export function system_appearance(): Appearance {
  return dark_query()?.matches ? "dark" : "light";
}

/**
 * "system" becomes the system's appearance; any other mode, even one this program never writes,
 * is used as it is (the base style sheet shows the dark values for anything but "light").
 */
export function resolve_appearance(mode: unknown): string {
  return mode === "system" ? system_appearance() : String(mode);
}

export function apply_appearance(appearance: string): void {
  const root = document.documentElement;
  root.setAttribute("data-theme", appearance);
  root.style.setProperty("color-scheme", appearance);
}

/** Applies the saved theme and follows its changes; resolves to the teardown. */
export async function init_theme(
  on_change?: (mode: ThemeMode, appearance: string) => void,
): Promise<() => void> {
  let current: unknown = "system";
  const apply = (mode: unknown) => {
    current = mode;
    const appearance = resolve_appearance(mode);
    apply_appearance(appearance);
    on_change?.(mode as ThemeMode, appearance);
  };

  try {
    apply((await load_prefs()).theme);
  } catch (error) {
    console.warn("[theme] could not read saved settings, using defaults:", error);
    apply("system");
  }

  const query = dark_query();
  const on_system_change = () => {
    if (current === "system") apply("system");
  };
  query?.addEventListener("change", on_system_change);

  const unlisten = await listen_event<ThemeChange>(THEME_EVENT, (event) => {
    const payload: unknown = event.payload;
    if (typeof payload === "object" && payload !== null && "mode" in payload) apply(payload.mode);
  });

  return () => {
    query?.removeEventListener("change", on_system_change);
    unlisten();
  };
}

/** Saves, applies and announces a theme to every page (this one included). */
export async function save_theme(mode: ThemeMode): Promise<void> {
  const saved = await save_prefs({ theme: mode });
  apply_appearance(resolve_appearance(saved.theme));
  await emit_event(THEME_EVENT, { mode: saved.theme } satisfies ThemeChange);
}
