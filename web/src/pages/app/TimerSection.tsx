// Timer: start ad-hoc countdowns and manage the running, paused and finished ones. The list on
// screen is always the engine's; this page never fires a timer.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { emit_event } from "../../shell";
import {
  init_theme,
  parse_duration,
  remove_timer,
  start_timer,
  timer_label_from_text,
  toggle_pause,
  watch_timers,
  type Timer,
} from "../../timers";
import { Group, SectionTitle } from "./controls";
import { CloseIcon, PauseIcon, PlayIcon } from "./icons";
import { Started } from "./started";
import { timer_presets, timer_rows, type TimerRow } from "./timer_rows";

function message_of(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function TimerSection() {
  const [list, set_list] = useState<Timer[]>([]);
  const [now, set_now] = useState(() => Date.now());
  const [label, set_label] = useState("");
  const [duration, set_duration] = useState("");
  const [error, set_error] = useState<string | null>(null);
  const label_field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const started = new Started();
    started.hold(init_theme()).catch((failure: unknown) => console.warn("[timer] theme init failed:", failure));
    started
      .hold(
        watch_timers({
          on_change: (next, at) => {
            set_list(next);
            set_now(at);
          },
        }),
      )
      .catch((failure: unknown) => console.warn("[timer] could not read the timers:", failure));
    return () => started.end();
  }, []);

  const start = async (text: string) => {
    const parsed = parse_duration(text);
    if (!parsed.ok) {
      set_error(parsed.reason);
      return;
    }
    try {
      await start_timer(parsed.ms, timer_label_from_text(label));
      await emit_event("timer:started");
    } catch (failure) {
      set_error(message_of(failure));
      return;
    }
    set_label("");
    set_duration("");
    set_error(null);
    label_field.current?.focus();
  };

  const on_duration_key = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    void start(duration);
  };

  const rows = timer_rows(list, now);

  return (
    <div className="settings">
      <SectionTitle>Timer</SectionTitle>
      <p className="settings__sub">
        Set an ad-hoc countdown -- the same one the quick timer hotkey opens, so it shows up on the badge above the
        zibo either way.
      </p>

      <Group title="Start a timer">
        <input
          ref={label_field}
          className="field"
          type="text"
          aria-label="What this timer is for"
          placeholder="What's this for? (optional)"
          autoComplete="off"
          value={label}
          onChange={(event) => set_label(event.target.value)}
        />
        <div className="timer-start">
          {timer_presets.map((preset) => (
            <button key={preset} type="button" className="size" onClick={() => void start(preset)}>
              {preset}
            </button>
          ))}
          <input
            className="field timer-start__field"
            type="text"
            aria-label="Custom duration"
            placeholder="or 90s, 1h30, 2:30…"
            autoComplete="off"
            value={duration}
            onChange={(event) => {
              set_duration(event.target.value);
              set_error(null);
            }}
            onKeyDown={on_duration_key}
          />
        </div>
        {error && <p className="timer-start__error">{error}</p>}
        <div className="timer-start__foot">
          <button type="button" className="btn btn--primary" onClick={() => void start(duration)}>
            Start
          </button>
        </div>
      </Group>

      {rows.length > 0 && (
        <Group title="Timers">
          {rows.map((row) => (
            <TimerRowView key={row.id} row={row} />
          ))}
        </Group>
      )}
    </div>
  );
}

function TimerRowView({ row }: { row: TimerRow }) {
  const pause = () => {
    toggle_pause(row.id).catch((failure: unknown) => console.warn("[timer] could not pause:", failure));
  };
  const remove = () => {
    remove_timer(row.id).catch((failure: unknown) => console.warn("[timer] could not cancel:", failure));
  };
  return (
    <div className="row">
      <div className="row__label">
        {row.title}
        {row.paused && <small>Paused</small>}
      </div>
      <span className="timer-row__time" data-urgent={row.urgent ? "" : undefined}>
        {row.time}
      </span>
      <div className="timer-row__actions">
        {row.pause_label !== null && (
          <button type="button" className="icon-btn" aria-label={row.pause_label} onClick={pause}>
            {row.paused ? <PlayIcon size={13} /> : <PauseIcon size={13} />}
          </button>
        )}
        <button type="button" className="icon-btn" aria-label={row.remove_label} onClick={remove}>
          <CloseIcon size={13} />
        </button>
      </div>
    </div>
  );
}
