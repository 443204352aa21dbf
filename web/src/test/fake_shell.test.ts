import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { invoke_command, notification_permitted, post_notification, request_notification_permission } from "../shell";
import { expect_console, finish_console_check, start_console_check } from "./console";
import { desktop } from "./fake_shell";

const config = JSON.parse(readFileSync(join(__dirname, "..", "..", "..", "config", "ruvelozibo.json"), "utf8")) as {
  permissions: { allow: string[] }[];
};

describe("the grant", () => {
  it("is the configuration's: every listed operation passes the grant, others are refused", async () => {
    const allowed = config.permissions.flatMap((p) => p.allow);
    expect(allowed.length).toBeGreaterThan(100);
    for (const op of allowed) {
      const reply = invoke_command(`plugin:${op}`, { path: "x.json", key: "k", event: "a:b", paths: [] });
      await expect(reply.catch((e: Error) => e.message)).resolves.not.toBe(`plugin:${op} not allowed`);
    }
    await expect(invoke_command("plugin:updater|check")).rejects.toThrow("plugin:updater|check not allowed");
    await expect(invoke_command("plugin:tray|set_icon")).rejects.toThrow("plugin:tray|set_icon is not available");
  });
});

describe("the core's commands", () => {
  it.each([
    ["show_badge", {}, null],
    ["set_badge_size", { width: 80, height: 24 }, null],
    ["start_emote", { ms: 5000, glyph: "🎉", size: null }, null],
    ["emote_ready", {}, null],
    ["roam_hidden", { ignored: 1 }, null],
    ["zibo_visible", { any: true }, false],
    ["apply_hotkeys", { timer: "Alt+N" }, [{ action: "timer", accelerator: "Alt+N", ok: true, error: null }]],
    ["apply_hotkeys", { timer: "  " }, [{ action: "timer", accelerator: "  ", ok: false, error: "no shortcut set" }]],
  ])("%s %j answers as after a fresh start", async (cmd, args, reply) => {
    await expect(invoke_command(cmd, args)).resolves.toEqual(reply);
  });

  it.each([
    ["place_zibo", { x: "10" }, "invalid args `x` for command `place_zibo`: invalid type"],
    ["place_zibo", { x: 1 }, "invalid args `visible` for command `place_zibo`: command place_zibo missing required key visible"],
    ["set_zibo_size", { size: 126.5 }, "invalid args `size` for command `set_zibo_size`"],
    ["set_zibo_size", { size: -1 }, "invalid args `size` for command `set_zibo_size`"],
    ["set_badge_size", { width: 80 }, "invalid args `height` for command `set_badge_size`"],
    ["arm_wake", { kind: "" }, "a wake-up needs a kind"],
    ["Open_app", {}, "Command Open_app not found"],
  ])("%s %j rejects like the core", async (cmd, args, text) => {
    await expect(invoke_command(cmd, args)).rejects.toThrow(text);
  });

  it("keeps the state pages look at: visibility, wake-ups, the colour, the main window", async () => {
    await invoke_command("place_zibo", { size: 126, visible: true });
    expect(await invoke_command("zibo_visible")).toBe(true);
    await invoke_command("arm_wake", { kind: "timers", atMs: 1000.5 });
    await invoke_command("arm_wake", { kind: "reminders", atMs: 5 });
    await invoke_command("arm_wake", { kind: "reminders" });
    expect([...desktop.wakes]).toEqual([
      ["timers", 1000.5],
      ["reminders", null],
    ]);
    await invoke_command("set_zibo_color", { color: "mint" });
    expect(desktop.zibo_color).toBe("mint");
    await invoke_command("open_app", { section: "timer" });
    expect(desktop.window("app")).toMatchObject({ visible: true, focused: true });
    expect(desktop.events.map((e) => [e.name, e.payload, e.target])).toEqual([
      ["app:opened", null, null],
      ["app:section", "timer", "app"],
    ]);
  });

  it("a test's own answer replaces the core's until the test ends, and may build on it", async () => {
    desktop.on_command("zibo_visible", () => true);
    desktop.on_command("apply_hotkeys", (args, page) => [
      { ...(desktop.core_answer("apply_hotkeys", args, page) as object[])[0], ok: false, error: "taken" },
    ]);
    expect(await invoke_command("zibo_visible")).toBe(true);
    expect(await invoke_command("apply_hotkeys", { timer: "Alt+N" })).toEqual([
      { action: "timer", accelerator: "Alt+N", ok: false, error: "taken" },
    ]);
    expect(desktop.program_calls().map((c) => c.cmd)).toEqual(["zibo_visible", "apply_hotkeys"]);
  });
});

describe("notifications", () => {
  it("are not permitted until asked; asking grants while a service answers", async () => {
    expect(await notification_permitted()).toBe(false);
    expect(await request_notification_permission()).toBe("granted");
    expect(await notification_permitted()).toBe(true);
  });

  it("without a service the request is denied and posting fails", async () => {
    desktop.notification_service = false;
    expect(await request_notification_permission()).toBe("denied");
    await expect(post_notification({ title: "Timer finished", body: "" })).rejects.toThrow("ServiceUnknown");
    expect(desktop.notifications).toEqual([]);
  });
});

describe("the console check", () => {
  function outcome(): string {
    try {
      finish_console_check();
      return "passed";
    } catch (error) {
      return (error as Error).message;
    } finally {
      start_console_check();
    }
  }

  it("fails a test on an undeclared warning or error", () => {
    console.warn("[timers] sweep failed:", new Error("disk full"));
    console.error("boom");
    const text = outcome();
    expect(text).toMatch(/^unexpected console\.warn: \[timers\] sweep failed: Error: disk full/);
    expect(text).toContain("\nunexpected console.error: boom");
  });

  it("lets declared lines through and fails when a declared line never came", () => {
    const lines = expect_console("warn", /\[timers\] sweep failed:.*disk full/);
    console.warn("[timers] sweep failed:", new Error("disk full"));
    expect(lines.map((line) => line.args[0])).toEqual(["[timers] sweep failed:"]);
    expect(outcome()).toBe("passed");

    expect_console("error", /never/);
    expect(outcome()).toBe("expected a console.error matching /never/, none came");
  });
});
