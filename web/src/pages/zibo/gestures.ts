// Press, drag and click on the mascot, kept apart from React so the thresholds can be tested alone.

/** A press that moves further than this (straight line, screen pixels) becomes a window drag. */
export const DRAG_THRESHOLD_PX = 4;
/** A second click at most this long after the first opens the main window. */
export const DOUBLE_CLICK_MS = 380;

export interface ScreenPoint {
  x: number;
  y: number;
}

/** What a release was: nothing (no press, or a drag), a single click, or the second click of a pair. */
export type Release = "none" | "click" | "double_click";

export class PointerGestures {
  private press_point: ScreenPoint | null = null;
  private dragging = false;
  /** Epoch milliseconds of the last single click; 0 when there is none to pair with. */
  private last_click_ms = 0;

  /** Only the primary button starts a press; any other button forgets the current one. */
  press(button: number, at: ScreenPoint): void {
    this.dragging = false;
    this.press_point = button === 0 ? { x: at.x, y: at.y } : null;
  }

  /** True exactly once per press: when this move takes it past the drag threshold. */
  move(at: ScreenPoint): boolean {
    const from = this.press_point;
    if (!from || this.dragging) return false;
    if (Math.hypot(at.x - from.x, at.y - from.y) <= DRAG_THRESHOLD_PX) return false;
    this.dragging = true;
    return true;
  }

  release(now_ms: number): Release {
    const pressed = this.press_point !== null;
    const dragged = this.dragging;
    this.press_point = null;
    this.dragging = false;
    if (!pressed || dragged) return "none";
    const elapsed = now_ms - this.last_click_ms;
    // A wall clock set back between two clicks must not make them a pair.
    if (this.last_click_ms !== 0 && elapsed >= 0 && elapsed <= DOUBLE_CLICK_MS) {
      this.last_click_ms = 0;
      return "double_click";
    }
    this.last_click_ms = now_ms;
    return "click";
  }
}
