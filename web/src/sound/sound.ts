// The program's sounds in one page: the click, the default reminder sound and reminders' own sounds.
// Each page keeps its own audio context and switches; "sound:changed" keeps the pages in step.
import { emit_event, listen_event } from "../shell/bridge";
import { load_prefs, save_prefs } from "../prefs/prefs";
import type { Preferences } from "../prefs/records";

export const SOUND_EVENT = "sound:changed";
export const CLICK_SOUND_URL = "/click.wav";
export const DEFAULT_REMINDER_SOUND_URL = "/default.mp3";

/** Presses inside these are typing, not taps. */
export const TEXT_FIELD_SELECTOR = 'textarea, input:not([type="file"]):not([type="range"]), [contenteditable]';

export interface SoundSwitches {
  click: boolean;
  reminder: boolean;
}

export interface SoundOptions {
  /** Play the click on every primary-button press outside text fields. */
  taps?: boolean;
}

let context: AudioContext | null = null;
let click_buffer: AudioBuffer | null = null;
let default_buffer: AudioBuffer | null = null;
let click_loading: Promise<void> | null = null;
let default_loading: Promise<void> | null = null;
const switches: SoundSwitches = { click: true, reminder: true };
let reminder_source: AudioBufferSourceNode | null = null;
const custom_sounds = new Map<string, Promise<AudioBuffer>>();

// An awake audio context keeps the engine's audio pipeline running, silence included: a steady
// few percent of a core where audio is mixed in software. So the context rests once nothing has
// played for a while: it is closed, and the next sound opens a new one (with_audio). A context
// keeps the audio output it found when it was made, so a sound server that starts while the
// program runs (or comes back) is used from the next sound after a rest on; the decoded sounds
// outlive their context.
export const AUDIO_REST_MS = 2000;
let sounding = 0;
let rest_timer: ReturnType<typeof setTimeout> | null = null;
// A sound was loaded (or played) since the last context went: the next sound opens one.
let context_due = false;

// Sounds are decoded without an audio output. Making a live context sets up the engine's output
// pipeline, which probes the sound servers on the page's script thread (about 0.1 s, in the middle
// of the mascot's first steps when the click loads at start) and keeps their libraries in memory;
// an offline context decodes just as well. So only a sound that plays opens a live context.
export const DECODE_SAMPLE_RATE = 44100;
let decoder: BaseAudioContext | null = null;

function decoding_context(): BaseAudioContext {
  if (typeof OfflineAudioContext !== "function") return audio_context();
  decoder ??= new OfflineAudioContext(1, 1, DECODE_SAMPLE_RATE);
  return decoder;
}

function close_context(ctx: AudioContext): void {
  if (context === ctx) {
    context = null;
    context_due = true;
  }
  if (ctx.state !== "closed") ctx.close().catch(() => {});
}

function rest_soon(): void {
  if (rest_timer !== null) clearTimeout(rest_timer);
  rest_timer = setTimeout(() => {
    rest_timer = null;
    const ctx = context;
    if (ctx && sounding === 0) close_context(ctx);
  }, AUDIO_REST_MS);
}

function audio_context(): AudioContext {
  context ??= new AudioContext();
  return context;
}

async function fetch_bytes(url: string): Promise<ArrayBuffer> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url} -> HTTP ${response.status}`);
  return response.arrayBuffer();
}

async function load_sound_buffer(url: string): Promise<AudioBuffer> {
  context_due = true;
  const bytes = await fetch_bytes(url);
  const buffer = await decoding_context().decodeAudioData(bytes);
  // A context opened only to decode (no offline one here) rests again.
  if (sounding === 0 && rest_timer === null) rest_soon();
  return buffer;
}

export function load_click_sound(): Promise<void> {
  if (click_buffer) return Promise.resolve();
  click_loading ??= load_sound_buffer(CLICK_SOUND_URL).then(
    (buffer) => {
      click_buffer = buffer;
      click_loading = null;
    },
    (error: unknown) => {
      click_loading = null;
      throw error;
    },
  );
  return click_loading;
}

export function load_default_reminder_sound(): Promise<void> {
  if (default_buffer) return Promise.resolve();
  default_loading ??= load_sound_buffer(DEFAULT_REMINDER_SOUND_URL).then(
    (buffer) => {
      default_buffer = buffer;
      default_loading = null;
    },
    (error: unknown) => {
      default_loading = null;
      throw error;
    },
  );
  return default_loading;
}

function run_action(action: (ctx: AudioContext) => void, ctx: AudioContext): void {
  try {
    action(ctx);
  } catch (error) {
    console.warn("[sound] could not play:", error);
  }
}

// Web views start audio suspended until the page is used; wake the context before playing.
function with_audio(action: (ctx: AudioContext) => void): void {
  if (!context && context_due) {
    context_due = false;
    audio_context();
  }
  const ctx = context;
  if (!ctx) return;
  if (ctx.state === "running") {
    run_action(action, ctx);
    return;
  }
  ctx.resume().then(
    () => {
      if (context === ctx && ctx.state === "running") run_action(action, ctx);
    },
    (error: unknown) => {
      console.warn("[sound] could not wake the audio context:", error);
      // No audio output now (no sound server): the next sound tries a new context.
      close_context(ctx);
    },
  );
}

function start_buffer(
  ctx: AudioContext,
  buffer: AudioBuffer,
  when = 0,
  on_ended?: (source: AudioBufferSourceNode) => void,
): AudioBufferSourceNode {
  const source = ctx.createBufferSource();
  source.buffer = buffer;
  source.connect(ctx.destination);
  let ended = false;
  source.onended = () => {
    if (ended) return;
    ended = true;
    sounding -= 1;
    on_ended?.(source);
    if (sounding === 0) rest_soon();
  };
  if (rest_timer !== null) clearTimeout(rest_timer);
  rest_timer = null;
  source.start(when);
  sounding += 1;
  return source;
}

export function play_click(): void {
  if (!switches.click) return;
  with_audio((ctx) => {
    if (click_buffer && switches.click) start_buffer(ctx, click_buffer);
  });
}

export function play_default_reminder_sound(): void {
  if (!switches.reminder) return;
  with_audio((ctx) => {
    const buffer = default_buffer;
    if (!buffer || !switches.reminder) return;
    stop_reminder_sound();
    const source = start_buffer(ctx, buffer, ctx.currentTime, (ended) => {
      if (reminder_source === ended) reminder_source = null;
    });
    reminder_source = source;
  });
}

function decode_custom_sound(url: string): Promise<AudioBuffer> {
  const cached = custom_sounds.get(url);
  if (cached) return cached;
  const pending = fetch_bytes(url).then((bytes) => decoding_context().decodeAudioData(bytes));
  custom_sounds.set(url, pending);
  // A sound that failed once is fetched and decoded again next time.
  pending.catch(() => {
    if (custom_sounds.get(url) === pending) custom_sounds.delete(url);
  });
  return pending;
}

/** A reminder's own sound: plays whatever the reminder switch says, alongside the default sound. */
export function play_custom_sound(url: string): void {
  if (!url) return;
  with_audio((ctx) => {
    decode_custom_sound(url)
      .then((buffer) => {
        start_buffer(ctx, buffer);
      })
      .catch((error: unknown) => console.warn("[sound] could not play the reminder's sound:", error));
  });
}

export function stop_reminder_sound(): void {
  const source = reminder_source;
  if (!source) return;
  reminder_source = null;
  try {
    source.stop();
  } catch (error) {
    console.warn("[sound] could not stop the reminder sound:", error);
  }
}

export function is_tap_target(event: Pick<PointerEvent, "button" | "target">): boolean {
  const target = event.target;
  return event.button === 0 && target instanceof Element && target.closest(TEXT_FIELD_SELECTOR) === null;
}

// Stored values are not checked on load; anything but a boolean counts as the default, on.
function switch_value(value: unknown): boolean {
  return typeof value === "boolean" ? value : true;
}

function switches_of(prefs: Pick<Preferences, "soundEnabled" | "reminderSoundEnabled">): SoundSwitches {
  return { click: switch_value(prefs.soundEnabled), reminder: switch_value(prefs.reminderSoundEnabled) };
}

function set_switches(next: SoundSwitches): void {
  switches.click = next.click;
  switches.reminder = next.reminder;
  if (!switches.reminder) stop_reminder_sound();
}

/** Starts the sound module in this page; resolves to its teardown. */
export async function init_sound(
  on_change?: (switches: SoundSwitches) => void,
  options: SoundOptions = {},
): Promise<() => void> {
  const apply = (next: SoundSwitches) => {
    set_switches(next);
    on_change?.({ ...switches });
  };

  try {
    apply(switches_of(await load_prefs()));
  } catch (error) {
    console.warn("[sound] could not read the saved settings, defaulting to on:", error);
    apply({ click: true, reminder: true });
  }

  try {
    await load_click_sound();
  } catch (error) {
    console.warn("[sound] could not load the click sound:", error);
  }

  const on_pointer_down = (event: PointerEvent) => {
    if (is_tap_target(event)) play_click();
  };
  if (options.taps) window.addEventListener("pointerdown", on_pointer_down, true);

  // A context that starts awake rests until the first sound.
  if (sounding === 0) rest_soon();

  const unlisten = await listen_event<unknown>(SOUND_EVENT, (event) => {
    const payload = event.payload;
    if (typeof payload !== "object" || payload === null) return;
    // A member that is not a boolean leaves that switch as it is.
    const { click, reminder } = payload as Record<string, unknown>;
    apply({
      click: typeof click === "boolean" ? click : switches.click,
      reminder: typeof reminder === "boolean" ? reminder : switches.reminder,
    });
  });

  return () => {
    if (options.taps) window.removeEventListener("pointerdown", on_pointer_down, true);
    unlisten();
  };
}

async function save_sound_switches(patch: Partial<Preferences>): Promise<void> {
  const saved = await save_prefs(patch);
  const next = switches_of(saved);
  switches.click = next.click;
  switches.reminder = next.reminder;
  await emit_event(SOUND_EVENT, next);
}

export function set_click_sound_enabled(enabled: boolean): Promise<void> {
  return save_sound_switches({ soundEnabled: enabled });
}

export function set_reminder_sound_enabled(enabled: boolean): Promise<void> {
  return save_sound_switches({ reminderSoundEnabled: enabled });
}
