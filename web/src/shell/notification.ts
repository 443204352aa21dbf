import { invoke_command } from "./bridge";

export type NotificationPermission = "granted" | "denied" | "default";

export interface NotificationContent {
  title: string;
  body: string;
}

export function notification_permitted(): Promise<boolean> {
  return invoke_command<boolean>("plugin:notification|is_permission_granted", {});
}

export function request_notification_permission(): Promise<NotificationPermission> {
  return invoke_command<NotificationPermission>("plugin:notification|request_permission", {});
}

export async function post_notification(content: NotificationContent): Promise<void> {
  await invoke_command("plugin:notification|notify", { title: content.title, body: content.body });
}

/**
 * Posts `content` when notifications are allowed, asking first when they are not yet. A refusal
 * drops it without a word; gives whether it was posted. Failures of the shell reject.
 */
export async function post_permitted_notification(content: NotificationContent): Promise<boolean> {
  const permitted = (await notification_permitted()) || (await request_notification_permission()) === "granted";
  if (!permitted) return false;
  await post_notification(content);
  return true;
}
