// The two schedule editors of an expanded reminder card.
import { per_day_choices } from "../../prefs";
import { format_clock, parse_clock, spread_slots, weekdays, type Reminder } from "../../reminders";
import { fixed_note, spread_note, spread_range_unusable, spread_warning, toggle_day } from "./card_texts";

export type EditAction = (patch: Partial<Reminder>, save?: boolean) => void;

export interface ScheduleEditorProps {
  reminder: Reminder;
  next: number | null;
  now: number;
  edit: EditAction;
}

/** A time field's change: saved only when it reads as a time. */
function time_edit(edit: EditAction, field: "time" | "from" | "to", value: string): void {
  edit({ [field]: value }, parse_clock(value) !== null);
}

export function FixedScheduleEditor({ reminder, next, now, edit }: ScheduleEditorProps) {
  const days = reminder.days ?? [];
  return (
    <>
      <div className="rem__when">
        <input
          className="field rem__time"
          type="time"
          aria-label="Time"
          value={reminder.time ?? ""}
          onChange={(event) => time_edit(edit, "time", event.target.value)}
        />
        <div className="days">
          {weekdays.map((day) => (
            <button
              key={day.day}
              type="button"
              className="day"
              aria-label={day.name}
              title={day.name}
              aria-pressed={days.includes(day.day) ? "true" : "false"}
              onClick={() => edit({ days: toggle_day(days, day.day) })}
            >
              {day.short}
            </button>
          ))}
        </div>
      </div>
      <p className="rem__note">{fixed_note(reminder, next, now)}</p>
    </>
  );
}

export function SpreadScheduleEditor({ reminder, next, now, edit }: ScheduleEditorProps) {
  const unusable = spread_range_unusable(reminder);
  return (
    <>
      <div className="sizes">
        {per_day_choices.map((count) => (
          <button
            key={count}
            type="button"
            className="size"
            aria-pressed={reminder.perDay === count ? "true" : "false"}
            onClick={() => edit({ perDay: count })}
          >
            {count}
          </button>
        ))}
      </div>
      <div className="hours">
        <input
          className="field hours__field"
          type="time"
          aria-label="First reminder"
          value={reminder.from ?? ""}
          onChange={(event) => time_edit(edit, "from", event.target.value)}
        />
        <span className="hours__and">to</span>
        <input
          className="field hours__field"
          type="time"
          aria-label="Last reminder"
          value={reminder.to ?? ""}
          onChange={(event) => time_edit(edit, "to", event.target.value)}
        />
      </div>
      {unusable ? (
        <p className="rem__warn">{spread_warning(reminder)}</p>
      ) : (
        <>
          <p className="rem__note">{spread_note(reminder, next, now)}</p>
          <div className="rem__slots">
            {spread_slots(reminder, now).map((slot) => (
              <span key={slot} className="rem__slot" aria-current={slot === next ? "time" : undefined}>
                {format_clock(slot)}
              </span>
            ))}
          </div>
        </>
      )}
    </>
  );
}
