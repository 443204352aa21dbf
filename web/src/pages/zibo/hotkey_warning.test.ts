import { describe, expect, it } from "vitest";
import { hotkey_warning, warning_tooltip } from "./hotkey_warning";

const failed = (accelerator: unknown, error: string) => ({ action: "timer", accelerator, ok: false, error });

describe("hotkey_warning", () => {
  it.each([
    ["an empty accelerator", [failed("", "no shortcut set")], "(not set) — no shortcut set"],
    [
      "an accelerator the parser rejects",
      [failed("Alt+Nope", "'Alt+Nope' is not a valid shortcut: unknown key Nope")],
      "Alt+Nope — 'Alt+Nope' is not a valid shortcut: unknown key Nope",
    ],
    [
      "a shortcut the system refuses",
      [failed("Alt+N", "the system refused this shortcut: already taken")],
      "Alt+N — the system refused this shortcut: already taken",
    ],
    ["spaces only, shown as sent", [failed("   ", "no shortcut set")], "    — no shortcut set"],
    [
      "several failures, one line each, successes left out",
      [failed("", "no shortcut set"), { action: "x", accelerator: "Alt+X", ok: true, error: null }, failed("F13", "nope")],
      "(not set) — no shortcut set\nF13 — nope",
    ],
  ])("%s", (_case, reply, lines) => {
    expect(hotkey_warning(reply)).toBe(lines);
  });

  it.each([
    ["every hot-key registered", [{ action: "timer", accelerator: "Alt+N", ok: true, error: null }]],
    ["an empty list", []],
  ])("%s gives no warning", (_case, reply) => {
    expect(hotkey_warning(reply)).toBeNull();
  });

  it("refuses a reply that is not a list", () => {
    expect(() => hotkey_warning(null)).toThrow("apply_hotkeys replied null, not a list");
  });
});

it("warning_tooltip frames the lines", () => {
  expect(warning_tooltip("a\nb")).toBe("Hotkey did not register:\na\nb\n\nClick to open Settings.");
});
