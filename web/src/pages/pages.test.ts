import { readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { desktop } from "../test/fake_shell";

const web = join(__dirname, "..", "..");

// The program commands each page sends as it starts, in this order (others may come between).
const PAGES: [file: string, page: string, title: string, startup: string[]][] = [
  ["index.html", "zibo", "Ruvelo Zibo", ["set_zibo_color", "place_zibo", "apply_hotkeys"]],
  ["app.html", "app", "Ruvelo Zibo", []],
  ["badge.html", "badge", "Ruvelo Zibo — Timer", []],
  ["emote.html", "emote", "Ruvelo Zibo — Emote", []],
  ["roam.html", "roam", "Ruvelo Zibo — Menu Bar", []],
];

/** Whether `wanted` appears in `sent` in its order, with anything between. */
function in_order(sent: string[], wanted: string[]): boolean {
  let next = 0;
  for (const cmd of sent) if (cmd === wanted[next]) next += 1;
  return next === wanted.length;
}

describe.each(PAGES)("%s", (file, page, title, startup) => {
  const doc = new DOMParser().parseFromString(readFileSync(join(web, file), "utf8"), "text/html");

  it("is an English document with its title, an empty root and the page script as a module", () => {
    expect(doc.documentElement.lang).toBe("en");
    expect(doc.title).toBe(title);
    const root = doc.getElementById("root");
    expect(root?.tagName).toBe("DIV");
    expect(root?.childNodes).toHaveLength(0);
    const scripts = [...doc.querySelectorAll("script")];
    expect(scripts.map((s) => [s.type, s.getAttribute("src")])).toEqual([["module", `/src/pages/${page}/main.tsx`]]);
    expect(existsSync(join(web, "src", "pages", page, "main.tsx"))).toBe(true);
  });

  it("mounts its component into the root and starts talking to the core", async () => {
    document.body.innerHTML = '<div id="root"></div>';
    const errors: unknown[] = [];
    const on_error = (event: ErrorEvent) => errors.push(event.error);
    window.addEventListener("error", on_error);
    await desktop.open_page(page, () => import(`./${page}/main.tsx`));
    await desktop.flush();
    window.removeEventListener("error", on_error);
    expect(errors).toEqual([]);
    const sent = desktop.program_calls().map((call) => call.cmd);
    expect(in_order(sent, startup), `sent ${JSON.stringify(sent)}`).toBe(true);
    if (startup.length > 0) expect(document.getElementById("root")).not.toBeEmptyDOMElement();
  });
});

describe("the mascot page's start", () => {
  it("hands the core the default colour, place, size and hot-key of a fresh start", async () => {
    document.body.innerHTML = '<div id="root"></div>';
    await desktop.open_page("zibo", () => import("./zibo/main"));
    await desktop.flush();
    const first = (cmd: string) => desktop.calls_of(cmd)[0]?.args;
    expect(first("set_zibo_color")).toEqual({ color: "yellow" });
    expect(first("place_zibo")).toEqual({ x: null, y: null, size: 126, visible: true });
    expect(first("apply_hotkeys")).toEqual({ timer: "Alt+N" });
    expect(desktop.window("zibo").visible).toBe(true);
  });
});

describe("mount_page", () => {
  it("fails clearly without a root element", async () => {
    document.body.innerHTML = "";
    const { mount_page } = await import("../shell/page");
    expect(() => mount_page(null)).toThrow("the page has no #root element");
  });
});
