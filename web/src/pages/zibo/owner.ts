// This page is the one owner of the timers engine and the reminders scheduler: only here do timers
// and reminders fire, and the badge, the alarm and the reminder animations are driven from here.

export type ZiboMode = "emote" | "sweat" | null;

/** What the owner role may change in the mascot's view. */
export interface OwnerView {
  set_alarm(on: boolean): void;
  set_mode(mode: ZiboMode): void;
}

/** Starts the role alongside the rest of the page's start (without waiting); gives its teardown. */
export type OwnerRole = (view: OwnerView) => () => void;

// The timers engine and the reminders scheduler start here as owners once they exist; until then
// the mascot only draws, reacts to the pointer and keeps its place.
export const start_owner_role: OwnerRole = () => () => {};
