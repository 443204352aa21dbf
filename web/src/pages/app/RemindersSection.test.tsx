import { fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { desktop } from "../../test/fake_shell";
import { FakePictures, open_main_window, picked_file, saved_prefs, settle, stored_prefs, wait } from "./testing";

const T0 = new Date(2026, 0, 14, 8, 0).getTime(); // a Wednesday, 08:00 local time

const water = {
  id: "water",
  categoryId: "water",
  kind: "spread",
  label: "Water",
  perDay: 6,
  from: "10:00",
  to: "17:00",
  emoji: "",
  glyphImage: null,
  glyphSize: null,
  sound: null,
  durationMs: 20_000,
  enabled: true,
  lastFired: T0 - 60_000,
  builtIn: true,
};

const stretch = {
  id: "r1",
  categoryId: "home",
  kind: "fixed",
  label: "Stretch",
  time: "09:00",
  days: [1, 2, 3, 4, 5],
  emoji: "🏃",
  glyphImage: null,
  glyphSize: null,
  sound: null,
  durationMs: 10_000,
  enabled: true,
  lastFired: T0 - 86_400_000,
};

const categories = [
  { id: "water", name: "Water", builtIn: true },
  { id: "home", name: "Home" },
];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  vi.setSystemTime(T0);
  stored_prefs({ categories, reminders: [water, stretch] });
});

afterEach(() => {
  vi.useRealTimers();
});

type Stored = Record<string, unknown>;

function stored_reminders(): Stored[] {
  return (saved_prefs()?.reminders ?? []) as Stored[];
}

function stored(id: string): Stored | undefined {
  return stored_reminders().find((reminder) => reminder.id === id);
}

function prefs_saves(): number {
  return desktop.calls_of("plugin:store|save").filter((call) => call.args.path === "prefs.json").length;
}

function card(label: string): HTMLElement {
  return screen.getByRole("switch", { name: `${label} on` }).closest(".rem") as HTMLElement;
}

function card_of(id: string): HTMLElement {
  return document.getElementById(`name-${id}`)!.closest(".rem") as HTMLElement;
}

function expand(label: string): HTMLElement {
  fireEvent.click(within(card(label)).getByRole("button", { name: "Show more" }));
  return card(label);
}

function type_name(id: string, text: string): void {
  fireEvent.change(document.getElementById(`name-${id}`)!, { target: { value: text } });
}

describe("RemindersSection", () => {
  it("shows the categories in order with their cards and the next reminder", async () => {
    await open_main_window();
    expect(screen.getAllByRole("textbox", { name: "Category name" }).map((f) => (f as HTMLInputElement).value)).toEqual([
      "Water",
      "Home",
    ]);
    expect(screen.getByText(/That is the whole reminder — there is nothing to dismiss\. Next: Stretch, in 1h\.$/)).toBeInTheDocument();
    expect(within(card("Stretch")).getByRole("button", { name: "Expand Stretch" })).toHaveTextContent("· Weekdays");
  });

  it("says Nothing is scheduled. when no reminder is on", async () => {
    stored_prefs({ categories, reminders: [{ ...water, enabled: false }, { ...stretch, days: [] }] });
    await open_main_window();
    expect(screen.getByText(/Nothing is scheduled\.$/)).toBeInTheDocument();
    expect(within(card("Stretch")).getByRole("button", { name: "Expand Stretch" })).toHaveTextContent(
      "— · Never — no days picked",
    );
  });

  it("saves a run of typing once, 400 ms after the last letter", async () => {
    await open_main_window();
    const before = prefs_saves();
    for (const text of ["S", "St", "Str"]) {
      type_name("r1", text);
      await wait(300);
      expect(prefs_saves()).toBe(before);
    }
    await wait(99);
    expect(prefs_saves()).toBe(before);
    await wait(1);
    expect(prefs_saves()).toBe(before + 1);
    expect(stored("r1")?.label).toBe("Str");
  });

  it("switching section 100 ms after an edit writes it at once", async () => {
    await open_main_window();
    type_name("r1", "Stretch more");
    await wait(100);
    fireEvent.click(screen.getByRole("button", { name: "Timer" }));
    await settle();
    expect(stored("r1")?.label).toBe("Stretch more");
  });

  it("a list announced while an edit waits does not change the screen", async () => {
    await open_main_window();
    type_name("r1", "Mine");
    desktop.emit("reminders:changed", [{ ...stretch, label: "Theirs" }]);
    await settle();
    expect(screen.getByDisplayValue("Mine")).toBeInTheDocument();
  });

  it("keeps a lastFired the mascot page stored while edits waited, and the edit", async () => {
    const mascot = await desktop.open_page("zibo", () => import("../../reminders"));
    await open_main_window();
    type_name("r1", "Stretch well");
    await wait(100);
    const fired_at = T0 + 50;
    await mascot.modules.update_reminder("r1", { lastFired: fired_at });
    await mascot.modules.update_reminder("water", { lastFired: fired_at + 1 });
    await wait(400);
    expect(stored("r1")).toMatchObject({ label: "Stretch well", lastFired: fired_at });
    expect(stored("water")?.lastFired).toBe(fired_at + 1);
  });

  it("Add puts a new reminder in the category, expands it and focuses its name", async () => {
    await open_main_window();
    const home = screen.getByDisplayValue("Home").closest(".cat") as HTMLElement;
    fireEvent.click(within(home).getByRole("button", { name: "Add" }));
    await settle();
    const added = stored_reminders().find((r) => r.label === "New reminder")!;
    expect(added).toMatchObject({ categoryId: "home", kind: "fixed", lastFired: T0 });
    const name = document.getElementById(`name-${String(added.id)}`);
    expect(name).toHaveFocus();
    expect(within(card("New reminder")).getByRole("button", { name: "Show less" })).toHaveAttribute("aria-expanded", "true");
  });

  it("Add category adds New category with its name selected", async () => {
    await open_main_window();
    fireEvent.click(screen.getByRole("button", { name: "Add category" }));
    await settle();
    const field = screen.getByDisplayValue("New category") as HTMLInputElement;
    expect(field).toHaveFocus();
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, "New category".length]);
    expect((saved_prefs()?.categories as Stored[]).map((c) => c.name)).toEqual(["Water", "Home", "New category"]);
  });

  it("a list announced while a typed category name waits for its save keeps the typed name", async () => {
    await open_main_window();
    fireEvent.change(screen.getByDisplayValue("Home"), { target: { value: "Garden" } });
    await wait(100);
    desktop.emit_to("app", "categories:changed", [
      { id: "water", name: "Drinks", builtIn: true },
      { id: "home", name: "Home" },
      { id: "work", name: "Work" },
    ]);
    await settle();
    const names = () => screen.getAllByRole("textbox", { name: "Category name" }).map((f) => (f as HTMLInputElement).value);
    expect(names()).toEqual(["Drinks", "Garden", "Work"]);
    await wait(300);
    expect((saved_prefs()?.categories as Stored[])[1]).toEqual({ id: "home", name: "Garden" });
    // Once saved, the next announced list is taken as it comes.
    desktop.emit_to("app", "categories:changed", [{ id: "home", name: "Office" }]);
    await settle();
    expect(names()).toEqual(["Office"]);
  });

  it("a category name is saved 400 ms after typing, empty too", async () => {
    await open_main_window();
    fireEvent.change(screen.getByDisplayValue("Home"), { target: { value: "" } });
    expect(screen.getByRole("button", { name: "Delete category" })).toBeInTheDocument();
    await wait(400);
    expect((saved_prefs()?.categories as Stored[])[1]).toEqual({ id: "home", name: "" });
  });

  it("deleting a category removes its reminders, the built-in one included, without asking", async () => {
    await open_main_window();
    fireEvent.click(screen.getByRole("button", { name: "Delete Water" }));
    await settle();
    expect(stored_reminders().map((r) => r.id)).toEqual(["r1"]);
    expect((saved_prefs()?.categories as Stored[]).map((c) => c.id)).toEqual(["home"]);
    expect(screen.queryByRole("switch", { name: "Water on" })).toBeNull();
  });

  it("deleting the built-in reminder switches it off; another is removed", async () => {
    await open_main_window();
    const off = within(expand("Water")).getByRole("button", { name: "Switch off" });
    expect(off).toHaveAttribute("title", "Built in, so it is switched off rather than deleted");
    fireEvent.click(off);
    await settle();
    expect(stored("water")?.enabled).toBe(false);
    expect(card("Water")).toHaveAttribute("data-off");
    expect(screen.getByRole("switch", { name: "Water on" })).toHaveAttribute("aria-checked", "false");

    fireEvent.click(within(expand("Stretch")).getByRole("button", { name: "Delete" }));
    await settle();
    expect(stored("r1")).toBeUndefined();
  });

  it("never stores a time that is not one, and says so on the card", async () => {
    await open_main_window();
    const stretch_card = expand("Stretch");
    fireEvent.change(within(stretch_card).getByLabelText("Time"), { target: { value: "" } });
    await wait(400);
    expect(stored("r1")?.time).toBe("09:00");
    expect(prefs_saves()).toBe(0);
    type_name("r1", "Stretch again");
    await wait(400);
    expect(stored("r1")).toMatchObject({ label: "Stretch again", time: "09:00" });
    expect(within(card("Stretch again")).getByText("That is not a time yet, so it has not been saved.")).toBeInTheDocument();
  });

  it("stores days sorted whatever the order they were pressed in", async () => {
    stored_prefs({ categories, reminders: [water, { ...stretch, days: [] }] });
    await open_main_window();
    const stretch_card = expand("Stretch");
    fireEvent.click(within(stretch_card).getByRole("button", { name: "Friday" }));
    fireEvent.click(within(stretch_card).getByRole("button", { name: "Monday" }));
    await wait(400);
    expect(stored("r1")?.days).toEqual([1, 5]);
  });

  it("a spread range that ends before it starts shows the fall-back warning and no slots", async () => {
    stored_prefs({ categories, reminders: [{ ...water, from: "17:00", to: "09:00" }, stretch] });
    await open_main_window();
    const water_card = expand("Water");
    expect(
      within(water_card).getByText(
        "The second time has to be later than the first. Until it is, the schedule falls back to a single hour starting at 17:00.",
      ),
    ).toBeInTheDocument();
    expect(water_card.querySelector(".rem__slot")).toBeNull();
    expect(within(water_card).getByRole("radio", { name: "At a time" })).toBeDisabled();
  });

  it("an emoji with text after it stores the emoji alone; text without one is written as no emoji", async () => {
    await open_main_window();
    const field = () => within(card_of("r1")).getByRole("textbox", { name: "Emoji" }) as HTMLInputElement;
    expand("Stretch");
    fireEvent.change(field(), { target: { value: "☕ later" } });
    await wait(400);
    expect(stored("r1")?.emoji).toBe("☕");
    expect(field().value).toBe("☕");

    fireEvent.change(field(), { target: { value: "abc" } });
    await wait(400);
    expect(stored("r1")?.emoji).toBe("☕");
    expect(within(card_of("r1")).getByText("No emoji or image set, so the zibo sweats instead.")).toBeInTheDocument();
    type_name("r1", "Stretch now");
    await wait(400);
    expect(stored("r1")?.emoji).toBe("");
    expect(field().value).toBe("abc");
  });

  it("Show me sends the reminder's id to the mascot page", async () => {
    await open_main_window();
    fireEvent.click(within(expand("Stretch")).getByRole("button", { name: "Show me" }));
    await settle();
    expect(desktop.events.filter((e) => e.name === "reminders:test").map((e) => e.payload)).toEqual(["r1"]);
  });
});

describe("reminder card uploads", () => {
  async function upload(which: "picture" | "sound", file: File): Promise<void> {
    const input = card("Stretch").querySelector<HTMLInputElement>(`input[data-upload="${which}"]`)!;
    Object.defineProperty(input, "files", { value: [file], configurable: true });
    fireEvent.change(input);
    await settle();
    expect(input.value).toBe("");
  }

  it.each([
    ["a GIF of 60,000 bytes", "picture", picked_file("wave.gif", "image/gif", 60_000), /^wave\.gif is 59KB\. A GIF can't be shrunk/],
    ["a 2 MB MP3", "sound", picked_file("song.mp3", "audio/mpeg", 2_097_152), /^song\.mp3 is 2048KB\. Sounds can't be shrunk here/],
  ] as const)("refuses %s in its block and changes nothing", async (_case, which, file, message) => {
    await open_main_window();
    expand("Stretch");
    await upload(which, file);
    expect(within(card("Stretch")).getByText(message)).toHaveClass("rem__warn");
    await wait(400);
    expect(prefs_saves()).toBe(0);
  });

  function collapse_and_expand(label: string): HTMLElement {
    fireEvent.click(within(card(label)).getByRole("button", { name: "Show less" }));
    expect(card(label).querySelector(".rem__expand")).toBeNull();
    return expand(label);
  }

  it("a card keeps its upload errors while it is collapsed", async () => {
    await open_main_window();
    expand("Stretch");
    await upload("picture", picked_file("notes.txt", "text/plain", 10));
    await upload("sound", picked_file("song.mp3", "audio/mpeg", 2_097_152));
    const reopened = collapse_and_expand("Stretch");
    expect(within(reopened).getByText("notes.txt is not a PNG, JPEG, GIF or WebP.")).toHaveClass("rem__warn");
    expect(within(reopened).getByText(/^song\.mp3 is 2048KB\./)).toHaveClass("rem__warn");
  });

  it("an upload still running when the card is collapsed shows as running again, then stores its picture", async () => {
    const pictures = new FakePictures().install();
    let decoded: (value: unknown) => void = () => {};
    vi.stubGlobal("createImageBitmap", () => new Promise((resolve) => (decoded = resolve)));
    await open_main_window();
    expand("Stretch");
    const file = pictures.file("photo.png", "image/png", 32, 32);
    await upload("picture", file);
    expect(within(card("Stretch")).getByRole("button", { name: "Uploading…" })).toBeDisabled();
    const reopened = collapse_and_expand("Stretch");
    expect(within(reopened).getByRole("button", { name: "Uploading…" })).toBeDisabled();
    decoded({ width: 32, height: 32, close: () => {} });
    await wait(400);
    expect(stored("r1")?.glyphImage).toBe(pictures.encodes[0]?.url);
    expect(within(card("Stretch")).getByRole("button", { name: "Replace" })).toBeEnabled();
  });

  it("a PNG photo is shrunk and stored; the emoji controls are then disabled", async () => {
    const pictures = new FakePictures().install();
    pictures.encoded_size = (w, h) => w * h * 4;
    await open_main_window();
    expand("Stretch");
    await upload("picture", pictures.file("photo.png", "image/png", 3000, 2000));
    await wait(400);
    expect(stored("r1")?.glyphImage).toBe(pictures.encodes[0]?.url);
    expect(pictures.encodes.map((e) => [e.width, e.height])).toEqual([[64, 43]]);
    const stretch_card = card("Stretch");
    expect(within(stretch_card).getByRole("textbox", { name: "Emoji" })).toBeDisabled();
    expect(within(stretch_card).getByRole("button", { name: "Use 😊" })).toBeDisabled();
    expect(stretch_card.querySelector(".emoji")).toHaveAttribute("data-dim");
    expect(within(stretch_card).getByRole("button", { name: "Replace" })).toBeInTheDocument();
  });
});
