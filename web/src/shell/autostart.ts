// Launch at login.
import { invoke_command } from "./bridge";

export function autostart_is_enabled(): Promise<boolean> {
  return invoke_command<boolean>("plugin:autostart|is_enabled", {});
}

export async function autostart_enable(): Promise<void> {
  await invoke_command("plugin:autostart|enable", {});
}

export async function autostart_disable(): Promise<void> {
  await invoke_command("plugin:autostart|disable", {});
}
