// The strip over the menu bar: a small mascot that pops in at the status item, hops about the free
// part of the menu bar, and walks back and pops out when menu-bar mode ends.
import { useEffect, useRef, useState } from "react";
import { default_preferences, load_prefs, zibo_image_url } from "../../prefs";
import { invoke_command, listen_event } from "../../shell";
import { Walker, read_bounds, read_track, walker_size, type WalkerView } from "./walker";

interface Picture {
  custom: string | null;
  sprite: string;
}

function class_names(...names: (string | false)[]): string {
  return names.filter(Boolean).join(" ");
}

function transform(x: number, dir: number): string {
  return `translateX(${x}px) scaleX(${dir})`;
}

function custom_picture(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

export function RoamWalker() {
  const [view, set_view] = useState<WalkerView>({ track: null, phase: "hidden", dir: -1 });
  const [picture, set_picture] = useState<Picture>(() => ({ custom: null, sprite: zibo_image_url(default_preferences) }));
  const element = useRef<HTMLDivElement>(null);
  const walker = useRef<Walker | null>(null);
  walker.current ??= new Walker({
    apply_transform: (x, dir) => {
      if (element.current) element.current.style.transform = transform(x, dir);
    },
    changed: set_view,
    hidden: () => {
      invoke_command("roam_hidden").catch((error: unknown) => console.warn("[roam] could not hide:", error));
    },
  });

  useEffect(() => {
    const w = walker.current!;
    let gone = false;

    const reload = async () => {
      const prefs = await load_prefs();
      if (gone) return;
      set_picture({ custom: custom_picture(prefs.ziboImage), sprite: zibo_image_url(prefs) });
      if (w.track) w.size = walker_size(w.track.h);
    };

    const subscriptions = [
      listen_event("roam:track", ({ payload }) => {
        const track = read_track(payload);
        if (track) w.on_track(track);
        else console.warn("[roam] ignored a malformed track:", payload);
      }),
      listen_event("roam:bounds", ({ payload }) => {
        const bounds = read_bounds(payload);
        if (bounds) w.on_bounds(bounds);
        else console.warn("[roam] ignored malformed bounds:", payload);
      }),
      listen_event("roam:leave", () => w.on_leave()),
      listen_event("prefs:changed", () => {
        reload().catch((error: unknown) => console.warn("[roam] prefs reload failed:", error));
      }),
    ];

    (async () => {
      await reload();
      await Promise.all(subscriptions);
      if (!gone) await invoke_command("roam_ready");
    })().catch((error: unknown) => console.warn("[roam] setup failed:", error));

    return () => {
      gone = true;
      w.dispose();
      for (const subscription of subscriptions) subscription.then((unlisten) => unlisten(), () => {});
    };
  }, []);

  const { track, phase, dir } = view;
  if (!track || phase === "hidden") return <div className="track" />;
  const w = walker.current;
  const size = w.size;
  const waddle = phase === "walk" && !picture.sprite.startsWith("data:image/gif");
  return (
    <div className="track">
      <div
        ref={element}
        className="walker"
        style={{ bottom: `${Math.floor((track.h - size) / 2)}px`, transform: transform(w.x, dir) }}
      >
        <div className={class_names("body", phase === "enter" && "body--enter", phase === "exit" && "body--exit")}>
          <img
            src={picture.sprite}
            alt=""
            draggable={false}
            width={size}
            height={size}
            style={{ width: `${size}px`, height: `${size}px` }}
            className={class_names(
              "sprite",
              picture.custom ? "sprite--custom" : "sprite--pixel",
              waddle && "sprite--waddle",
              phase === "idle" && "sprite--idle",
            )}
          />
        </div>
      </div>
    </div>
  );
}
