import { SectionTitle } from "./controls";

export function TimerSection() {
  return (
    <div className="settings">
      <SectionTitle>Timer</SectionTitle>
    </div>
  );
}
