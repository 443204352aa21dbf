// A press on the badge: a release within 550 ms acts on the shown timer, holding for 550 ms
// cancels the timer that was pressed, and leaving or a right click drops the press.

export const LONG_PRESS_MS = 550;

interface Press {
  fired: boolean;
  timer: ReturnType<typeof setTimeout>;
}

export class BadgePress {
  private press: Press | null = null;

  /** `on_long_press` gets the id of the timer shown when the press began. */
  constructor(private readonly on_long_press: (id: string) => void) {}

  down(button: number, shown_id: string | null): void {
    if (button !== 0 || shown_id === null) return;
    this.cancel();
    const press: Press = {
      fired: false,
      timer: setTimeout(() => {
        press.fired = true;
        this.on_long_press(shown_id);
      }, LONG_PRESS_MS),
    };
    this.press = press;
  }

  /** True when the release is a click on the badge. */
  up(): boolean {
    const press = this.press;
    this.cancel();
    return press !== null && !press.fired;
  }

  cancel(): void {
    if (this.press) clearTimeout(this.press.timer);
    this.press = null;
  }
}
