// Records kept inside the preferences. Stored data is handed on as it was read: these types say
// what the program writes, and every reader still copes with other shapes.

export interface Category {
  id: string;
  name: string;
  builtIn?: boolean;
}

export type ReminderKind = "fixed" | "spread";

export interface Reminder {
  id: string;
  categoryId: string;
  kind: ReminderKind;
  label: string;
  /** Empty: the mascot sweats instead. */
  emoji: string;
  glyphImage: string | null;
  glyphSize: number | null;
  /** The reminder's own sound as a data URL; null plays the default sound. */
  sound: string | null;
  durationMs: number;
  enabled: boolean;
  /** Epoch milliseconds of the last slot handled. */
  lastFired: number | null;
  builtIn?: boolean;
  // kind "fixed"
  time?: string;
  days?: number[];
  // kind "spread"
  perDay?: number;
  from?: string;
  to?: string;
}

export type ThemeMode = "system" | "light" | "dark";

export interface Preferences {
  hotkeyTimer: string;
  ziboSize: number;
  ziboVisible: boolean;
  /** A data URL of the user's own mascot picture. */
  ziboImage: string | null;
  ziboColor: string;
  /** Saved top-left of the mascot window, logical points. */
  ziboX: number | null;
  ziboY: number | null;
  theme: ThemeMode;
  soundEnabled: boolean;
  reminderSoundEnabled: boolean;
  categories: Category[];
  reminders: Reminder[];
}
