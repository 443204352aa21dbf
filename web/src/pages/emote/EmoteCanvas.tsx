// The emote overlay: one canvas over the whole window; the particles are drawn by the page's
// frame loop, never through React.
import { useEffect, useRef } from "react";
import { start_emote_page } from "./emote_page";

export function EmoteCanvas() {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => start_emote_page(canvas.current), []);
  return <canvas ref={canvas} className="emote" />;
}
