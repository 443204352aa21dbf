// The program's commands as the core answers them after a fresh start: the same argument
// readers and error texts, and bodies that keep just enough state for page tests to check.
import type { FakeDesktop, FakePage, Json } from "./fake_shell";

type Args = Record<string, Json>;
type Kind = "string" | "string?" | "number" | "number?" | "count" | "count?" | "bool";

// Argument records, in reading order.
const RECORDS: Record<string, [key: string, kind: Kind][]> = {
  open_app: [["section", "string?"]],
  arm_wake: [
    ["kind", "string"],
    ["atMs", "number?"],
  ],
  place_zibo: [
    ["x", "number?"],
    ["y", "number?"],
    ["size", "count?"],
    ["visible", "bool"],
  ],
  start_emote: [
    ["ms", "number"],
    ["glyph", "string?"],
    ["image", "string?"],
    ["size", "number?"],
  ],
  apply_hotkeys: [["timer", "string"]],
  set_zibo_size: [["size", "count"]],
  set_badge_size: [
    ["width", "number"],
    ["height", "number"],
  ],
  set_zibo_color: [["color", "string"]],
  set_zibo_visible: [["visible", "bool"]],
};

export const COMMAND_NAMES = [
  "open_app",
  "app_ready",
  "apply_hotkeys",
  "arm_wake",
  "place_zibo",
  "set_zibo_size",
  "set_zibo_visible",
  "zibo_visible",
  "show_badge",
  "set_badge_size",
  "hide_badge",
  "start_emote",
  "emote_ready",
  "stop_emote",
  "start_roam",
  "stop_roam",
  "roam_ready",
  "roam_hidden",
  "set_zibo_color",
] as const;

export type CommandName = (typeof COMMAND_NAMES)[number];

function type_name(value: Json): string {
  if (Array.isArray(value)) return "a list";
  if (typeof value === "number") return Number.isInteger(value) ? `integer ${value}` : `floating point ${value}`;
  if (typeof value === "string") return `string ${JSON.stringify(value)}`;
  return typeof value === "object" ? "an object" : String(value);
}

function accepts(kind: Kind, value: Json): boolean {
  switch (kind.replace("?", "")) {
    case "string":
      return typeof value === "string";
    case "number":
      return typeof value === "number";
    case "count":
      return Number.isInteger(value) && (value as number) >= 0 && (value as number) <= 0xffff_ffff;
    default:
      return typeof value === "boolean";
  }
}

/** Reads a command's record as the dispatcher does: the first unreadable argument ends the command. */
export function read_command_args(cmd: string, args: Args): Args {
  const record: Args = {};
  for (const [key, kind] of RECORDS[cmd] ?? []) {
    const optional = kind.endsWith("?");
    const value = Object.hasOwn(args, key) ? args[key] : undefined;
    let detail: string | null = null;
    if (value === undefined || value === null) {
      if (!optional) detail = `command ${cmd} missing required key ${key}`;
    } else if (!accepts(kind, value)) {
      const expected = { string: "a string", number: "a number", count: "u32", bool: "a boolean" }[kind.replace("?", "")];
      detail = `invalid type: ${type_name(value)}, expected ${expected}`;
    }
    if (detail !== null) throw new Error(`invalid args \`${key}\` for command \`${cmd}\`: ${detail}`);
    record[key] = value ?? null;
  }
  return record;
}

/** The core's answer to one of the commands, `args` already read. */
export function core_command(desktop: FakeDesktop, cmd: CommandName, args: Args, page: FakePage): Json {
  void page;
  switch (cmd) {
    case "open_app": {
      const app = desktop.window("app");
      app.visible = true;
      app.focused = true;
      desktop.emit("app:opened", null);
      if (args.section !== null) desktop.emit_to("app", "app:section", args.section);
      return null;
    }
    case "app_ready":
      return null;
    case "apply_hotkeys": {
      const accelerator = args.timer as string;
      const ok = accelerator.trim() !== "";
      return [{ action: "timer", accelerator, ok, error: ok ? null : "no shortcut set" }];
    }
    case "arm_wake": {
      const kind = args.kind as string;
      if (kind === "") throw new Error("a wake-up needs a kind");
      const at = args.atMs;
      desktop.wakes.set(kind, typeof at === "number" && Number.isFinite(at) ? at : null);
      return null;
    }
    case "place_zibo": {
      const zibo = desktop.window("zibo");
      if (args.x !== null && args.y !== null) zibo.position = { x: args.x as number, y: args.y as number };
      if (args.size !== null) zibo.size = { width: args.size as number, height: args.size as number };
      zibo.visible = args.visible as boolean;
      return null;
    }
    case "set_zibo_size": {
      const side = args.size as number;
      desktop.window("zibo").size = { width: side, height: side };
      return null;
    }
    case "set_zibo_visible":
      desktop.window("zibo").visible = args.visible as boolean;
      return null;
    case "zibo_visible":
      return desktop.window("zibo").visible;
    case "set_zibo_color":
      desktop.zibo_color = args.color as string;
      return null;
    default:
      return null;
  }
}
