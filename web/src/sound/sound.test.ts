import { fireEvent } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeAudio } from "../test/fake_audio";
import { desktop } from "../test/fake_shell";
import type { SoundSwitches } from ".";

type Sound = typeof import(".");

let audio: FakeAudio;
const teardowns: (() => void)[] = [];

beforeEach(() => {
  audio = new FakeAudio().install();
});

afterEach(() => {
  for (const teardown of teardowns.splice(0)) teardown();
  document.body.replaceChildren();
});

function stored_switches(prefs: Record<string, unknown>): void {
  desktop.files.set("prefs.json", JSON.stringify({ prefs }));
}

/** A page with the sound module started; `changes` records what its callback heard. */
async function sound_page(label: string, options: { taps?: boolean } = {}) {
  const { modules } = await desktop.open_page(label, () => import("."));
  const sound = modules as Sound;
  const changes: SoundSwitches[] = [];
  teardowns.push(await sound.init_sound((switches) => changes.push(switches), options));
  await sound.load_default_reminder_sound();
  return { sound, changes };
}

describe("switches", () => {
  it.each([
    ["both on", {}, ["click", "chime"]],
    ["click off", { soundEnabled: false }, ["chime"]],
    ["reminder sound off", { reminderSoundEnabled: false }, ["click"]],
    ["both off", { soundEnabled: false, reminderSoundEnabled: false }, []],
  ])("%s", async (_case, prefs, played) => {
    stored_switches(prefs);
    const { sound, changes } = await sound_page("zibo");
    sound.play_click();
    sound.play_default_reminder_sound();
    expect(audio.played()).toEqual(played);
    expect(changes).toEqual([
      { click: !("soundEnabled" in prefs), reminder: !("reminderSoundEnabled" in prefs) },
    ]);
  });

  it("turns both on when the saved settings cannot be read", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    desktop.fail("plugin:store|get", "store is locked");
    const { changes } = await sound_page("zibo");
    expect(changes).toEqual([{ click: true, reminder: true }]);
    expect(warn).toHaveBeenCalledWith(
      "[sound] could not read the saved settings, defaulting to on:",
      new Error("store is locked"),
    );
  });

  it("a switch changed in one page takes effect in every page without a reload", async () => {
    const zibo = await sound_page("zibo");
    const app = await sound_page("app");
    await app.sound.set_click_sound_enabled(false);
    await desktop.flush();

    expect(desktop.events.filter((e) => e.name === "sound:changed")).toEqual([
      { name: "sound:changed", payload: { click: false, reminder: true }, target: null },
    ]);
    expect(zibo.changes.at(-1)).toEqual({ click: false, reminder: true });
    expect(app.changes.at(-1)).toEqual({ click: false, reminder: true });
    expect((desktop.file_json("prefs.json")?.prefs as Record<string, unknown>).soundEnabled).toBe(false);
    zibo.sound.play_click();
    expect(audio.played()).toEqual([]);

    await app.sound.set_click_sound_enabled(true);
    await desktop.flush();
    zibo.sound.play_click();
    expect(audio.played()).toEqual(["click"]);
  });

  it("switching the reminder sound off stops the playing default sound in every page", async () => {
    const zibo = await sound_page("zibo");
    const app = await sound_page("app");
    zibo.sound.play_default_reminder_sound();
    app.sound.play_default_reminder_sound();
    await app.sound.set_reminder_sound_enabled(false);
    await desktop.flush();
    expect(audio.started.map((s) => s.stopped)).toEqual([true, true]);
  });

  it("ignores a malformed sound:changed and keeps switches given as non-booleans", async () => {
    const { changes } = await sound_page("zibo");
    desktop.emit("sound:changed", "loud");
    desktop.emit("sound:changed", { click: false, reminder: "no" });
    await desktop.flush();
    expect(changes).toEqual([
      { click: true, reminder: true },
      { click: false, reminder: true },
    ]);
  });

  it("stops following sound:changed after the teardown", async () => {
    const { changes } = await sound_page("zibo");
    teardowns.pop()!();
    desktop.emit("sound:changed", { click: false, reminder: false });
    await desktop.flush();
    expect(changes).toHaveLength(1);
  });
});

describe("taps", () => {
  function element(html: string): Element {
    document.body.insertAdjacentHTML("beforeend", html);
    return document.body.lastElementChild!;
  }

  it.each([
    ["the primary button on the stage", "<div></div>", 0, true],
    ["the secondary button", "<div></div>", 2, false],
    ["the middle button", "<div></div>", 1, false],
    ["a text area", "<textarea></textarea>", 0, false],
    ["a text input", '<input type="text">', 0, false],
    ["an input of no type", "<input>", 0, false],
    ["inside an editable element", "<div contenteditable><b>bold</b></div>", 0, false],
    ["the range slider", '<input type="range">', 0, true],
    ["a file input", '<input type="file">', 0, true],
  ])("%s", async (_case, html, button, tap) => {
    await sound_page("zibo", { taps: true });
    const added = element(html);
    fireEvent.pointerDown(added.querySelector("b") ?? added, { button });
    expect(audio.played()).toEqual(tap ? ["click"] : []);
  });

  it("hears a press before the page's own handlers can stop it", async () => {
    await sound_page("zibo", { taps: true });
    const warning = element('<button class="warn"></button>');
    warning.addEventListener("pointerdown", (e) => e.stopPropagation());
    fireEvent.pointerDown(warning, { button: 0 });
    expect(audio.played()).toEqual(["click"]);
  });

  it("plays nothing on a press without taps, or after the teardown", async () => {
    await sound_page("badge");
    fireEvent.pointerDown(element("<div></div>"), { button: 0 });
    await sound_page("zibo", { taps: true });
    teardowns.pop()!();
    fireEvent.pointerDown(element("<div></div>"), { button: 0 });
    expect(audio.played()).toEqual([]);
  });
});

describe("playing", () => {
  it("a second default reminder sound cuts the first off; a reminder's own sound plays alongside", async () => {
    const { sound } = await sound_page("zibo");
    sound.play_default_reminder_sound();
    sound.play_custom_sound(audio.data_url("bells"));
    await desktop.flush();
    sound.play_default_reminder_sound();
    const [first, custom, second] = audio.started;
    expect(audio.played()).toEqual(["chime", "bells", "chime"]);
    expect(first!.stopped).toBe(true);
    expect(custom!.stopped).toBe(false);
    expect(second!.stopped).toBe(false);
    sound.stop_reminder_sound();
    expect(second!.stopped).toBe(true);
    expect(custom!.stopped).toBe(false);
  });

  it("starts the default sound at the context's current time and forgets it once it ends", async () => {
    audio.initial_time = 12.5;
    const { sound } = await sound_page("zibo");
    sound.play_default_reminder_sound();
    const source = audio.started[0]!;
    expect(source.started_at).toBe(12.5);
    source.finish();
    audio.stop_fails = true;
    sound.stop_reminder_sound();
    expect(source.stopped).toBe(false);
  });

  it("logs a default sound that refuses to stop and forgets it anyway", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { sound } = await sound_page("zibo");
    sound.play_default_reminder_sound();
    audio.stop_fails = true;
    sound.stop_reminder_sound();
    sound.stop_reminder_sound();
    expect(warn).toHaveBeenCalledOnce();
    expect(warn).toHaveBeenCalledWith("[sound] could not stop the reminder sound:", new Error("stop refused"));
  });

  it("plays a reminder's own sound whatever the reminder switch says", async () => {
    stored_switches({ reminderSoundEnabled: false, soundEnabled: false });
    const { sound } = await sound_page("zibo");
    sound.play_custom_sound(audio.data_url("bells"));
    sound.play_custom_sound("");
    await desktop.flush();
    expect(audio.played()).toEqual(["bells"]);
  });

  it("decodes a reminder's sound once, and one that failed to decode again next time", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { sound } = await sound_page("zibo");
    const decodes_at_start = audio.decodes;
    const good = audio.data_url("bells");
    const bad = audio.data_url("broken bytes");

    sound.play_custom_sound(good);
    await desktop.flush();
    sound.play_custom_sound(good);
    await desktop.flush();
    expect(audio.decodes - decodes_at_start).toBe(1);

    sound.play_custom_sound(bad);
    await desktop.flush();
    sound.play_custom_sound(bad);
    await desktop.flush();
    expect(audio.decodes - decodes_at_start).toBe(3);
    expect(audio.played()).toEqual(["bells", "bells"]);
    expect(warn).toHaveBeenCalledTimes(2);
    expect(warn).toHaveBeenCalledWith(
      "[sound] could not play the reminder's sound:",
      new Error("EncodingError: unable to decode audio data"),
    );
  });

  it("wakes a suspended context before playing, and plays nothing when it will not wake", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    audio.initial_state = "suspended";
    const { sound } = await sound_page("zibo");
    sound.play_click();
    await desktop.flush();
    expect(audio.played()).toEqual(["click"]);

    audio.resume_fails = true;
    audio.context!.set_state("suspended");
    sound.play_click();
    await desktop.flush();
    expect(audio.played()).toEqual(["click"]);
    expect(warn).toHaveBeenCalledWith("[sound] could not wake the audio context:", new Error("audio is blocked"));
  });

  it("rests the context once nothing has played for a while, and opens a new one for the next sound", async () => {
    // Fake time also follows real time, so the page's own start and flushes run as usual.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"], shouldAdvanceTime: true });
    try {
      const { sound } = await sound_page("zibo");
      sound.play_click();
      await desktop.flush();
      const first = audio.context!;
      audio.started[0]!.finish();
      // Silent: it rests, and neither focus nor showing the page opens another.
      vi.advanceTimersByTime(sound.AUDIO_REST_MS);
      expect(first.state).toBe("closed");
      window.dispatchEvent(new Event("focus"));
      document.dispatchEvent(new Event("visibilitychange"));
      expect(audio.contexts).toHaveLength(1);

      sound.play_default_reminder_sound();
      sound.play_click();
      await desktop.flush();
      expect([...audio.played()].sort()).toEqual(["chime", "click", "click"]);
      expect(audio.contexts).toHaveLength(2);
      const context = audio.contexts[1]!;
      expect(context.state).toBe("running");
      // Awake while anything sounds, however long.
      const chime = audio.started.find((source) => source.name === "chime");
      const click = audio.started.findLast((source) => source.name === "click");
      click!.finish();
      vi.advanceTimersByTime(sound.AUDIO_REST_MS * 3);
      expect(context.state).toBe("running");
      chime!.finish();
      vi.advanceTimersByTime(sound.AUDIO_REST_MS - 1);
      expect(context.state).toBe("running");
      // A sound in the quiet spell keeps it awake for another spell after it.
      sound.play_click();
      await desktop.flush();
      audio.started[3]!.finish();
      vi.advanceTimersByTime(sound.AUDIO_REST_MS - 1);
      expect(context.state).toBe("running");
      vi.advanceTimersByTime(1);
      expect(context.state).toBe("closed");
      expect(audio.closes).toBe(2);
      expect(audio.contexts).toHaveLength(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it("plays through a sound server that started after the page: the next sound after a rest", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"], shouldAdvanceTime: true });
    try {
      audio.server = false;
      const { sound } = await sound_page("zibo");
      sound.play_click();
      await desktop.flush();
      audio.started[0]!.finish();
      expect(audio.heard()).toEqual([]);

      audio.server = true;
      vi.advanceTimersByTime(sound.AUDIO_REST_MS);
      sound.play_default_reminder_sound();
      sound.play_custom_sound(audio.data_url("bells"));
      await desktop.flush();
      expect(audio.heard()).toEqual(["chime", "bells"]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("tries a new context for the next sound when one cannot start (no audio output)", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    audio.initial_state = "suspended";
    audio.resume_fails = true;
    audio.server = false;
    const { sound } = await sound_page("zibo");
    sound.play_click();
    await desktop.flush();
    expect(audio.played()).toEqual([]);
    expect(warn).toHaveBeenCalledWith("[sound] could not wake the audio context:", new Error("audio is blocked"));

    audio.resume_fails = false;
    audio.server = true;
    sound.play_click();
    await desktop.flush();
    expect(audio.heard()).toEqual(["click"]);
    expect(audio.contexts).toHaveLength(2);
  });
});

describe("loading", () => {
  it("decodes without an audio output: only the first sound played opens one", async () => {
    const { sound } = await sound_page("zibo", { taps: true });
    expect(audio.decodes).toBe(2);
    expect(audio.offline).toHaveLength(1);
    expect(audio.offline[0]!.sampleRate).toBe(sound.DECODE_SAMPLE_RATE);
    expect(audio.contexts).toHaveLength(0);

    sound.play_click();
    sound.play_default_reminder_sound();
    expect(audio.played()).toEqual(["click", "chime"]);
    expect(audio.contexts).toHaveLength(1);
    expect(audio.offline).toHaveLength(1);
  });

  it("logs a click sound that failed to load and loads it again on the next call", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    audio.files.set("/click.wav", 404);
    const { sound } = await sound_page("zibo");
    expect(warn).toHaveBeenCalledWith("[sound] could not load the click sound:", new Error("/click.wav -> HTTP 404"));
    sound.play_click();
    expect(audio.played()).toEqual([]);

    audio.files.set("/click.wav", "click");
    await sound.load_click_sound();
    await sound.load_click_sound();
    sound.play_click();
    expect(audio.played()).toEqual(["click"]);
    expect(audio.fetches.filter((url) => url === "/click.wav")).toHaveLength(2);
  });

  it("plays nothing before anything is loaded", async () => {
    const { modules: sound } = await desktop.open_page("zibo", () => import("."));
    sound.play_click();
    sound.play_default_reminder_sound();
    sound.play_custom_sound(audio.data_url("bells"));
    await desktop.flush();
    expect(audio.contexts).toHaveLength(0);
    expect(audio.played()).toEqual([]);
  });
});
