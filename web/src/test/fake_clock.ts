// A wall clock and timer functions for engines that take them as options: a test moves time by
// hand, and the pending replies and events run after each callback.
import { desktop } from "./fake_shell";

interface Pending {
  at: number;
  run: () => void;
}

export class FakeClock {
  private readonly pending = new Map<number, Pending>();
  private next_id = 1;

  constructor(public time: number) {}

  readonly now = (): number => this.time;

  readonly set_timeout = (run: () => void, ms: number): unknown => {
    const id = this.next_id++;
    this.pending.set(id, { at: this.time + Math.max(0, ms), run });
    return id;
  };

  readonly clear_timeout = (handle: unknown): void => {
    this.pending.delete(handle as number);
  };

  /** The three options an engine takes. */
  get options() {
    return { now: this.now, set_timeout: this.set_timeout, clear_timeout: this.clear_timeout };
  }

  /** When the next pending callback is due, or null. */
  next_due(): number | null {
    let at: number | null = null;
    for (const entry of this.pending.values()) if (at === null || entry.at < at) at = entry.at;
    return at;
  }

  /** Moves the clock on by `ms`, running every callback that falls due on the way, in order. */
  async advance(ms: number): Promise<void> {
    await this.advance_to(this.time + ms);
  }

  /** As `advance`, letting pending replies and events run with `flush` after each callback. */
  async advance_to(end: number, flush: () => Promise<void> = () => desktop.flush()): Promise<void> {
    await flush();
    for (;;) {
      let first: [number, Pending] | null = null;
      for (const entry of this.pending) if (entry[1].at <= end && (!first || entry[1].at < first[1].at)) first = entry;
      if (!first) break;
      this.pending.delete(first[0]);
      this.time = Math.max(this.time, first[1].at);
      first[1].run();
      await flush();
    }
    this.time = Math.max(this.time, end);
    await flush();
  }

  /** The wall clock jumps (the user sets it, or the machine wakes); nothing pending runs. */
  set(time: number): void {
    this.time = time;
  }

  /**
   * The wall clock jumps while pending callbacks keep the delays they have left, as a page's timers
   * run on a monotonic clock: after the clock is set back or the machine sleeps, they come that much
   * later on the wall clock.
   */
  jump(time: number): void {
    const by = time - this.time;
    for (const entry of this.pending.values()) entry.at += by;
    this.time = time;
  }
}
