// Settings: appearance, sounds, the mascot's picture, colour and size, launch at login, and where
// the preferences file lies.
import { useEffect, useRef, useState, type ChangeEvent, type CSSProperties } from "react";
import { load_prefs, save_prefs, zibo_colors, zibo_image_url, zibo_sizes, type Preferences, type ThemeMode } from "../../prefs";
import { app_config_dir, autostart_disable, autostart_enable, autostart_is_enabled, emit_event, join_path } from "../../shell";
import { init_sound, set_click_sound_enabled, set_reminder_sound_enabled } from "../../sound";
import { init_theme, save_theme } from "../../theme";
import { Group, RowLabel, SectionTitle, Segmented, Switch } from "./controls";
import { picture_accept } from "./images";
import { appearance_hint, has_zibo_picture, image_hint, size_hint, theme_choices } from "./settings_texts";
import { Started } from "./started";
import { prepare_zibo_image } from "./zibo_image";

function message_of(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function SettingsSection() {
  const [prefs, set_prefs] = useState<Preferences | null>(null);
  const [launch, set_launch] = useState<boolean | null>(null);
  const [path, set_path] = useState("");
  const [mode, set_mode] = useState<ThemeMode>("system");
  const [click, set_click] = useState(true);
  const [reminder, set_reminder] = useState(true);
  const [uploading, set_uploading] = useState(false);
  const [picture_error, set_picture_error] = useState<string | null>(null);
  const file_input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const started = new Started();
    started
      .hold(init_sound((switches) => set_click(switches.click)))
      .catch((error: unknown) => console.warn("[settings] sound init failed:", error));
    started
      .hold(init_theme((shown) => set_mode(shown)))
      .catch((error: unknown) => console.warn("[settings] theme init failed:", error));
    (async () => {
      set_prefs(await load_prefs());
      set_launch(await autostart_is_enabled());
      const folder = await app_config_dir();
      set_path(await join_path(folder, "prefs.json"));
    })().catch((error: unknown) => console.warn("[settings] load failed:", error));
    started.hold(init_sound((switches) => set_reminder(switches.reminder))).catch(() => {});
    return () => started.end();
  }, []);

  if (!prefs) return <div className="settings">Loading…</div>;

  const choose_theme = (next: ThemeMode) => {
    set_mode(next);
    save_theme(next).catch((error: unknown) => console.warn("[settings] could not save the theme:", error));
  };

  const toggle_click = () => {
    const next = !click;
    set_click(next);
    set_click_sound_enabled(next).catch((error: unknown) =>
      console.warn("[settings] could not save the sound setting:", error),
    );
  };

  const toggle_reminder = () => {
    const next = !reminder;
    set_reminder(next);
    set_reminder_sound_enabled(next).catch((error: unknown) =>
      console.warn("[settings] could not save the reminder sound setting:", error),
    );
  };

  const save_zibo = async (patch: Partial<Preferences>) => {
    const saved = await save_prefs(patch);
    set_prefs(saved);
    await emit_event("prefs:changed");
  };

  // Colour, size and reset keep the previous values on screen when they fail; nothing more to say.
  const save_quietly = (patch: Partial<Preferences>) => {
    save_zibo(patch).catch(() => {});
  };

  const picked = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    // Cleared at once, so that picking the same file again is noticed.
    input.value = "";
    if (!file) return;
    set_uploading(true);
    set_picture_error(null);
    try {
      await save_zibo({ ziboImage: await prepare_zibo_image(file) });
    } catch (error) {
      set_picture_error(message_of(error));
    } finally {
      set_uploading(false);
    }
  };

  const toggle_launch = async () => {
    if (launch === null) return;
    try {
      await (launch ? autostart_disable() : autostart_enable());
      set_launch(await autostart_is_enabled());
    } catch (error) {
      console.warn("[settings] autostart failed:", error);
    }
  };

  const has_picture = has_zibo_picture(prefs.ziboImage);

  return (
    <div className="settings">
      <SectionTitle>Ruvelo Zibo Settings</SectionTitle>
      <p className="settings__sub">Everything is stored on this computer. Nothing leaves it.</p>

      <Group title="Appearance & sound">
        <div className="row">
          <RowLabel label="Appearance" hint={appearance_hint(mode)} />
          <Segmented label="Appearance" choices={theme_choices} value={mode} onChoose={choose_theme} />
        </div>
        <div className="row">
          <RowLabel label="Click sound" hint="A soft tap when you click the zibo" />
          <Switch checked={click} label="Click sound" onToggle={toggle_click} />
        </div>
        <div className="row">
          <RowLabel
            label="Reminder sound"
            hint="The default sound, for any reminder that has no sound of its own uploaded"
          />
          <Switch checked={reminder} label="Reminder sound" onToggle={toggle_reminder} />
        </div>
      </Group>

      <Group title="Zibo">
        <div className="row">
          <RowLabel label="Image" hint={image_hint(has_picture)} />
          <div className="avatar">
            <input
              ref={file_input}
              className="visually-hidden"
              type="file"
              accept={picture_accept}
              tabIndex={-1}
              aria-hidden="true"
              onChange={(event) => void picked(event)}
            />
            <img className="avatar__preview" src={zibo_image_url(prefs)} alt="" />
            <button type="button" className="btn" disabled={uploading} onClick={() => file_input.current?.click()}>
              {uploading ? "Uploading…" : "Upload"}
            </button>
            {has_picture && (
              <button type="button" className="btn btn--danger" onClick={() => save_quietly({ ziboImage: null })}>
                Reset
              </button>
            )}
          </div>
        </div>
        {picture_error && <p className="avatar__error">{picture_error}</p>}
        {!has_picture && (
          <div className="row">
            <RowLabel
              label="Colour"
              hint="The zibo everywhere it appears -- floating, on the menu bar, and as the tray icon."
            />
            <div className="swatches" role="radiogroup" aria-label="Zibo colour">
              {zibo_colors.map((color) => (
                <button
                  key={color.name}
                  type="button"
                  role="radio"
                  className="swatch"
                  aria-checked={prefs.ziboColor === color.name ? "true" : "false"}
                  aria-label={color.label}
                  title={color.label}
                  style={{ "--swatch": color.swatch } as CSSProperties}
                  onClick={() => save_quietly({ ziboColor: color.name })}
                />
              ))}
            </div>
          </div>
        )}
        <div className="row">
          <RowLabel label="Size" hint={size_hint(prefs.ziboSize)} />
          <div className="sizes sizes--grid5">
            {zibo_sizes.map((size) => (
              <button
                key={size}
                type="button"
                className="size"
                title={`${size} x ${size} pixels`}
                aria-pressed={prefs.ziboSize === size ? "true" : "false"}
                onClick={() => save_quietly({ ziboSize: size })}
              >
                {`${size / 18}×`}
              </button>
            ))}
          </div>
        </div>
        <div className="row">
          <RowLabel label="Launch at login" hint="Adds an autostart entry for your user account" />
          <Switch
            checked={launch === true}
            label="Launch at login"
            disabled={launch === null}
            onToggle={() => void toggle_launch()}
          />
        </div>
      </Group>

      <Group title="Where your data lives">
        <div className="row">
          <div className="row__label">
            Preferences
            <div className="path">{path}</div>
          </div>
        </div>
      </Group>
    </div>
  );
}
