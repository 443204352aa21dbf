// The reminders scheduler, shared by the mascot page (which fires reminders) and the main window
// (which only follows the list).
export const REMINDERS_EVENT = "reminders:changed";
export const REMINDERS_TEST_EVENT = "reminders:test";
export const REMINDERS_WAKE_EVENT = "wake:reminders";
