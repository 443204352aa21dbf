import { fireEvent, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { expect_console } from "../../test/console";
import { desktop } from "../../test/fake_shell";
import { FakePictures, open_main_window, picked_file, saved_prefs, settle, stored_prefs } from "./testing";

const MB = 1_048_576;

let pictures: FakePictures;

beforeEach(() => {
  pictures = new FakePictures().install();
});

async function open_settings() {
  const view = await open_main_window();
  fireEvent.click(screen.getByRole("button", { name: "Settings" }));
  await settle();
  return view;
}

function row_of(label: string): HTMLElement {
  return screen.getByText(label, { selector: ".row__label, .row__label *" }).closest(".row") as HTMLElement;
}

async function upload(file: File): Promise<HTMLInputElement> {
  const input = document.querySelector<HTMLInputElement>('input[type="file"]')!;
  Object.defineProperty(input, "files", { value: [file], configurable: true });
  fireEvent.change(input);
  await settle();
  return input;
}

/** Events sent after the last write of prefs.json, in order. */
function events_after_last_save(): string[] {
  const saves = desktop.calls.map((call, i) => [call.cmd, i] as const).filter(([cmd]) => cmd === "plugin:store|save");
  const last = saves.at(-1)?.[1] ?? -1;
  return desktop.calls.slice(last + 1).filter((call) => call.cmd === "plugin:event|emit").map((call) => String(call.args.event));
}

describe("SettingsSection", () => {
  it("shows Loading… until the preferences are read, and the path where prefs.json lies", async () => {
    desktop.fail("plugin:store|get", "store is locked");
        await open_settings();
    expect(screen.getByText("Loading…")).toBeInTheDocument();
    expect(expect_console("warn", /^\[settings\] load failed: Error: store is locked/)).toHaveLength(1);
    expect_console("warn", /^\[(sound|theme)\] could not read( the)? saved settings/);
    expect_console("warn", /^\[(categories|reminders)\] could not read the list/);
  });

  it("shows the full path of the preferences file, selectable", async () => {
    await open_settings();
    const path = screen.getByText(`${desktop.config_dir}/prefs.json`);
    expect(path).toHaveClass("path");
    expect(desktop.calls_of("plugin:path|app_config_dir")).toHaveLength(1);
    expect(screen.getByText("Everything is stored on this computer. Nothing leaves it.")).toBeInTheDocument();
  });

  it("choosing Dark applies it to every page and changes the hint", async () => {
    const other = await desktop.open_page("zibo", () => import("../../theme"));
    const seen: string[] = [];
    await other.modules.init_theme((mode) => seen.push(mode));
    await open_settings();
    expect(within(row_of("Appearance")).getByText("Following the system, and changes with it.")).toBeInTheDocument();

    fireEvent.click(screen.getByRole("radio", { name: "Dark" }));
    await settle();
    expect(saved_prefs()?.theme).toBe("dark");
    expect(seen.at(-1)).toBe("dark");
    expect(document.documentElement.dataset.theme).toBe("dark");
    expect(screen.getByRole("radio", { name: "Dark" })).toHaveAttribute("aria-checked", "true");
    expect(screen.getByText("Always dark, whatever the system is set to.")).toBeInTheDocument();
  });

  it("follows a theme chosen on another page", async () => {
    await open_settings();
    desktop.emit("theme:changed", { mode: "light" });
    await settle();
    expect(screen.getByRole("radio", { name: "Light" })).toHaveAttribute("aria-checked", "true");
  });

  it.each([
    ["Click sound", "soundEnabled", "click"],
    ["Reminder sound", "reminderSoundEnabled", "reminder"],
  ])("the %s switch saves, announces, and follows other pages", async (name, key, member) => {
    await open_settings();
    const toggle = screen.getByRole("switch", { name });
    expect(toggle).toHaveAttribute("aria-checked", "true");
    fireEvent.click(toggle);
    await settle();
    expect(toggle).toHaveAttribute("aria-checked", "false");
    expect(saved_prefs()?.[key]).toBe(false);
    expect(desktop.events.filter((e) => e.name === "sound:changed").at(-1)?.payload).toMatchObject({ [member]: false });

    desktop.emit("sound:changed", { click: true, reminder: true });
    await settle();
    expect(toggle).toHaveAttribute("aria-checked", "true");
  });

  it("presses 7× by default and saves a size before announcing it", async () => {
    await open_settings();
    const size = row_of("Size");
    const pressed = within(size).getAllByRole("button").filter((b) => b.getAttribute("aria-pressed") === "true");
    expect(pressed.map((b) => b.textContent)).toEqual(["7×"]);
    expect(pressed[0]).toHaveAttribute("title", "126 x 126 pixels");
    expect(size.querySelector("small")).toHaveTextContent(/Currently 126px\.$/);

    fireEvent.click(within(size).getByRole("button", { name: "3×" }));
    await settle();
    expect(saved_prefs()?.ziboSize).toBe(54);
    expect(events_after_last_save()).toEqual(["prefs:changed"]);
    expect(within(size).getByRole("button", { name: "3×" })).toHaveAttribute("aria-pressed", "true");
  });

  it("a colour is saved and announced; Reset brings the colour row back with that colour", async () => {
    stored_prefs({ ziboColor: "pink", ziboImage: "data:image/png;base64,AAAA" });
    await open_settings();
    expect(screen.queryByRole("radiogroup", { name: "Zibo colour" })).toBeNull();
    expect(document.querySelector(".avatar__preview")).toHaveAttribute("src", "data:image/png;base64,AAAA");

    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    await settle();
    expect(saved_prefs()?.ziboImage).toBeNull();
    expect(events_after_last_save()).toEqual(["prefs:changed"]);
    const colours = screen.getByRole("radiogroup", { name: "Zibo colour" });
    expect(within(colours).getByRole("radio", { name: "Pink" })).toHaveAttribute("aria-checked", "true");
    expect(screen.queryByRole("button", { name: "Reset" })).toBeNull();

    fireEvent.click(within(colours).getByRole("radio", { name: "Mint" }));
    await settle();
    expect(saved_prefs()?.ziboColor).toBe("mint");
    expect(document.querySelector(".avatar__preview")).toHaveAttribute("src", "/zibo-mint.png");
  });

  it("a failed colour save keeps the previous colour and says nothing", async () => {
    await open_settings();
    desktop.fail("plugin:store|save", "disk full");
    fireEvent.click(screen.getByRole("radio", { name: "Blue" }));
    await settle();
    expect(screen.getByRole("radio", { name: "Classic" })).toHaveAttribute("aria-checked", "true");
    expect(desktop.events.some((e) => e.name === "prefs:changed")).toBe(false);
  });

  it.each([
    ["a 40 MB GIF gets the 30 MB message", () => picked_file("big.gif", "image/gif", 40 * MB), "big.gif is 40MB. The limit is 30MB."],
    [
      "a 7 MB GIF gets the animation message",
      () => picked_file("loop.gif", "image/gif", 7 * MB),
      "loop.gif is 7MB. An animated image can't be shrunk, so the limit is 6MB -- try a shorter loop or fewer colours.",
    ],
    ["a text file is refused", () => picked_file("notes.txt", "text/plain", 10), "notes.txt is not a PNG, JPEG, GIF or WebP."],
    ["a nameless file is That file", () => picked_file("", "application/pdf", 10), "That file is not a PNG, JPEG, GIF or WebP."],
    ["an undecodable picture", () => picked_file("broken.png", "image/png", 10), "broken.png is not a PNG, JPEG, GIF or WebP."],
    [
      "a GIF whose blocks are garbage",
      () => new File(["GIF89a", new Uint8Array([16, 0, 16, 0, 0, 0, 0]), "not picture data"], "broken.gif", { type: "image/gif" }),
      "broken.gif is not a PNG, JPEG, GIF or WebP.",
    ],
  ])("%s", async (_case, file, message) => {
    await open_settings();
    const before = saved_prefs();
    const input = await upload(file());
    expect(screen.getByText(message)).toHaveClass("avatar__error");
    expect(saved_prefs()).toEqual(before);
    expect(input.value).toBe("");
    expect(screen.getByRole("button", { name: "Upload" })).toBeEnabled();
  });

  it("keeps a GIF of exactly 6 MB unchanged", async () => {
    await open_settings();
    await upload(pictures.gif("loop.gif", 6_291_456));
    const stored = String(saved_prefs()?.ziboImage);
    expect(stored.startsWith("data:image/gif;base64,R0lGODlh")).toBe(true);
    expect(Buffer.from(stored.slice(stored.indexOf(",") + 1), "base64")).toHaveLength(6_291_456);
    expect(pictures.encodes).toHaveLength(0);
    expect(events_after_last_save()).toEqual(["prefs:changed"]);
  });

  it.each([
    ["a 4,000 x 3,000 JPEG becomes a 360 x 270 JPEG", "photo.jpg", "image/jpeg", 4000, 3000, [360, 270, "image/jpeg", 0.85]],
    ["a 200 x 100 PNG stays a 200 x 100 PNG", "icon.png", "image/png", 200, 100, [200, 100, "image/png", undefined]],
    ["a WebP becomes a PNG", "art.webp", "image/webp", 720, 100, [360, 50, "image/png", undefined]],
    ["a sliver keeps at least 1 px", "line.png", "image/png", 4000, 2, [360, 1, "image/png", undefined]],
  ])("%s", async (_case, name, type, width, height, expected) => {
    await open_settings();
    const file = pictures.file(name, type, width, height);
    await upload(file);
    const encode = pictures.encodes.at(-1)!;
    expect([encode.width, encode.height, encode.type, encode.quality]).toEqual(expected);
    expect([encode.smoothing, encode.smoothing_quality]).toEqual([true, "high"]);
    expect(saved_prefs()?.ziboImage).toBe(encode.url);
    expect(pictures.closed).toEqual([file]);
    expect(document.querySelector(".avatar__preview")).toHaveAttribute("src", encode.url);
  });

  it("without a 2D canvas the picture is refused and still released", async () => {
    await open_settings();
    pictures.no_context = true;
    const file = pictures.file("p.png", "image/png", 10, 10);
    await upload(file);
    expect(screen.getByText("Could not get a 2D canvas to resize the image.")).toBeInTheDocument();
    expect(pictures.closed).toEqual([file]);
  });

  it("the launch-at-login switch stays disabled until its state is known", async () => {
    desktop.fail("plugin:autostart|is_enabled", "no autostart folder");
        await open_settings();
    const toggle = screen.getByRole("switch", { name: "Launch at login" });
    expect(toggle).toBeDisabled();
    fireEvent.click(toggle);
    await settle();
    expect(desktop.calls_of("plugin:autostart|enable")).toHaveLength(0);
    expect(expect_console("warn", /^\[settings\]\ load\ failed: Error: no autostart folder/)).toHaveLength(1);
    expect(document.querySelector(".path")?.textContent).toBe("");
  });

  it("launch at login switches the autostart entry and shows the state read back", async () => {
    await open_settings();
    const toggle = screen.getByRole("switch", { name: "Launch at login" });
    expect(toggle).toHaveAttribute("aria-checked", "false");
    expect(within(row_of("Launch at login")).getByText("Adds an autostart entry for your user account")).toBeInTheDocument();
    fireEvent.click(toggle);
    await settle();
    expect(desktop.autostart).toBe(true);
    expect(toggle).toHaveAttribute("aria-checked", "true");

    desktop.fail("plugin:autostart|disable", "read-only folder");
        fireEvent.click(toggle);
    await settle();
    expect(toggle).toHaveAttribute("aria-checked", "true");
    expect(expect_console("warn", /^\[settings\]\ autostart\ failed: Error: read-only folder/)).toHaveLength(1);
  });
});
