// The main window's three sections and the sidebar's table of them.
import type { ComponentType } from "react";
import { BellIcon, SunIcon, StopwatchIcon, type IconProps } from "./icons";

export type SectionKey = "reminders" | "timer" | "settings";

export interface MainSection {
  key: SectionKey;
  label: string;
  icon: ComponentType<IconProps>;
}

export const main_sections: readonly MainSection[] = Object.freeze([
  { key: "reminders", label: "Reminders", icon: BellIcon },
  { key: "timer", label: "Timer", icon: StopwatchIcon },
  { key: "settings", label: "Settings", icon: SunIcon },
]);

/** True for exactly the three keys, compared exactly; anything else, non-strings included, is not one. */
export function is_section(value: unknown): value is SectionKey {
  return value === "reminders" || value === "timer" || value === "settings";
}
