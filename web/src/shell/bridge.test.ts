import { describe, expect, it, vi } from "vitest";
import { desktop } from "../test/fake_shell";
import {
  app_config_dir,
  autostart_disable,
  autostart_enable,
  autostart_is_enabled,
  emit_event,
  emit_event_to,
  invoke_command,
  join_path,
  listen_event,
  notification_permitted,
  on_window_moved,
  post_notification,
  request_notification_permission,
  start_window_drag,
  store_get,
  store_open,
  window_scale_factor,
  type ShellEvent,
} from ".";

type Bridge = typeof import("./bridge");

async function two_pages() {
  const zibo = await desktop.open_page("zibo", () => import("./bridge"));
  const app = await desktop.open_page("app", () => import("./bridge"));
  return { zibo: zibo.modules as Bridge, app: app.modules as Bridge };
}

describe("requests", () => {
  it.each([
    ["an unknown program command", () => invoke_command("nope"), "Command nope not found"],
    ["a shell operation outside the grant", () => invoke_command("plugin:updater|check"), "plugin:updater|check not allowed"],
    ["closing a window", () => invoke_command("plugin:window|close"), "plugin:window|close not allowed"],
    ["a failing store", async () => store_get(await store_open("prefs.json"), "prefs"), "disk full"],
  ])("%s rejects with the native error text", async (_case, call, text) => {
    desktop.fail("plugin:store|get", "disk full");
    await expect(call()).rejects.toThrow(new Error(text));
  });

  it("hands the reply of a program command back unchanged", async () => {
    desktop.on_command("apply_hotkeys", (args) => [{ accelerator: args.timer, ok: true }]);
    await expect(invoke_command("apply_hotkeys", { timer: "Alt+N" })).resolves.toEqual([
      { accelerator: "Alt+N", ok: true },
    ]);
  });

  it("strips undefined members before posting, at every depth", async () => {
    desktop.on_command("place_zibo", () => null);
    await invoke_command("place_zibo", { x: undefined, y: 4, nested: { size: undefined, list: [1, undefined] } });
    expect(desktop.calls_of("place_zibo")[0]?.args).toStrictEqual({ y: 4, nested: { list: [1, null] } });
  });

  it("rejects values that cannot become JSON instead of posting them", async () => {
    const looped: Record<string, unknown> = {};
    looped.self = looped;
    await expect(invoke_command("place_zibo", looped)).rejects.toThrow(TypeError);
    expect(desktop.calls).toHaveLength(0);
  });

  it("fails clearly when the page runs outside the program", async () => {
    const { modules } = await desktop.open_page("zibo", async () => {
      window.webkit = undefined;
      return import("./bridge");
    });
    window.webkit = undefined;
    await expect(modules.invoke_command("open_app")).rejects.toThrow("the native bridge is not available");
  });
});

describe("events", () => {
  it("reaches every page's listeners, the sender's own included", async () => {
    const { zibo, app } = await two_pages();
    const heard: string[] = [];
    await zibo.listen_event("prefs:changed", (e) => heard.push(`zibo ${JSON.stringify(e)}`));
    await app.listen_event("prefs:changed", (e) => heard.push(`app ${JSON.stringify(e)}`));
    await app.emit_event("prefs:changed");
    await desktop.flush();
    expect(heard.sort()).toEqual([
      'app {"event":"prefs:changed","payload":null}',
      'zibo {"event":"prefs:changed","payload":null}',
    ]);
  });

  it("emit_event_to reaches only the pages of the target window", async () => {
    const { zibo, app } = await two_pages();
    const heard: string[] = [];
    await zibo.listen_event("app:section", () => heard.push("zibo"));
    await app.listen_event("app:section", (e) => heard.push(`app ${String(e.payload)}`));
    await zibo.emit_event_to("app", "app:section", "settings");
    await desktop.flush();
    expect(heard).toEqual(["app settings"]);
    expect(desktop.calls_of("plugin:event|emit_to")[0]?.args).toEqual({
      target: "app",
      event: "app:section",
      payload: "settings",
    });
  });

  it("unlisten stops delivery to that listener only", async () => {
    const first = vi.fn();
    const second = vi.fn();
    const unlisten = await listen_event("timers:changed", first);
    await listen_event("timers:changed", second);
    desktop.emit("timers:changed", [1]);
    await desktop.flush();
    unlisten();
    unlisten();
    desktop.emit("timers:changed", [2]);
    await desktop.flush();
    expect(first.mock.calls).toEqual([[{ event: "timers:changed", payload: [1] }]]);
    expect(second).toHaveBeenCalledTimes(2);
  });

  it("a listener that throws does not keep the event from the others", async () => {
    const reported = vi.fn();
    vi.stubGlobal("reportError", reported);
    const after = vi.fn();
    await listen_event("wake:timers", () => {
      throw new Error("broken listener");
    });
    await listen_event("wake:timers", after);
    desktop.emit("wake:timers");
    await desktop.flush();
    expect(after).toHaveBeenCalledOnce();
    expect(reported).toHaveBeenCalledWith(new Error("broken listener"));
  });

  it.each(["", "has space", "emoji😀", "semi;colon", "dot.name"])(
    "refuses the event name %j on both ends without a native call",
    async (name) => {
      await expect(listen_event(name, () => {})).rejects.toThrow("invalid event name");
      await expect(emit_event(name, 1)).rejects.toThrow("invalid event name");
      await expect(emit_event_to("app", name, 1)).rejects.toThrow("invalid event name");
      expect(desktop.calls).toHaveLength(0);
    },
  );

  it("accepts letters, digits and - / : _", async () => {
    const heard = vi.fn<(e: ShellEvent) => void>();
    await listen_event("Zibo-2/a:b_c", heard);
    await emit_event("Zibo-2/a:b_c", { n: 1, gone: undefined });
    await desktop.flush();
    expect(heard).toHaveBeenCalledWith({ event: "Zibo-2/a:b_c", payload: { n: 1 } });
  });
});

describe("plugin wrappers", () => {
  it("window calls default to the page's own window", async () => {
    desktop.scale_factors.set("zibo", 2);
    desktop.scale_factors.set("badge", 1.5);
    expect(await window_scale_factor()).toBe(2);
    expect(await window_scale_factor("badge")).toBe(1.5);
    await start_window_drag();
    expect(desktop.window("zibo").drags).toBe(1);
    expect(desktop.calls_of("plugin:window|scale_factor").map((c) => c.args)).toEqual([{}, { label: "badge" }]);
  });

  it("on_window_moved hands over the physical position of this page's window", async () => {
    const moved = vi.fn();
    const unlisten = await on_window_moved(moved);
    desktop.move_window("zibo", 300, -20);
    desktop.move_window("app", 5, 5);
    await desktop.flush();
    unlisten();
    desktop.move_window("zibo", 1, 1);
    await desktop.flush();
    expect(moved.mock.calls).toEqual([[{ x: 300, y: -20 }]]);
  });

  it("paths, notifications and launch at login map to their operations", async () => {
    expect(await app_config_dir()).toBe(desktop.config_dir);
    expect(await join_path(desktop.config_dir, "prefs.json")).toBe(`${desktop.config_dir}/prefs.json`);

    expect(await notification_permitted()).toBe(false);
    expect(await request_notification_permission()).toBe("granted");
    expect(await notification_permitted()).toBe(true);
    await post_notification({ title: "Water", body: "Time for a glass" });
    expect(desktop.notifications).toEqual([{ title: "Water", body: "Time for a glass" }]);

    await autostart_enable();
    expect(await autostart_is_enabled()).toBe(true);
    await autostart_disable();
    expect(await autostart_is_enabled()).toBe(false);
  });
});
