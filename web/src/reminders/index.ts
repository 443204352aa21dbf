// The reminders scheduler, shared by the mascot page (which fires reminders) and the main window
// (which only follows the list).
export * from "./schedule";
export * from "./list";
export * from "./engine";
