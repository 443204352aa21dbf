// Effects here start watchers asynchronously; the effect's cleanup must also undo a start that
// only finishes after the section has gone.

export type Teardown = () => void;

export class Started {
  private readonly teardowns: Teardown[] = [];
  private ended = false;

  /** Keeps the teardown that `start` resolves to; a failed start has nothing to undo. */
  hold(start: Promise<Teardown>): Promise<Teardown> {
    start.then(
      (teardown) => {
        this.add(teardown);
      },
      () => {},
    );
    return start;
  }

  add(teardown: Teardown): void {
    if (this.ended) teardown();
    else this.teardowns.push(teardown);
  }

  get is_ended(): boolean {
    return this.ended;
  }

  end(): void {
    this.ended = true;
    for (const teardown of this.teardowns.splice(0).reverse()) teardown();
  }
}
