// The page's own window (or another by label). Positions and sizes here are physical pixels unless
// a caller converts them with the scale factor.
import { invoke_command, listen_event, type UnlistenFn } from "./bridge";

export interface PhysicalPosition {
  x: number;
  y: number;
}

function label_args(label?: string): { label?: string } {
  return label === undefined ? {} : { label };
}

export function window_scale_factor(label?: string): Promise<number> {
  return invoke_command<number>("plugin:window|scale_factor", label_args(label));
}

/** Starts a native move-drag of the window; call it while the primary button is down. */
export async function start_window_drag(label?: string): Promise<void> {
  await invoke_command("plugin:window|start_dragging", label_args(label));
}

export async function window_show(label?: string): Promise<void> {
  await invoke_command("plugin:window|show", label_args(label));
}

export async function window_hide(label?: string): Promise<void> {
  await invoke_command("plugin:window|hide", label_args(label));
}

export async function window_set_focus(label?: string): Promise<void> {
  await invoke_command("plugin:window|set_focus", label_args(label));
}

export async function window_set_position(x: number, y: number, label?: string): Promise<void> {
  await invoke_command("plugin:window|set_position", { ...label_args(label), x, y });
}

export async function window_set_size(width: number, height: number, label?: string): Promise<void> {
  await invoke_command("plugin:window|set_size", { ...label_args(label), width, height });
}

/** Follows moves of this page's window; the handler gets the new outer position in physical pixels. */
export function on_window_moved(handler: (position: PhysicalPosition) => void): Promise<UnlistenFn> {
  return listen_event<PhysicalPosition>("window:moved", (event) => handler(event.payload));
}
