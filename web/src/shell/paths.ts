import { invoke_command } from "./bridge";

/** The program's data folder, where the store files lie. */
export function app_config_dir(): Promise<string> {
  return invoke_command<string>("plugin:path|app_config_dir", {});
}

export function join_path(...paths: string[]): Promise<string> {
  return invoke_command<string>("plugin:path|join", { paths });
}
