// The Reminders section's working copy: edits land at once on screen and are written 400 ms after
// the last of them; category names are saved per category on their own delay.
import {
  add_reminder,
  delete_reminder,
  load_reminders,
  save_reminders,
  switch_reminder_kind,
  update_reminder,
  type Reminder,
  type ReminderKind,
} from "../../reminders";
import { emit_event } from "../../shell";
import { add_category, delete_category, NEW_CATEGORY_NAME, rename_category, type Category } from "./categories";
import { list_to_save } from "./reminder_saving";

export const SAVE_DELAY_MS = 400;

export interface EditorView {
  show_reminders(list: Reminder[]): void;
  show_categories(list: Category[]): void;
  show_error(text: string | null): void;
  expand(update: (current: string | null) => string | null): void;
  /** Focus the element with this id once the screen has updated; select its text when asked. */
  focus_later(element_id: string, select: boolean): void;
}

type Handle = ReturnType<typeof setTimeout>;

function text_of(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export class RemindersEditor {
  reminders: Reminder[] | null = null;
  categories: Category[] | null = null;
  private last_saved: Reminder[] = [];
  private dirty = false;
  private save_timer: Handle | null = null;
  private readonly pending_names = new Set<string>();
  private readonly name_timers = new Map<string, Handle>();
  /** Texts passed unsaved (a half-typed time, an emoji field without an emoji), kept on screen. */
  private readonly unsaved = new Map<string, Partial<Reminder>>();

  constructor(private readonly view: EditorView) {}

  private fail(log: string, error: unknown): void {
    console.warn(log, error);
    this.view.show_error(text_of(error));
  }

  private show(list: Reminder[]): void {
    this.reminders = list;
    this.view.show_reminders(list);
  }

  /** A list as it is stored: the unsaved texts stay on top of it. */
  private take_stored(list: Reminder[]): void {
    this.last_saved = list;
    this.show(list.map((reminder) => ({ ...reminder, ...this.unsaved.get(reminder.id) })));
  }

  receive_reminders(list: Reminder[]): void {
    // While edits wait, this section's own save is what wins.
    if (!this.dirty) this.take_stored(list);
  }

  receive_categories(list: Category[]): void {
    const current = this.categories ?? [];
    const merged = list.map((category) => {
      if (!this.pending_names.has(category.id)) return category;
      return current.find((mine) => mine.id === category.id) ?? category;
    });
    this.categories = merged;
    this.view.show_categories(merged);
  }

  edit(id: string, patch: Partial<Reminder>, save = true): void {
    if (!this.reminders) return;
    const unsaved = { ...this.unsaved.get(id) };
    for (const key of Object.keys(patch) as (keyof Reminder)[]) {
      if (save) delete unsaved[key];
      else (unsaved as Record<string, unknown>)[key] = patch[key];
    }
    if (Object.keys(unsaved).length > 0) this.unsaved.set(id, unsaved);
    else this.unsaved.delete(id);
    this.show(this.reminders.map((reminder) => (reminder.id === id ? { ...reminder, ...patch } : reminder)));
    if (!save) return;
    this.dirty = true;
    this.cancel_save();
    this.save_timer = setTimeout(() => void this.save_now(), SAVE_DELAY_MS);
  }

  private cancel_save(): void {
    if (this.save_timer !== null) clearTimeout(this.save_timer);
    this.save_timer = null;
  }

  async save_now(): Promise<void> {
    this.cancel_save();
    const local = this.reminders;
    if (!this.dirty || !local) return;
    this.dirty = false;
    try {
      const written = await save_reminders(list_to_save(local, await load_reminders(), this.last_saved));
      this.last_saved = written;
      this.view.show_error(null);
    } catch (error) {
      this.fail("[reminders] could not save:", error);
    }
  }

  async add_reminder(category_id: string): Promise<void> {
    try {
      await this.save_now();
      const { list, id } = await add_reminder(category_id);
      this.take_stored(list);
      this.view.expand(() => id);
      this.view.focus_later(`name-${id}`, false);
    } catch (error) {
      this.fail("[reminders] could not add a reminder:", error);
    }
  }

  async delete_reminder(id: string): Promise<void> {
    try {
      await this.save_now();
      this.view.expand((current) => (current === id ? null : current));
      this.take_stored(await delete_reminder(id));
    } catch (error) {
      this.fail("[reminders] could not remove the reminder:", error);
    }
  }

  async toggle(id: string): Promise<void> {
    const reminder = this.reminders?.find((r) => r.id === id);
    if (!reminder || !this.reminders) return;
    const enabled = !reminder.enabled;
    this.show(this.reminders.map((r) => (r.id === id ? { ...r, enabled } : r)));
    try {
      await this.save_now();
      this.take_stored(await update_reminder(id, { enabled }));
    } catch (error) {
      this.fail("[reminders] could not save:", error);
    }
  }

  async switch_kind(id: string, kind: ReminderKind): Promise<void> {
    const reminder = this.reminders?.find((r) => r.id === id);
    if (!reminder || reminder.builtIn === true || reminder.kind === kind) return;
    try {
      await this.save_now();
      // The old kind's half-typed times go with the old kind.
      this.unsaved.delete(id);
      this.take_stored(await switch_reminder_kind(id, kind));
    } catch (error) {
      this.fail("[reminders] could not change the schedule type:", error);
    }
  }

  show_me(id: string): void {
    emit_event("reminders:test", id).catch((error: unknown) => this.fail("[reminders] could not run the preview:", error));
  }

  rename_category(id: string, name: string): void {
    if (!this.categories) return;
    this.categories = this.categories.map((category) => (category.id === id ? { ...category, name } : category));
    this.view.show_categories(this.categories);
    this.pending_names.add(id);
    const previous = this.name_timers.get(id);
    if (previous !== undefined) clearTimeout(previous);
    // Not cancelled when the section goes: a name typed just before still gets saved.
    this.name_timers.set(
      id,
      setTimeout(() => {
        this.name_timers.delete(id);
        this.pending_names.delete(id);
        rename_category(id, name).catch((error: unknown) =>
          this.fail("[reminders] could not save the category's name:", error),
        );
      }, SAVE_DELAY_MS),
    );
  }

  async add_category(): Promise<void> {
    try {
      const { list, id } = await add_category(NEW_CATEGORY_NAME);
      this.receive_categories(list);
      this.view.focus_later(`cat-${id}`, true);
    } catch (error) {
      this.fail("[reminders] could not add a category:", error);
    }
  }

  async delete_category(id: string): Promise<void> {
    if (!this.reminders) return;
    try {
      this.receive_categories(await delete_category(id));
      if (this.reminders) this.show(this.reminders.filter((reminder) => reminder.categoryId !== id));
    } catch (error) {
      this.fail("[reminders] could not delete the category:", error);
    }
  }

  /** The section goes: pending reminder edits are written now. */
  close(): Promise<void> {
    return this.save_now();
  }
}
