export function EmoteCanvas() {
  return null;
}
