// A controllable "(prefers-color-scheme: dark)" for jsdom, which has no matchMedia.
import { vi } from "vitest";

export class FakeColorScheme {
  dark = false;
  private readonly lists: FakeMediaQueryList[] = [];

  install(): this {
    vi.stubGlobal("matchMedia", (query: string) => {
      const list = new FakeMediaQueryList(query, this);
      this.lists.push(list);
      return list;
    });
    return this;
  }

  /** The system switches its appearance; every live query list hears it. */
  set(dark: boolean): void {
    if (this.dark === dark) return;
    this.dark = dark;
    for (const list of this.lists) list.changed();
  }

  listener_count(): number {
    return this.lists.reduce((sum, list) => sum + list.listeners.size, 0);
  }
}

class FakeMediaQueryList {
  readonly listeners = new Set<(event: { matches: boolean }) => void>();

  constructor(
    readonly media: string,
    private readonly scheme: FakeColorScheme,
  ) {}

  get matches(): boolean {
    return this.media === "(prefers-color-scheme: dark)" && this.scheme.dark;
  }

  addEventListener(type: string, listener: (event: { matches: boolean }) => void): void {
    if (type === "change") this.listeners.add(listener);
  }

  removeEventListener(type: string, listener: (event: { matches: boolean }) => void): void {
    if (type === "change") this.listeners.delete(listener);
  }

  changed(): void {
    if (this.media !== "(prefers-color-scheme: dark)") return;
    for (const listener of [...this.listeners]) listener({ matches: this.matches });
  }
}
