// Reminders: one block per category with its reminder cards, and when the next one is due. This
// page follows the list without firing anything; the mascot page fires reminders.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { format_in, next_due_reminder, watch_reminders, type Reminder } from "../../reminders";
import { init_theme } from "../../theme";
import { watch_categories, type Category } from "./categories";
import { SectionTitle } from "./controls";
import { PlusIcon, TrashIcon } from "./icons";
import { ReminderCard } from "./ReminderCard";
import { RemindersEditor } from "./reminders_editor";
import { Started } from "./started";

export const CLOCK_MS = 15_000;

const ABOUT =
  "At the time you set, the zibo streams your emoji up the screen until they vanish under the menu bar -- or sweats, if there is no emoji to stream. That is the whole reminder — there is nothing to dismiss.";

export function next_line(list: readonly Reminder[], now: number): string {
  const due = next_due_reminder(list, now, now);
  return due ? `Next: ${due.reminder.label}, ${format_in(due.at, now)}.` : "Nothing is scheduled.";
}

export function RemindersSection() {
  const [categories, set_categories] = useState<Category[] | null>(null);
  const [reminders, set_reminders] = useState<Reminder[] | null>(null);
  const [now, set_now] = useState(() => Date.now());
  const [error, set_error] = useState<string | null>(null);
  const [expanded, set_expanded] = useState<string | null>(null);
  const focus = useRef<{ id: string; select: boolean } | null>(null);
  const [focus_turn, set_focus_turn] = useState(0);

  const editor_ref = useRef<RemindersEditor | null>(null);
  editor_ref.current ??= new RemindersEditor({
    show_reminders: set_reminders,
    show_categories: set_categories,
    show_error: set_error,
    expand: set_expanded,
    focus_later: (id, select) => {
      focus.current = { id, select };
      set_focus_turn((turn) => turn + 1);
    },
  });
  const editor = editor_ref.current;

  useEffect(() => {
    const started = new Started();
    started.hold(init_theme()).catch((failure: unknown) => console.warn("[reminders] theme init failed:", failure));
    started.hold(watch_categories((list) => editor.receive_categories(list))).catch((failure: unknown) => {
      console.warn("[reminders] could not read categories:", failure);
      set_error(failure instanceof Error ? failure.message : String(failure));
    });
    started
      .hold(watch_reminders({ on_change: (list) => editor.receive_reminders(list) }))
      .catch((failure: unknown) => {
        console.warn("[reminders] could not read the list:", failure);
        set_error(failure instanceof Error ? failure.message : String(failure));
      });
    const clock = setInterval(() => set_now(Date.now()), CLOCK_MS);
    // Watches stop first, so the list written now is not replaced by what they would still bring.
    started.add(() => void editor.close());
    started.add(() => clearInterval(clock));
    return () => started.end();
  }, [editor]);

  useLayoutEffect(() => {
    const target = focus.current;
    if (!target) return;
    const element = document.getElementById(target.id);
    if (!(element instanceof HTMLInputElement)) return;
    focus.current = null;
    element.focus();
    if (target.select) element.select();
  }, [focus_turn, categories, reminders]);

  if (!categories || !reminders) return <div className="settings">Loading…</div>;

  return (
    <div className="settings">
      <SectionTitle>Reminders</SectionTitle>
      <p className="settings__sub">{`${ABOUT} ${next_line(reminders, now)}`}</p>
      {categories.map((category) => (
        <div key={category.id} className="cat">
          <div className="cat__head">
            <input
              id={`cat-${category.id}`}
              className="field cat__title"
              type="text"
              aria-label="Category name"
              maxLength={40}
              value={category.name}
              onChange={(event) => editor.rename_category(category.id, event.target.value)}
            />
            <button
              type="button"
              className="icon-btn cat__del"
              title="Delete category and its reminders"
              aria-label={category.name === "" ? "Delete category" : `Delete ${category.name}`}
              onClick={() => void editor.delete_category(category.id)}
            >
              <TrashIcon size={13} />
            </button>
            <button type="button" className="btn cat__add" onClick={() => void editor.add_reminder(category.id)}>
              <PlusIcon size={13} />
              Add
            </button>
          </div>
          <CategoryCards
            reminders={reminders.filter((reminder) => reminder.categoryId === category.id)}
            now={now}
            expanded={expanded}
            set_expanded={set_expanded}
            editor={editor}
          />
        </div>
      ))}
      <button type="button" className="btn cat-new" onClick={() => void editor.add_category()}>
        <PlusIcon size={13} />
        Add category
      </button>
      {error && <p className="error-text">{error}</p>}
    </div>
  );
}

interface CategoryCardsProps {
  reminders: Reminder[];
  now: number;
  expanded: string | null;
  set_expanded: (update: (current: string | null) => string | null) => void;
  editor: RemindersEditor;
}

function CategoryCards({ reminders, now, expanded, set_expanded, editor }: CategoryCardsProps) {
  if (reminders.length === 0) return <p className="cat__empty">No reminders here yet.</p>;
  return (
    <div className="rem-grid">
      {reminders.map((reminder) => (
        <ReminderCard
          key={reminder.id}
          reminder={reminder}
          now={now}
          expanded={expanded === reminder.id}
          onToggleExpanded={() => set_expanded((current) => (current === reminder.id ? null : reminder.id))}
          onEdit={(patch, save) => editor.edit(reminder.id, patch, save)}
          onSwitch={() => void editor.toggle(reminder.id)}
          onSwitchKind={(kind) => void editor.switch_kind(reminder.id, kind)}
          onShowMe={() => editor.show_me(reminder.id)}
          onDelete={() => void editor.delete_reminder(reminder.id)}
        />
      ))}
    </div>
  );
}
