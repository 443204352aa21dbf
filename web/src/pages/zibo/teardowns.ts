// Collects what a component started, including teardowns that only arrive once an asynchronous
// start has finished, possibly after the component has already gone.

export class Teardowns {
  private readonly actions: (() => void)[] = [];
  private finished = false;

  add(action: () => void): void {
    if (this.finished) run_guarded(action);
    else this.actions.push(action);
  }

  /** Keeps the teardown a start resolves to; a failed start has nothing to undo (its caller logs it). */
  adopt(started: Promise<() => void>): void {
    started.then(
      (action) => this.add(action),
      () => {},
    );
  }

  run(): void {
    this.finished = true;
    for (const action of this.actions.splice(0).reverse()) run_guarded(action);
  }
}

function run_guarded(action: () => void): void {
  try {
    action();
  } catch (error) {
    // One broken teardown must not keep the others from running.
    console.warn("[zibo] teardown failed:", error);
  }
}
