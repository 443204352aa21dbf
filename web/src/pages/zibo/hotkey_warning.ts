// The warning dot's text, made from the reply of apply_hotkeys.

/** One action's outcome as the core reports it. */
export interface HotkeyResult {
  action: string;
  accelerator: string;
  ok: boolean;
  error: string | null;
}

export const WARNING_LABEL = "A global hotkey failed to register. Open Settings.";

function is_record(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** One line per failed registration, or null when every hot-key is registered. */
export function hotkey_warning(reply: unknown): string | null {
  if (!Array.isArray(reply)) throw new Error(`apply_hotkeys replied ${JSON.stringify(reply)}, not a list`);
  const lines = reply.filter((entry) => is_record(entry) && entry.ok === false).map((entry: Record<string, unknown>) => {
    const accelerator = typeof entry.accelerator === "string" && entry.accelerator !== "" ? entry.accelerator : "(not set)";
    return `${accelerator} — ${String(entry.error ?? "")}`;
  });
  return lines.length > 0 ? lines.join("\n") : null;
}

export function warning_tooltip(warning: string): string {
  return `Hotkey did not register:\n${warning}\n\nClick to open Settings.`;
}
