// The page's end of the bridge to the native program: requests go out through the script message
// handler "rz" (one reply each), events come in through the global `__rz_event`.

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export type EventHandler<T = unknown> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => void;

interface NativeHandler {
  postMessage(message: { cmd: string; args: unknown }): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { rz?: NativeHandler } };
    __rz_event?: (name: string, payload: unknown) => void;
  }
}

const EVENT_NAME = /^[A-Za-z0-9\-/:_]+$/;

export function is_event_name(name: unknown): name is string {
  return typeof name === "string" && EVENT_NAME.test(name);
}

// The handler is injected before any page script runs; bind to it once so that this page keeps
// talking through its own handler.
let native: NativeHandler | undefined = window.webkit?.messageHandlers?.rz;

function native_handler(): NativeHandler {
  native ??= window.webkit?.messageHandlers?.rz;
  if (!native) throw new Error("the native bridge is not available");
  return native;
}

// Only plain JSON reaches the other side: a function or DOM node would make the reply never arrive,
// and `undefined` members are dropped here instead of there.
function plain_json(value: unknown): unknown {
  if (value === undefined) return null;
  const text = JSON.stringify(value);
  return text === undefined ? null : JSON.parse(text);
}

function as_error(reason: unknown): Error {
  return reason instanceof Error ? reason : new Error(String(reason));
}

export async function invoke_command<T = unknown>(cmd: string, args: object = {}): Promise<T> {
  const message = { cmd, args: plain_json(args) ?? {} };
  try {
    return (await native_handler().postMessage(message)) as T;
  } catch (reason) {
    throw as_error(reason);
  }
}

const listeners = new Map<string, Set<EventHandler>>();

function report(error: unknown): void {
  // A failing listener must not keep the others from their event; surface it as the page would
  // any uncaught error.
  if (typeof reportError === "function") reportError(error);
  else setTimeout(() => { throw error; });
}

function deliver(name: string, payload: unknown): void {
  const handlers = listeners.get(name);
  if (!handlers) return;
  for (const handler of [...handlers]) {
    if (!handlers.has(handler)) continue;
    try {
      handler({ event: name, payload });
    } catch (error) {
      report(error);
    }
  }
}

window.__rz_event = deliver;

export async function listen_event<T = unknown>(name: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  if (!is_event_name(name)) throw new Error("invalid event name");
  // Wrap so that the same function listening twice gets two independent subscriptions.
  const entry: EventHandler = (event) => handler(event as ShellEvent<T>);
  let handlers = listeners.get(name);
  if (!handlers) {
    handlers = new Set();
    listeners.set(name, handlers);
  }
  handlers.add(entry);
  return () => {
    const current = listeners.get(name);
    if (!current) return;
    current.delete(entry);
    if (current.size === 0) listeners.delete(name);
  };
}

export async function emit_event(name: string, payload: unknown = null): Promise<void> {
  if (!is_event_name(name)) throw new Error("invalid event name");
  await invoke_command("plugin:event|emit", { event: name, payload: plain_json(payload) });
}

export async function emit_event_to(target: string, name: string, payload: unknown = null): Promise<void> {
  if (!is_event_name(name)) throw new Error("invalid event name");
  await invoke_command("plugin:event|emit_to", { target, event: name, payload: plain_json(payload) });
}
