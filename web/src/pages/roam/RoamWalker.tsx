export function RoamWalker() {
  return null;
}
