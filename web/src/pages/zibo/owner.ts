// This page is the one owner of the timers engine and the reminders scheduler: only here do timers
// and reminders fire, and the badge, the alarm and the reminder animations are driven from here.
import { format_clock, REMINDERS_TEST_EVENT, watch_reminders, type Reminder } from "../../reminders";
import { invoke_command, listen_event, post_permitted_notification } from "../../shell";
import { play_click, play_custom_sound, play_default_reminder_sound } from "../../sound";
import { watch_timers, type Timer } from "../../timers";
import { Teardowns } from "./teardowns";

export type ZiboMode = "emote" | "sweat" | null;

/** What the owner role may change in the mascot's view. */
export interface OwnerView {
  set_alarm(on: boolean): void;
  set_mode(mode: ZiboMode): void;
}

/** Starts the role alongside the rest of the page's start (without waiting); gives its teardown. */
export type OwnerRole = (view: OwnerView) => () => void;

export const ALARM_MS = 1_000;
export const CLICK_GAP_MS = 150;
export const CLICKS = 3;

/** What the page plays for one reminder. */
export interface EmoteRequest {
  ms: number;
  glyph: string | null;
  image: string | null;
  size: number | null;
  sound: string | null;
  /** Taken instead when the mascot window is hidden. */
  fallback: () => void;
}

export interface OwnerClock {
  now: () => number;
  set_timeout: (run: () => void, ms: number) => unknown;
  clear_timeout: (handle: unknown) => void;
}

const system_clock: OwnerClock = {
  now: () => Date.now(),
  set_timeout: (run, ms) => setTimeout(run, ms),
  clear_timeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export function timer_finished_notification(timer: Pick<Timer, "label">) {
  return { title: "Timer finished", body: timer.label.trim() || "Your timer is up." };
}

export function hidden_reminder_notification(reminder: Pick<Reminder, "label">, slot: number) {
  return {
    title: reminder.label,
    body: `Your ${format_clock(slot)} reminder. The zibo is hidden, so it is sitting this one out.`,
  };
}

function notify_timer_finished(timer: Timer): void {
  post_permitted_notification(timer_finished_notification(timer)).catch((error: unknown) =>
    console.warn("[zibo] could not post the notification:", error),
  );
}

function notify_hidden_reminder(reminder: Reminder, slot: number): void {
  post_permitted_notification(hidden_reminder_notification(reminder, slot)).catch((error: unknown) =>
    console.warn("[zibo] could not post the reminder notification:", error),
  );
}

function has_text(value: string | null | undefined): value is string {
  return typeof value === "string" && value !== "";
}

export function emote_request(reminder: Reminder, slot: number): EmoteRequest {
  const image = has_text(reminder.glyphImage) ? reminder.glyphImage : null;
  const emoji = typeof reminder.emoji === "string" ? reminder.emoji.trim() : "";
  return {
    ms: reminder.durationMs,
    // A picture wins over the emoji.
    glyph: image !== null || emoji === "" ? null : emoji,
    image,
    size: reminder.glyphSize ?? null,
    sound: has_text(reminder.sound) ? reminder.sound : null,
    fallback: () => notify_hidden_reminder(reminder, slot),
  };
}

/** The role with its own clock, so tests can move time by hand. */
export function owner_role(clock: OwnerClock = system_clock): OwnerRole {
  return (view) => {
    const teardowns = new Teardowns();
    const pending = new Set<unknown>();
    let stopped = false;
    let badge_shown: boolean | null = null;
    let mode_timer: unknown = null;
    let reminders: Reminder[] = [];

    const later = (run: () => void, ms: number): unknown => {
      const handle = clock.set_timeout(() => {
        pending.delete(handle);
        run();
      }, ms);
      pending.add(handle);
      return handle;
    };
    const cancel = (handle: unknown) => {
      if (handle === null || !pending.delete(handle)) return;
      clock.clear_timeout(handle);
    };

    const on_timers = (list: Timer[]) => {
      const shown = list.length > 0;
      if (shown === badge_shown) return;
      badge_shown = shown;
      invoke_command(shown ? "show_badge" : "hide_badge").catch((error: unknown) =>
        console.warn("[zibo] could not toggle the timer badge:", error),
      );
    };

    const on_complete = (timer: Timer) => {
      // Each finished timer ends its own alarm; a later one does not put off an earlier clear.
      view.set_alarm(true);
      later(() => view.set_alarm(false), ALARM_MS);
      play_click();
      for (let i = 1; i < CLICKS; i++) later(play_click, i * CLICK_GAP_MS);
      notify_timer_finished(timer);
    };

    const play_reminder = async (request: EmoteRequest) => {
      const visible = await invoke_command<unknown>("zibo_visible").then(
        (answer) => answer !== false,
        (error: unknown) => {
          console.warn("[zibo] could not check visibility:", error);
          return true;
        },
      );
      if (stopped) return;
      if (!visible) {
        request.fallback();
        return;
      }
      view.set_mode(request.glyph !== null || request.image !== null ? "emote" : "sweat");
      cancel(mode_timer);
      mode_timer = later(() => {
        mode_timer = null;
        view.set_mode(null);
      }, request.ms);
      if (request.sound !== null) play_custom_sound(request.sound);
      else play_default_reminder_sound();
      const { ms, glyph, image, size } = request;
      invoke_command("start_emote", { ms, glyph, image, size }).catch((error: unknown) =>
        console.warn("[zibo] could not start the overlay:", error),
      );
    };

    const timers = watch_timers({ ...clock, on_change: on_timers, on_complete });
    teardowns.adopt(timers);
    timers.catch((error: unknown) => console.warn("[zibo] timers failed to start:", error));

    const scheduler = (async () => {
      const stop_test = await listen_event<unknown>(REMINDERS_TEST_EVENT, ({ payload }) => {
        const reminder = reminders.find((entry) => entry.id === payload);
        if (reminder && !stopped) void play_reminder(emote_request(reminder, clock.now()));
      });
      try {
        const stop_scheduler = await watch_reminders({
          now: clock.now,
          on_change: (list) => (reminders = list),
          on_fire: (reminder, slot) => void play_reminder(emote_request(reminder, slot)),
        });
        return () => {
          stop_scheduler();
          stop_test();
        };
      } catch (error) {
        stop_test();
        throw error;
      }
    })();
    teardowns.adopt(scheduler);
    scheduler.catch((error: unknown) => console.warn("[zibo] reminders failed to start:", error));

    return () => {
      stopped = true;
      for (const handle of pending) clock.clear_timeout(handle);
      pending.clear();
      teardowns.run();
    };
  };
}

export const start_owner_role: OwnerRole = owner_role();
