// Reminder categories, stored inside the preferences. Only the main window shows and edits them.
import { load_prefs, save_prefs, default_categories, type Category } from "../../prefs";
import { emit_event, listen_event } from "../../shell";
import { load_reminders, new_reminder_id, save_reminders } from "../../reminders";

export type { Category };

export const CATEGORIES_EVENT = "categories:changed";
export const NEW_CATEGORY_NAME = "New category";
export const CATEGORY_NAME_MAX = 40;

export function is_valid_category(value: unknown): value is Category {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const entry = value as Record<string, unknown>;
  return typeof entry.id === "string" && entry.id !== "" && typeof entry.name === "string";
}

export async function load_categories(): Promise<Category[]> {
  const stored: unknown = (await load_prefs()).categories;
  if (!Array.isArray(stored)) return default_categories.map((category) => ({ ...category }));
  return stored.filter(is_valid_category);
}

export async function save_categories(list: Category[]): Promise<Category[]> {
  await save_prefs({ categories: list });
  await emit_event(CATEGORIES_EVENT, list);
  return list;
}

export async function add_category(name: string): Promise<{ list: Category[]; id: string }> {
  const id = new_reminder_id();
  const trimmed = name.trim();
  const list = [...(await load_categories()), { id, name: trimmed === "" ? NEW_CATEGORY_NAME : trimmed }];
  return { list: await save_categories(list), id };
}

/** Sets the name as typed (not trimmed); a list without the id is saved unchanged. */
export async function rename_category(id: string, name: string): Promise<Category[]> {
  const list = (await load_categories()).map((category) => (category.id === id ? { ...category, name } : category));
  return save_categories(list);
}

/** Removes the category and every reminder in it, the built-in one included. */
export async function delete_category(id: string): Promise<Category[]> {
  const list = await load_categories();
  if (!list.some((category) => category.id === id)) return list;
  const reminders = await load_reminders();
  if (reminders.some((reminder) => reminder.categoryId === id)) {
    await save_reminders(reminders.filter((reminder) => reminder.categoryId !== id));
  }
  return save_categories(list.filter((category) => category.id !== id));
}

/** Delivers every announced list, then the stored one; gives the teardown. */
export async function watch_categories(on_change: (list: Category[]) => void): Promise<() => void> {
  let stopped = false;
  const unlisten = await listen_event<unknown>(CATEGORIES_EVENT, ({ payload }) => {
    if (!stopped && Array.isArray(payload)) on_change(payload as Category[]);
  });
  try {
    const list = await load_categories();
    if (!stopped) on_change(list);
  } catch (error) {
    console.warn("[categories] could not read the list:", error);
  }
  return () => {
    stopped = true;
    unlisten();
  };
}
