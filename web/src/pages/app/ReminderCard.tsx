// One reminder: name, switch and next time; expanded, its schedule, emoji or picture, sound,
// animation, preview and delete. Every change goes through the section's edit action.
import { useRef, useState, type ChangeEvent, type ReactNode } from "react";
import { emoji_picks, first_emoji, glyph_sizes, reminder_durations, type Reminder, type ReminderKind } from "../../reminders";
import { glyph_note, hero_text, label_or_reminder, next_of } from "./card_texts";
import { Segmented, Switch } from "./controls";
import { load_reminder_sound, reminder_sound_accept, shrink_glyph_image } from "./glyph_media";
import { OpenArrowIcon, TrashIcon, UploadIcon } from "./icons";
import { picture_accept } from "./images";
import { FixedScheduleEditor, SpreadScheduleEditor, type EditAction } from "./schedule_editors";

export interface ReminderCardProps {
  reminder: Reminder;
  now: number;
  expanded: boolean;
  onToggleExpanded: () => void;
  onEdit: EditAction;
  onSwitch: () => void;
  onSwitchKind: (kind: ReminderKind) => void;
  onShowMe: () => void;
  onDelete: () => void;
}

const kind_choices = [
  { value: "fixed" as const, label: "At a time" },
  { value: "spread" as const, label: "Spread across a day" },
];

export function ReminderCard(props: ReminderCardProps) {
  const { reminder, now, expanded, onToggleExpanded, onEdit, onSwitch } = props;
  const next = next_of(reminder, now);
  const name = label_or_reminder(reminder);
  // Held by the card, not its lower part: collapsing it keeps an error and a running upload.
  const picture = useUpload(shrink_glyph_image, (url) => onEdit({ glyphImage: url }));
  const sound = useUpload(load_reminder_sound, (url) => onEdit({ sound: url }));
  return (
    <section className="rem" data-off={reminder.enabled ? undefined : ""} data-expanded={expanded ? "" : undefined}>
      <div className="rem__card-top">
        <input
          id={`name-${reminder.id}`}
          className="field rem__name"
          type="text"
          aria-label="Reminder name"
          maxLength={40}
          value={reminder.label}
          onChange={(event) => onEdit({ label: event.target.value })}
        />
        <span className="rem__glyph-chip" aria-hidden="true" title={reminder.glyphImage ? undefined : reminder.emoji}>
          {reminder.glyphImage ? <img src={reminder.glyphImage} alt="" /> : reminder.emoji}
        </span>
        <Switch checked={reminder.enabled} label={`${reminder.label} on`} onToggle={onSwitch} />
      </div>
      <div className="rem__card-foot">
        <button
          type="button"
          className="rem__hero"
          aria-expanded={expanded}
          aria-label={`${expanded ? "Collapse" : "Expand"} ${name}`}
          onClick={onToggleExpanded}
        >
          {hero_text(reminder, next)}
        </button>
        <button
          type="button"
          className="rem__arrow"
          aria-expanded={expanded}
          aria-label={expanded ? "Show less" : "Show more"}
          onClick={onToggleExpanded}
        >
          <OpenArrowIcon size={14} />
        </button>
      </div>
      {expanded && <ExpandedCard {...props} next={next} picture={picture} sound={sound} />}
    </section>
  );
}

function Block({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="rem__block">
      <div className="rem__lab">{label}</div>
      {children}
    </div>
  );
}

function message_of(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** A hidden file input and the state of one upload block. */
function useUpload(prepare: (file: File) => Promise<string>, store: (url: string) => void) {
  const input = useRef<HTMLInputElement>(null);
  const [running, set_running] = useState(false);
  const [error, set_error] = useState<string | null>(null);
  const picked = async (event: ChangeEvent<HTMLInputElement>) => {
    const field = event.currentTarget;
    const file = field.files?.[0];
    // Cleared at once, so that picking the same file again is noticed.
    field.value = "";
    if (!file) return;
    set_running(true);
    set_error(null);
    try {
      store(await prepare(file));
    } catch (failure) {
      set_error(message_of(failure));
    } finally {
      set_running(false);
    }
  };
  return { input, running, error, picked, open: () => input.current?.click() };
}

function UploadButtons(props: { running: boolean; set: boolean; empty_text: string; open: () => void; remove: () => void }) {
  return (
    <>
      <button type="button" className="btn" disabled={props.running} onClick={props.open}>
        {!props.running && <UploadIcon size={14} />}
        {props.running ? "Uploading…" : props.set ? "Replace" : props.empty_text}
      </button>
      {props.set && (
        <button type="button" className="btn btn--danger" onClick={props.remove}>
          Remove
        </button>
      )}
    </>
  );
}

type Upload = ReturnType<typeof useUpload>;

function ExpandedCard(props: ReminderCardProps & { next: number | null; picture: Upload; sound: Upload }) {
  const { reminder, now, next, onEdit, onSwitchKind, onShowMe, onDelete, picture, sound } = props;
  const has_picture = Boolean(reminder.glyphImage);
  const seconds = Math.round(reminder.durationMs / 1000);
  const note = glyph_note(reminder);
  const Editor = reminder.kind === "fixed" ? FixedScheduleEditor : SpreadScheduleEditor;

  const on_emoji = (text: string) => {
    const emoji = first_emoji(text);
    if (emoji !== "") onEdit({ emoji });
    else onEdit({ emoji: text }, false);
  };

  return (
    <div className="rem__expand">
      <Block label="Schedule">
        <Segmented
          label="Schedule type"
          className="rem__kind"
          choices={kind_choices}
          value={reminder.kind}
          disabled={reminder.builtIn === true}
          onChoose={onSwitchKind}
        />
        <Editor reminder={reminder} next={next} now={now} edit={onEdit} />
      </Block>

      <Block label="Emoji or image">
        <div className="emoji" data-dim={has_picture ? "" : undefined}>
          <span className="emoji__preview" aria-hidden="true" title={reminder.emoji}>
            {reminder.emoji}
          </span>
          <input
            className="field emoji__field"
            type="text"
            aria-label="Emoji"
            maxLength={12}
            disabled={has_picture}
            value={reminder.emoji}
            onChange={(event) => on_emoji(event.target.value)}
          />
          <div className="emoji__picks">
            {emoji_picks.map((emoji) => (
              <button
                key={emoji}
                type="button"
                className="emoji__pick"
                aria-label={`Use ${emoji}`}
                aria-pressed={reminder.emoji === emoji ? "true" : "false"}
                disabled={has_picture}
                onClick={() => onEdit({ emoji })}
              >
                {emoji}
              </button>
            ))}
          </div>
        </div>
        <div className="glyph-image">
          <input
            ref={picture.input}
            className="visually-hidden"
            type="file"
            accept={picture_accept}
            tabIndex={-1}
            aria-hidden="true"
            data-upload="picture"
            onChange={(event) => void picture.picked(event)}
          />
          {has_picture && <img className="glyph-image__preview" src={reminder.glyphImage ?? ""} alt="" />}
          <UploadButtons
            running={picture.running}
            set={has_picture}
            empty_text="Upload image or GIF"
            open={picture.open}
            remove={() => onEdit({ glyphImage: null })}
          />
        </div>
        {note && <p className="rem__note">{note}</p>}
        {picture.error && <p className="rem__warn">{picture.error}</p>}
      </Block>

      <Block label="Sound">
        <div className="reminder-sound">
          <input
            ref={sound.input}
            className="visually-hidden"
            type="file"
            accept={reminder_sound_accept}
            tabIndex={-1}
            aria-hidden="true"
            data-upload="sound"
            onChange={(event) => void sound.picked(event)}
          />
          {reminder.sound && <audio className="reminder-sound__preview" controls src={reminder.sound} />}
          <UploadButtons
            running={sound.running}
            set={Boolean(reminder.sound)}
            empty_text="Upload a sound"
            open={sound.open}
            remove={() => onEdit({ sound: null })}
          />
        </div>
        {sound.error && <p className="rem__warn">{sound.error}</p>}
      </Block>

      <Block label="Animation">
        <div className="rem__mini-row">
          <div className="rem__mini">
            <div className="rem__mini-lab">Particle size</div>
            <div className="sizes">
              <button
                type="button"
                className="size"
                aria-pressed={reminder.glyphSize === null ? "true" : "false"}
                onClick={() => onEdit({ glyphSize: null })}
              >
                Auto
              </button>
              {glyph_sizes.map((size) => (
                <button
                  key={size}
                  type="button"
                  className="size"
                  aria-pressed={reminder.glyphSize === size ? "true" : "false"}
                  onClick={() => onEdit({ glyphSize: size })}
                >
                  {size}
                </button>
              ))}
            </div>
          </div>
          <div className="rem__mini">
            <div className="rem__mini-lab">For how long</div>
            <div className="sizes">
              {reminder_durations.map((n) => (
                <button
                  key={n}
                  type="button"
                  className="size"
                  aria-pressed={seconds === n ? "true" : "false"}
                  onClick={() => onEdit({ durationMs: n * 1000 })}
                >
                  {`${n}s`}
                </button>
              ))}
            </div>
          </div>
        </div>
        {reminder.glyphSize !== null && (
          <p className="rem__note">{`Fixed at ${reminder.glyphSize}px, independent of the zibo's own size.`}</p>
        )}
      </Block>

      <div className="rem__foot">
        <button type="button" className="btn" onClick={onShowMe}>
          Show me
        </button>
        {reminder.builtIn === true ? (
          <button type="button" className="btn btn--danger" title="Built in, so it is switched off rather than deleted" onClick={onDelete}>
            Switch off
          </button>
        ) : (
          <button type="button" className="btn btn--danger" onClick={onDelete}>
            <TrashIcon size={14} />
            Delete
          </button>
        )}
      </div>
    </div>
  );
}
