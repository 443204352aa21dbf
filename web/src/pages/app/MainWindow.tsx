// The main window: the sidebar of three sections and the one section shown, mounted only while shown.
import { useEffect, useState } from "react";
import { invoke_command, listen_event } from "../../shell";
import { RemindersSection } from "./RemindersSection";
import { SettingsSection } from "./SettingsSection";
import { TimerSection } from "./TimerSection";
import { is_section, main_sections, type SectionKey } from "./sections";
import { Started } from "./started";

const section_components: Record<SectionKey, () => React.JSX.Element> = {
  reminders: RemindersSection,
  timer: TimerSection,
  settings: SettingsSection,
};

export function MainWindow() {
  const [section, set_section] = useState<SectionKey>("reminders");

  useEffect(() => {
    const started = new Started();
    // Setting the key that is already current is a no-op for React state, so nothing remounts.
    const listening = started.hold(
      listen_event<unknown>("app:section", ({ payload }) => {
        if (is_section(payload)) set_section(payload);
      }),
    );
    // The window is shown only once the page listens for the section it is opened on.
    listening
      .then(() => (started.is_ended ? undefined : invoke_command("app_ready")))
      .catch((failure: unknown) => console.warn("[app] could not report the page ready:", failure));
    return () => started.end();
  }, []);

  const Section = section_components[section];
  return (
    <div className="app-shell">
      <nav className="app-sidebar">
        <div className="app-sidebar__brand">
          <img src="/zibo.png" alt="" width={22} height={22} />
          Ruvelo Zibo
        </div>
        <div className="app-nav">
          {main_sections.map(({ key, label, icon: SectionIcon }) => (
            <button
              key={key}
              type="button"
              className="app-nav__item"
              aria-current={key === section ? "true" : "false"}
              onClick={() => set_section(key)}
            >
              <SectionIcon size={16} />
              {label}
            </button>
          ))}
        </div>
      </nav>
      <main className="app-content">
        <Section key={section} />
      </main>
    </div>
  );
}
