// The shell's per-file key-value store. One content per file for the whole program: what one page
// sets, every other page's handle reads afterwards.
import { invoke_command, type JsonValue } from "./bridge";

export interface StoreHandle {
  readonly path: string;
}

function store_call<T>(op: string, handle: StoreHandle, extra: object = {}): Promise<T> {
  return invoke_command<T>(`plugin:store|${op}`, { path: handle.path, ...extra });
}

/** Opens the store file of that name in the program's data folder; a missing file is an empty store. */
export async function store_open(path: string): Promise<StoreHandle> {
  await invoke_command("plugin:store|load", { path });
  return Object.freeze({ path });
}

/** The key's value, or null when the key is absent. */
export function store_get<T = unknown>(handle: StoreHandle, key: string): Promise<T | null> {
  return store_call<T | null>("get", handle, { key });
}

export async function store_set(handle: StoreHandle, key: string, value: unknown): Promise<void> {
  await store_call("set", handle, { key, value: value === undefined ? null : value });
}

export function store_has(handle: StoreHandle, key: string): Promise<boolean> {
  return store_call<boolean>("has", handle, { key });
}

export function store_delete(handle: StoreHandle, key: string): Promise<boolean> {
  return store_call<boolean>("delete", handle, { key });
}

export async function store_clear(handle: StoreHandle): Promise<void> {
  await store_call("clear", handle);
}

export async function store_reset(handle: StoreHandle): Promise<void> {
  await store_call("reset", handle);
}

export function store_keys(handle: StoreHandle): Promise<string[]> {
  return store_call<string[]>("keys", handle);
}

export function store_values(handle: StoreHandle): Promise<JsonValue[]> {
  return store_call<JsonValue[]>("values", handle);
}

export function store_entries(handle: StoreHandle): Promise<[string, JsonValue][]> {
  return store_call<[string, JsonValue][]>("entries", handle);
}

export function store_length(handle: StoreHandle): Promise<number> {
  return store_call<number>("length", handle);
}

/** Re-reads the file into the store's memory. */
export async function store_reload(handle: StoreHandle): Promise<void> {
  await store_call("reload", handle);
}

/** Writes the whole store to its file; when this resolves the file holds the values. */
export async function store_save(handle: StoreHandle): Promise<void> {
  await store_call("save", handle);
}
