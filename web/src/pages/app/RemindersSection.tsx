import { SectionTitle } from "./controls";

export function RemindersSection() {
  return (
    <div className="settings">
      <SectionTitle>Reminders</SectionTitle>
    </div>
  );
}
