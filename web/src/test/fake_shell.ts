// A stand-in for the native side of the bridge, shared by every page test.
//
// Each "page" gets its own message handler (so requests know their window label) and its own
// module graph: `open_page` resets the module registry and imports the page's modules afresh, so
// two pages in one test keep separate module state (store handles, switches, listeners) while they
// share the fake's store files and see each other's events, the sender's own included.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { vi } from "vitest";
import { COMMAND_NAMES, core_command, read_command_args, type CommandName } from "./fake_core";
import { FakeAudio } from "./fake_audio";
import { FakeColorScheme } from "./fake_media";

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

interface NativeHandler {
  postMessage(message: unknown): Promise<unknown>;
}

export interface FakeCall {
  page: string;
  cmd: string;
  args: Record<string, Json>;
}

export interface FakeEvent {
  name: string;
  payload: Json;
  /** Window label, or null for every page. */
  target: string | null;
}

export type CommandHandler = (args: Record<string, Json>, page: FakePage) => unknown;

export class FakePage {
  /** The page's `__rz_event`, captured once its bridge module has loaded. */
  deliver: ((name: string, payload: unknown) => void) | null = null;
  readonly handler: NativeHandler;

  constructor(
    readonly label: string,
    desktop: FakeDesktop,
  ) {
    this.handler = { postMessage: (message) => desktop.receive(this, message) };
  }
}

export interface OpenedPage<M> {
  page: FakePage;
  modules: M;
}

// The shell operations granted to the pages, as the program's configuration lists them; anything
// else under "plugin:" is refused.
interface Grant {
  windows: string;
  allow: Set<string>;
}

function read_grants(): Grant[] {
  const config = JSON.parse(readFileSync(join(__dirname, "..", "..", "..", "config", "ruvelozibo.json"), "utf8")) as {
    permissions: { windows: string; allow: string[] }[];
  };
  return config.permissions.map(({ windows, allow }) => ({ windows, allow: new Set(allow) }));
}

const GRANTS = read_grants();

function label_matches(pattern: string, label: string): boolean {
  const escaped = pattern.split("*").map((part) => part.replace(/[.+?^${}()|[\]\\]/g, "\\$&"));
  return new RegExp(`^${escaped.join(".*")}$`).test(label);
}

function granted(label: string, plugin_op: string): boolean {
  return GRANTS.some((grant) => label_matches(grant.windows, label) && grant.allow.has(plugin_op));
}

const EVENT_NAME = /^[A-Za-z0-9\-/:_]+$/;

function is_plain_json(value: unknown): boolean {
  if (value === null || typeof value === "string" || typeof value === "boolean") return true;
  if (typeof value === "number") return Number.isFinite(value);
  if (Array.isArray(value)) return value.every(is_plain_json);
  if (typeof value === "object") {
    const proto: unknown = Object.getPrototypeOf(value);
    if (proto !== Object.prototype && proto !== null) return false;
    return Object.values(value).every(is_plain_json);
  }
  return false;
}

function copy<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}

export interface WindowState {
  visible: boolean;
  focused: boolean;
  position: { x: number; y: number } | null;
  size: { width: number; height: number } | null;
  drags: number;
}

export class FakeDesktop {
  /** Store files as they are on disk (exact text). */
  readonly files = new Map<string, string>();
  /** Store content in memory, one per file, shared by every page. */
  readonly stores = new Map<string, Map<string, Json>>();
  readonly calls: FakeCall[] = [];
  readonly events: FakeEvent[] = [];
  readonly notifications: { title: string; body: string }[] = [];
  readonly windows = new Map<string, WindowState>();
  readonly scale_factors = new Map<string, number>();
  config_dir = "/home/zibo/.local/share/com.tarnwick.ruvelozibo";
  home_dir = "/home/zibo";
  /** Not granted until a page asks; a request grants while a notification service answers. */
  notification_permission: "granted" | "denied" | "default" = "default";
  /** Whether a notification service is running on the session bus. */
  notification_service = true;
  autostart = false;
  /** The armed wake-up per kind: its due time, or null once cancelled. */
  readonly wakes = new Map<string, number | null>();
  /** The colour the core keeps for the status item's picture. */
  zibo_color = "yellow";
  /** Web Audio and fetch stand-ins, installed fresh for every test. */
  audio = new FakeAudio();
  /** The system's colour scheme, light unless a test switches it. */
  color_scheme = new FakeColorScheme();

  private readonly commands = new Map<string, CommandHandler>();
  private readonly failures = new Map<string, string>();
  private readonly holds = new Map<string, Promise<void>>();
  private pages: FakePage[] = [];
  private main_page: FakePage;

  constructor(main_label = "zibo") {
    this.main_page = new FakePage(main_label, this);
    this.pages.push(this.main_page);
  }

  /** Makes the page that the test file imports statically; call before any page module loads. */
  install(): void {
    window.webkit = { messageHandlers: { rz: this.main_page.handler } };
  }

  /** Forgets everything a test did; the statically imported page stays. */
  reset(): void {
    this.files.clear();
    this.stores.clear();
    this.calls.length = 0;
    this.events.length = 0;
    this.notifications.length = 0;
    this.windows.clear();
    this.scale_factors.clear();
    this.commands.clear();
    this.failures.clear();
    this.holds.clear();
    this.notification_permission = "default";
    this.notification_service = true;
    this.autostart = false;
    this.wakes.clear();
    this.zibo_color = "yellow";
    this.audio = new FakeAudio().install();
    this.color_scheme = new FakeColorScheme().install();
    this.pages = [this.main_page];
    this.install();
  }

  /**
   * Loads a fresh copy of a page's modules, bound to a page of window `label`. Import every module
   * the page needs inside `loader`: imports made later belong to whatever page was opened last.
   */
  async open_page<M>(label: string, loader: () => Promise<M>): Promise<OpenedPage<M>> {
    this.main_page.deliver ??= window.__rz_event ?? null;
    const previous_handler = window.webkit;
    const previous_deliver = window.__rz_event;
    const page = new FakePage(label, this);
    vi.resetModules();
    window.webkit = { messageHandlers: { rz: page.handler } };
    window.__rz_event = undefined;
    try {
      const modules = await loader();
      page.deliver = window.__rz_event ?? null;
      this.pages.push(page);
      return { page, modules };
    } finally {
      window.webkit = previous_handler;
      window.__rz_event = previous_deliver;
    }
  }

  /**
   * Answers the program command `name` (not "plugin:...") with `handler` instead of the core's
   * default answer, until the test ends. The handler gets the arguments as the page sent them.
   */
  on_command(name: string, handler: CommandHandler): void {
    this.commands.set(name, handler);
  }

  /** The core's own answer to one of its commands, for a handler that adds to it. */
  core_answer(name: string, args: Record<string, Json>, page: FakePage = this.main_page): Json {
    if (!(COMMAND_NAMES as readonly string[]).includes(name)) throw new Error(`Command ${name} not found`);
    return core_command(this, name as CommandName, read_command_args(name, args), page);
  }

  /** The program commands sent so far (not the shell's operations), in order. */
  program_calls(): FakeCall[] {
    return this.calls.filter((call) => !call.cmd.startsWith("plugin:"));
  }

  /** Rejects every later call of `cmd` with `text`, until `succeed`. */
  fail(cmd: string, text: string): void {
    this.failures.set(cmd, text);
  }

  succeed(cmd: string): void {
    this.failures.delete(cmd);
  }

  /** Makes every later call of `cmd` wait (a slow disk, say) until the returned release runs. */
  hold(cmd: string): () => void {
    let release = () => {};
    this.holds.set(cmd, new Promise<void>((resolve) => (release = resolve)));
    return () => {
      this.holds.delete(cmd);
      release();
    };
  }

  calls_of(cmd: string): FakeCall[] {
    return this.calls.filter((call) => call.cmd === cmd);
  }

  /** Puts a store file on disk as another run (or another page's save) left it. */
  write_file(path: string, content: Record<string, unknown>): void {
    this.files.set(path, JSON.stringify(content, null, 2));
    this.stores.delete(path);
  }

  /** The parsed content of a store file on disk, or undefined when it was never written. */
  file_json(path: string): Record<string, Json> | undefined {
    const text = this.files.get(path);
    return text === undefined ? undefined : (JSON.parse(text) as Record<string, Json>);
  }

  /** An event from the native side to every page. */
  emit(name: string, payload: unknown = null): void {
    this.dispatch({ name, payload: copy(payload ?? null) as Json, target: null });
  }

  /** An event from the native side to the pages of one window. */
  emit_to(target: string, name: string, payload: unknown = null): void {
    this.dispatch({ name, payload: copy(payload ?? null) as Json, target });
  }

  /** The shell reports a move of a window to its pages, in physical pixels. */
  move_window(label: string, x: number, y: number): void {
    this.window(label).position = { x, y };
    this.emit_to(label, "window:moved", { x, y });
  }

  window(label: string): WindowState {
    let state = this.windows.get(label);
    if (!state) {
      state = { visible: false, focused: false, position: null, size: null, drags: 0 };
      this.windows.set(label, state);
    }
    return state;
  }

  /** Lets pending replies and events run. */
  async flush(): Promise<void> {
    for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
  }

  // Events reach the pages after the call that caused them has returned, as from a real event loop.
  private dispatch(event: FakeEvent): void {
    this.events.push(event);
    const targets = this.pages.filter((page) => event.target === null || page.label === event.target);
    queueMicrotask(() => {
      for (const page of targets) {
        const deliver = page === this.main_page ? (page.deliver ?? window.__rz_event) : page.deliver;
        deliver?.(event.name, copy(event.payload));
      }
    });
  }

  async receive(page: FakePage, message: unknown): Promise<unknown> {
    // A real web view never answers a message that is not plain JSON; fail loudly instead.
    if (!is_plain_json(message)) throw new Error("message is not plain JSON");
    const { cmd, args } = message as { cmd: unknown; args: unknown };
    if (typeof cmd !== "string" || typeof args !== "object" || args === null || Array.isArray(args)) {
      throw new Error("malformed message");
    }
    const call: FakeCall = { page: page.label, cmd, args: args as Record<string, Json> };
    this.calls.push(call);
    await Promise.resolve();
    const held = this.holds.get(cmd);
    if (held !== undefined) await held;
    const failure = this.failures.get(cmd);
    if (failure !== undefined) throw new Error(failure);
    if (cmd.startsWith("plugin:")) {
      if (!granted(page.label, cmd.slice("plugin:".length))) throw new Error(`${cmd} not allowed`);
      return this.plugin(page, cmd, call.args);
    }
    const handler = this.commands.get(cmd);
    if (handler) return copy(await handler(call.args, page)) ?? null;
    return this.core_answer(cmd, call.args, page);
  }

  private plugin(page: FakePage, cmd: string, args: Record<string, Json>): unknown {
    const [plugin, op] = cmd.slice("plugin:".length).split("|") as [string, string];
    switch (plugin) {
      case "event":
        if (op === "emit" || op === "emit_to") return this.event_op(op, args);
        break;
      case "store":
        return this.store_op(op, args);
      case "window":
        return this.window_op(page, op, args);
      case "path":
        if (op === "app_config_dir" || op === "app_data_dir") return this.config_dir;
        if (op === "home_dir") return this.home_dir;
        if (op === "join") return (args.paths as string[]).join("/").replace(/\/{2,}/g, "/");
        break;
      case "notification":
        return this.notification_op(cmd, op, args);
      case "autostart":
        if (op === "is_enabled") return this.autostart;
        if (op !== "enable" && op !== "disable") break;
        this.autostart = op === "enable";
        return null;
    }
    // Granted, but not one the shell carries out.
    throw new Error(`${cmd} is not available`);
  }

  private notification_op(cmd: string, op: string, args: Record<string, Json>): unknown {
    switch (op) {
      case "is_permission_granted":
        return this.notification_permission === "granted";
      case "permission_state":
        return this.notification_permission;
      case "request_permission":
        if (this.notification_permission === "default")
          this.notification_permission = this.notification_service ? "granted" : "denied";
        return this.notification_permission;
      case "notify":
        if (typeof args.title !== "string") throw new Error(`invalid args for ${cmd}: \`title\` must be a string`);
        if (!this.notification_service)
          throw new Error("GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name is not activatable");
        this.notifications.push({ title: args.title, body: typeof args.body === "string" ? args.body : "" });
        return null;
    }
    throw new Error(`${cmd} is not available`);
  }

  private event_op(op: string, args: Record<string, Json>): null {
    const name = args.event;
    if (typeof name !== "string" || !EVENT_NAME.test(name)) throw new Error("invalid event name");
    const payload = args.payload ?? null;
    this.dispatch({ name, payload, target: op === "emit_to" ? String(args.target) : null });
    return null;
  }

  private store(path: string): Map<string, Json> {
    let content = this.stores.get(path);
    if (!content) {
      content = this.read_file(path);
      this.stores.set(path, content);
    }
    return content;
  }

  private read_file(path: string): Map<string, Json> {
    const text = this.files.get(path);
    if (text === undefined) return new Map();
    const parsed: unknown = JSON.parse(text);
    if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) throw new Error(`${path} is not a store file`);
    return new Map(Object.entries(parsed as Record<string, Json>));
  }

  private store_op(op: string, args: Record<string, Json>): unknown {
    const path = args.path;
    if (typeof path !== "string" || path === "") throw new Error("missing path");
    const key = String(args.key);
    const content = this.store(path);
    switch (op) {
      case "load":
        return null;
      case "get":
        return content.has(key) ? copy(content.get(key)) : null;
      case "set":
        content.set(key, copy(args.value ?? null));
        return null;
      case "has":
        return content.has(key);
      case "delete":
        return content.delete(key);
      case "clear":
      case "reset":
        content.clear();
        return null;
      case "keys":
        return [...content.keys()];
      case "values":
        return copy([...content.values()]);
      case "entries":
        return copy([...content.entries()]);
      case "length":
        return content.size;
      case "reload":
        this.stores.set(path, this.read_file(path));
        return null;
      case "save":
        this.files.set(path, JSON.stringify(Object.fromEntries(content), null, 2));
        return null;
    }
    throw new Error(`plugin:store|${op} is not available`);
  }

  private window_op(page: FakePage, op: string, args: Record<string, Json>): unknown {
    const label = typeof args.label === "string" ? args.label : page.label;
    const state = this.window(label);
    switch (op) {
      case "scale_factor":
        return this.scale_factors.get(label) ?? 1;
      case "start_dragging":
        state.drags += 1;
        return null;
      case "show":
        state.visible = true;
        return null;
      case "hide":
        state.visible = false;
        return null;
      case "set_focus":
        state.focused = true;
        return null;
      case "set_position":
        state.position = { x: Number(args.x), y: Number(args.y) };
        return null;
      case "set_size":
        state.size = { width: Number(args.width), height: Number(args.height) };
        return null;
      case "is_visible":
        return state.visible;
      case "outer_position":
      case "inner_position":
        return state.position ?? { x: 0, y: 0 };
      case "outer_size":
      case "inner_size":
        return state.size ?? { width: 0, height: 0 };
    }
    throw new Error(`plugin:window|${op} is not available`);
  }
}

/** The one fake desktop of the test run, installed by the test setup. */
export const desktop = new FakeDesktop();
