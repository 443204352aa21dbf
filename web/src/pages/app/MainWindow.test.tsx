import { fireEvent, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { desktop } from "../../test/fake_shell";
import { is_section } from "./sections";
import { open_main_window, settle } from "./testing";

function current_section(): string | null {
  return document.querySelector('.app-nav__item[aria-current="true"]')?.textContent ?? null;
}

describe("is_section", () => {
  it.each([
    ["reminders", true],
    ["timer", true],
    ["settings", true],
    ["Timer", false],
    ["", false],
    [" timer", false],
    [2, false],
    [null, false],
    [undefined, false],
    [["timer"], false],
  ])("%j gives %s", (value, expected) => {
    expect(is_section(value)).toBe(expected);
  });
});

describe("MainWindow", () => {
  it("starts on Reminders with the three entries in order", async () => {
    await open_main_window();
    const items = screen.getAllByRole("button", { name: /^(Reminders|Timer|Settings)$/ });
    expect(items.map((item) => [item.textContent, item.getAttribute("aria-current")])).toEqual([
      ["Reminders", "true"],
      ["Timer", "false"],
      ["Settings", "false"],
    ]);
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Reminders");
  });

  it.each([["Timer"], [""], [3], [null], [{ section: "timer" }]])(
    "ignores app:section with %j",
    async (payload) => {
      await open_main_window();
      desktop.emit_to("app", "app:section", payload);
      await settle();
      expect(current_section()).toBe("Reminders");
    },
  );

  it("follows a valid app:section", async () => {
    await open_main_window();
    desktop.emit_to("app", "app:section", "settings");
    await settle();
    expect(current_section()).toBe("Settings");
    expect(await screen.findByRole("heading", { level: 1 })).toHaveTextContent("Ruvelo Zibo Settings");
  });

  it("reports itself ready once it listens, so a section sent in answer is the one it shows", async () => {
    const asked: string[] = [];
    desktop.on_command("app_ready", () => {
      asked.push("app_ready");
      desktop.emit_to("app", "app:section", "timer");
      return null;
    });
    await open_main_window();
    await settle();
    expect(asked).toEqual(["app_ready"]);
    expect(current_section()).toBe("Timer");
  });

  it("switching unmounts the previous section and mounts the next afresh", async () => {
    await open_main_window();
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    await settle();
    expect(desktop.calls_of("plugin:autostart|is_enabled")).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Timer" }));
    await settle();
    expect(screen.queryByText("Ruvelo Zibo Settings")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    await settle();
    expect(desktop.calls_of("plugin:autostart|is_enabled")).toHaveLength(2);
  });

  it("pressing the current entry keeps the section mounted", async () => {
    await open_main_window();
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    desktop.emit_to("app", "app:section", "settings");
    await settle();
    expect(desktop.calls_of("plugin:autostart|is_enabled")).toHaveLength(1);
  });

  it("draws every icon in the 20 x 20 frame, hidden from assistive technology", async () => {
    await open_main_window();
    for (const icon of document.querySelectorAll("svg")) {
      expect(icon).toHaveClass("icon");
      expect(icon.getAttribute("viewBox")).toBe("0 0 20 20");
      expect(icon.getAttribute("aria-hidden")).toBe("true");
    }
    expect(document.querySelector(".app-nav__item svg")?.getAttribute("width")).toBe("16");
  });
});
