// Remembers where the mascot stands: every move of the window (a drag or the core's own placement)
// restarts a short wait, and when the window has come to rest its top-left is saved in logical points.
import { save_prefs } from "../../prefs";
import { on_window_moved, window_scale_factor, type PhysicalPosition } from "../../shell";

export const POSITION_SAVE_DELAY_MS = 350;

async function save_place(position: PhysicalPosition): Promise<void> {
  const scale = await window_scale_factor();
  if (!(typeof scale === "number" && Number.isFinite(scale) && scale > 0)) {
    throw new Error(`the window reported the scale factor ${String(scale)}`);
  }
  await save_prefs({ ziboX: position.x / scale, ziboY: position.y / scale });
}

function is_position(value: unknown): value is PhysicalPosition {
  if (typeof value !== "object" || value === null) return false;
  const { x, y } = value as Record<string, unknown>;
  return typeof x === "number" && Number.isFinite(x) && typeof y === "number" && Number.isFinite(y);
}

/** Starts following the window's moves; resolves to the teardown. */
export async function save_position(): Promise<() => void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const unlisten = await on_window_moved((position) => {
    if (!is_position(position)) return;
    clearTimeout(timer);
    timer = setTimeout(() => {
      timer = undefined;
      save_place(position).catch((error: unknown) => console.warn("[zibo] could not save position:", error));
    }, POSITION_SAVE_DELAY_MS);
  });
  return () => {
    clearTimeout(timer);
    unlisten();
  };
}
