// The timer badge next to the mascot: the most urgent timer, paused, resumed, dismissed or
// cancelled right there, with a list of the others. The core sizes the window to what this page
// measures and tells it whether it sits below the mascot.
import { useEffect, useRef, useState, type MouseEvent, type PointerEvent } from "react";
import { invoke_command, listen_event } from "../../shell";
import {
  format_remaining,
  init_sound,
  init_theme,
  remove_timer,
  timer_title,
  toggle_pause,
  watch_timers,
  type Timer,
} from "../../timers";
import { badge_look, badge_tooltip, content_size, more_label, row_time } from "./look";
import { BadgePress } from "./press";

function cancel_timer(id: string): void {
  remove_timer(id).catch((error: unknown) => console.warn("[badge] could not cancel the timer:", error));
}

/** Runs a start that gives its teardown later; the teardown runs even when the page went first. */
function started(start: Promise<() => void>, failure: string): () => void {
  let gone = false;
  let teardown: (() => void) | null = null;
  start.then(
    (stop) => (gone ? stop() : (teardown = stop)),
    (error: unknown) => console.warn(failure, error),
  );
  return () => {
    gone = true;
    teardown?.();
  };
}

function keep_from_badge(event: PointerEvent): void {
  event.stopPropagation();
}

export function BadgeView() {
  const [timers, set_timers] = useState<Timer[]>([]);
  const [now, set_now] = useState(() => Date.now());
  const [open, set_open] = useState(false);
  const [below, set_below] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const look = badge_look(timers, now);
  const shown_id = useRef<string | null>(null);
  shown_id.current = look.shown?.id ?? null;
  const press = useRef<BadgePress | null>(null);
  press.current ??= new BadgePress(cancel_timer);

  useEffect(() => {
    const stops = [
      started(init_theme(), "[badge] theme init failed:"),
      started(init_sound(undefined, { taps: false }), "[badge] sound init failed:"),
      started(
        watch_timers({
          on_change: (list, at) => {
            set_timers(list);
            set_now(at);
          },
        }),
        "[badge] could not read the timers:",
      ),
      started(
        listen_event<unknown>("badge:below", ({ payload }) => {
          if (typeof payload === "boolean") set_below(payload);
        }),
        "[badge] could not follow the side:",
      ),
    ];
    const tracker = press.current;
    return () => {
      tracker?.cancel();
      for (const stop of stops) stop();
    };
  }, []);

  const measure = useRef<(() => void) | null>(null);
  useEffect(() => {
    const element = root.current;
    if (!element) return;
    let last = "";
    measure.current = () => {
      const size = content_size(element.getBoundingClientRect());
      if (!size) return;
      const text = `${size.width}x${size.height}`;
      if (text === last) return;
      last = text;
      invoke_command("set_badge_size", size).catch((error: unknown) =>
        console.warn("[badge] could not resize the window:", error),
      );
    };
    measure.current();
    if (typeof ResizeObserver !== "function") return;
    const observer = new ResizeObserver(measure.current);
    observer.observe(element);
    return () => {
      measure.current = null;
      observer.disconnect();
    };
  }, []);
  // WebKitGTK delivers no resize observations to the page of a hidden window, and the badge stays
  // hidden until it has its size: measure after every render as well.
  useEffect(() => measure.current?.());

  const { shown, more, sorted } = look;
  useEffect(() => {
    if (more <= 0) set_open(false);
  }, [more]);

  const on_down = (event: PointerEvent) => press.current?.down(event.button, shown_id.current);
  const on_up = () => {
    if (!press.current?.up() || !look.shown) return;
    const timer = look.shown;
    if (look.state === "done") cancel_timer(timer.id);
    else toggle_pause(timer.id).catch((error: unknown) => console.warn("[badge] could not pause the timer:", error));
  };
  const on_menu = (event: MouseEvent) => {
    event.preventDefault();
    press.current?.cancel();
    if (look.shown) cancel_timer(look.shown.id);
  };

  return (
    <div ref={root} className="badge-root" data-below={below ? "" : undefined}>
      {shown && open && (
        <div className="badge-list">
          {sorted.map((timer) => {
            const title = timer_title(timer);
            return (
              <div key={timer.id} className="badge-list__row" title={title}>
                <span className="badge-list__time">{row_time(timer, now)}</span>
                <span className="badge-list__name">{title}</span>
                <button
                  type="button"
                  className="badge-list__cancel"
                  title="Cancel this timer"
                  aria-label={`Cancel the timer for ${title}`}
                  onClick={() => cancel_timer(timer.id)}
                >
                  ×
                </button>
              </div>
            );
          })}
        </div>
      )}
      {shown && (
        <div
          className="badge"
          data-state={look.state}
          title={badge_tooltip(shown, look.action)}
          onPointerDown={on_down}
          onPointerUp={on_up}
          onPointerLeave={() => press.current?.cancel()}
          onPointerCancel={() => press.current?.cancel()}
          onContextMenu={on_menu}
        >
          <span className="badge__glyph" aria-hidden="true">
            {look.glyph}
          </span>
          <span className="badge__time">{format_remaining(look.remaining)}</span>
          {more > 0 && (
            <button
              type="button"
              className="badge__more"
              aria-expanded={open}
              aria-label={more_label(more)}
              title={more_label(more)}
              onPointerDown={keep_from_badge}
              onPointerUp={keep_from_badge}
              onClick={() => set_open((was) => !was)}
            >
              +{more}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
