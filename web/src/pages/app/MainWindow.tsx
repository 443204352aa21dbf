export function MainWindow() {
  return null;
}
