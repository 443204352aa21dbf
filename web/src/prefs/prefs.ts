// The one way pages read and write the preferences. Every save re-reads the stored record, merges
// the patch and writes the whole record, so keys this program does not know survive.
import { store_get, store_open, store_save, store_set, type StoreHandle } from "../shell/store";
import type { Category, Preferences, Reminder } from "./records";

export const PREFS_FILE = "prefs.json";
export const PREFS_KEY = "prefs";

export interface ColorChoice {
  name: string;
  label: string;
  swatch: string;
}

function deep_freeze<T>(value: T): T {
  if (value && typeof value === "object") {
    for (const member of Object.values(value)) deep_freeze(member);
    Object.freeze(value);
  }
  return value;
}

export const default_categories: readonly Category[] = deep_freeze([
  { id: "water", name: "Water", builtIn: true },
]);

export const default_reminders: readonly Reminder[] = deep_freeze([
  {
    id: "water",
    categoryId: "water",
    kind: "spread",
    label: "Water",
    perDay: 6,
    from: "10:00",
    to: "17:00",
    emoji: "",
    glyphImage: null,
    glyphSize: null,
    sound: null,
    durationMs: 20_000,
    enabled: true,
    lastFired: null,
    builtIn: true,
  },
]);

export const default_preferences: Readonly<Preferences> = deep_freeze({
  hotkeyTimer: "Alt+N",
  ziboSize: 126,
  ziboVisible: true,
  ziboImage: null,
  ziboColor: "yellow",
  ziboX: null,
  ziboY: null,
  theme: "system",
  soundEnabled: true,
  reminderSoundEnabled: true,
  categories: default_categories as Category[],
  reminders: default_reminders as Reminder[],
});

export const zibo_colors: readonly ColorChoice[] = deep_freeze([
  { name: "yellow", label: "Classic", swatch: "#f9d64a" },
  { name: "orange", label: "Orange", swatch: "#f9a24a" },
  { name: "pink", label: "Pink", swatch: "#f94aa0" },
  { name: "blue", label: "Blue", swatch: "#4aabf9" },
  { name: "mint", label: "Mint", swatch: "#4af99e" },
]);

export const per_day_choices: readonly number[] = deep_freeze([2, 4, 6, 8, 10, 12]);

export const zibo_sizes: readonly number[] = deep_freeze(Array.from({ length: 10 }, (_, i) => 18 * (i + 1)));

/** The mascot picture: the user's own when there is one, else the sprite of the colour. */
export function zibo_image_url(prefs: Pick<Preferences, "ziboImage" | "ziboColor">): string {
  const image: unknown = prefs.ziboImage;
  if (typeof image === "string" && image !== "") return image;
  return `/zibo-${String(prefs.ziboColor)}.png`;
}

let prefs_handle: Promise<StoreHandle> | null = null;

/** This page's handle on prefs.json, opened on first use. A failed open stays failed. */
export function prefs_store(): Promise<StoreHandle> {
  prefs_handle ??= store_open(PREFS_FILE);
  return prefs_handle;
}

function fresh_defaults(): Preferences {
  return JSON.parse(JSON.stringify(default_preferences)) as Preferences;
}

function is_record(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The stored record over the defaults (shallow). Stored values are not checked. */
export async function load_prefs(): Promise<Preferences> {
  const handle = await prefs_store();
  const stored = await store_get(handle, PREFS_KEY);
  // Anything but an object (absent, null, or a broken value) reads as no record at all.
  if (!is_record(stored)) return fresh_defaults();
  // Spread defines own properties, so even a stored "__proto__" key stays plain data.
  return { ...fresh_defaults(), ...stored } as Preferences;
}

/** Re-reads, merges the patch over the record and writes the whole record; gives what was saved. */
export async function save_prefs(patch: Partial<Preferences>): Promise<Preferences> {
  const current = await load_prefs();
  const merged: Record<string, unknown> = { ...current };
  for (const [key, value] of Object.entries(patch)) {
    // A key given as undefined was not given: writing it would drop the key from the file.
    if (value !== undefined) merged[key] = value;
  }
  const handle = await prefs_store();
  await store_set(handle, PREFS_KEY, merged);
  await store_save(handle);
  return merged as unknown as Preferences;
}
