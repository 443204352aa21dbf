export function BadgeView() {
  return null;
}
