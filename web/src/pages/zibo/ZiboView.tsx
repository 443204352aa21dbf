// The mascot: the sprite (or the user's picture) filling the window, dragged, clicked and
// double-clicked, and the page that hands the preferences to the core.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore, type PointerEvent } from "react";
import { default_preferences, save_prefs, zibo_image_url } from "../../prefs";
import { invoke_command, listen_event, start_window_drag } from "../../shell";
import { init_sound, load_default_reminder_sound } from "../../sound";
import { init_theme } from "../../theme";
import { apply_prefs, type PrefsView, type ZiboPicture } from "./apply_prefs";
import { BOB_PERIOD_MS, SteppedBob, SWEAT_BOB_PERIOD_MS } from "./bob";
import { PointerGestures } from "./gestures";
import { WARNING_LABEL, warning_tooltip } from "./hotkey_warning";
import { start_owner_role, type OwnerRole, type ZiboMode } from "./owner";
import { save_position } from "./save_position";
import { Teardowns } from "./teardowns";

export const SQUASH_MS = 460;

export interface ZiboViewProps {
  /** The timers and reminders owner role; replaceable so the view can be tried without it. */
  owner?: OwnerRole;
}

function class_names(...names: (string | false | null)[]): string {
  return names.filter(Boolean).join(" ");
}

function subscribe_visibility(changed: () => void): () => void {
  document.addEventListener("visibilitychange", changed);
  return () => document.removeEventListener("visibilitychange", changed);
}

function page_hidden(): boolean {
  return document.visibilityState === "hidden";
}

function stop(event: PointerEvent): void {
  event.stopPropagation();
}

export function ZiboView({ owner = start_owner_role }: ZiboViewProps) {
  const [squash, set_squash] = useState(false);
  const [alarm, set_alarm] = useState(false);
  const [mode, set_mode] = useState<ZiboMode>(null);
  const [warning, set_warning] = useState<string | null>(null);
  const [picture, set_picture] = useState<ZiboPicture>(() => ({
    custom: null,
    sprite: zibo_image_url(default_preferences),
  }));
  // The bob runs forever; nothing is seen of it while the window is hidden, so it rests meanwhile.
  const hidden = useSyncExternalStore(subscribe_visibility, page_hidden);

  const gestures = useRef<PointerGestures | null>(null);
  gestures.current ??= new PointerGestures();
  const squash_clears = useRef(new Set<ReturnType<typeof setTimeout>>());
  const owner_role = useRef(owner);
  const stage = useRef<HTMLDivElement>(null);
  const bob = useRef<SteppedBob | null>(null);

  useEffect(() => {
    const element = stage.current;
    if (!element) return;
    const stepped = new SteppedBob({
      height: () => element.clientHeight,
      scale: () => window.devicePixelRatio,
      raise: (css_px) => {
        element.style.transform = `translateY(${-css_px}px)`;
      },
    });
    bob.current = stepped;
    return () => {
      stepped.stop();
      bob.current = null;
    };
  }, []);

  useEffect(() => {
    bob.current?.set_period(mode === "sweat" ? SWEAT_BOB_PERIOD_MS : BOB_PERIOD_MS);
  }, [mode]);

  useEffect(() => {
    if (hidden) bob.current?.pause();
    else bob.current?.resume();
  }, [hidden]);

  // A later squash does not put off an earlier one's clear.
  const squash_once = useCallback(() => {
    set_squash(true);
    const clears = squash_clears.current;
    const timer = setTimeout(() => {
      clears.delete(timer);
      set_squash(false);
    }, SQUASH_MS);
    clears.add(timer);
  }, []);

  useEffect(() => {
    const teardowns = new Teardowns();
    const view: PrefsView = { show_picture: set_picture, show_warning: set_warning };

    // Each part starts without waiting for the ones before it.
    const sound = init_sound(undefined, { taps: true });
    teardowns.adopt(sound);
    sound
      .then(() => load_default_reminder_sound())
      .catch((error: unknown) => console.warn("[zibo] sound init failed:", error));

    const theme = init_theme();
    teardowns.adopt(theme);
    theme.catch((error: unknown) => console.warn("[zibo] theme init failed:", error));

    apply_prefs(true, view).catch((error: unknown) => console.warn("[zibo] startup failed:", error));

    teardowns.adopt(save_position());

    const no_menu = (event: Event) => event.preventDefault();
    document.addEventListener("contextmenu", no_menu);
    teardowns.add(() => document.removeEventListener("contextmenu", no_menu));

    teardowns.adopt(listen_event("timer:started", () => squash_once()));
    teardowns.adopt(
      listen_event<unknown>("zibo:visibility", ({ payload }) => {
        if (typeof payload === "boolean") save_prefs({ ziboVisible: payload }).catch(() => {});
      }),
    );
    teardowns.adopt(
      listen_event("prefs:changed", () => {
        apply_prefs(false, view).catch((error: unknown) => console.warn("[zibo] reload failed:", error));
      }),
    );

    teardowns.add(owner_role.current({ set_alarm, set_mode }));

    const clears = squash_clears.current;
    teardowns.add(() => {
      for (const timer of clears) clearTimeout(timer);
      clears.clear();
    });
    return () => teardowns.run();
  }, [squash_once]);

  const on_press = (event: PointerEvent) => {
    gestures.current?.press(event.button, { x: event.screenX, y: event.screenY });
  };

  const on_drag_move = (event: PointerEvent) => {
    if (!gestures.current?.move({ x: event.screenX, y: event.screenY })) return;
    // The native drag moves the window from here; its moves reach save_position.
    start_window_drag().catch((error: unknown) => console.warn("[zibo] drag failed:", error));
  };

  const on_release = () => {
    const release = gestures.current?.release(Date.now()) ?? "none";
    if (release === "none") return;
    squash_once();
    if (release === "double_click") {
      invoke_command("open_app", { section: null }).catch((error: unknown) =>
        console.warn("[zibo] open app failed:", error),
      );
    }
  };

  const open_settings = () => {
    invoke_command("open_app", { section: "settings" }).catch(() => {});
  };

  return (
    <div
      ref={stage}
      className={class_names("stage", mode && `stage--${mode}`)}
      data-page-hidden={hidden ? "" : undefined}
      onPointerDown={on_press}
      onPointerMove={on_drag_move}
      onPointerUp={on_release}
      onPointerCancel={on_release}
    >
      <img
        className={class_names(
          "zibo",
          squash && "zibo--squash",
          mode && `zibo--${mode}`,
          alarm && "zibo--alarm",
          picture.custom !== null && "zibo--custom",
        )}
        src={picture.sprite}
        alt="Ruvelo Zibo"
        draggable={false}
      />
      {warning !== null && (
        <button
          type="button"
          className="warn"
          title={warning_tooltip(warning)}
          aria-label={WARNING_LABEL}
          onPointerDown={stop}
          onPointerUp={stop}
          onClick={open_settings}
        />
      )}
    </div>
  );
}
