import { readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { desktop } from "../test/fake_shell";

const web = join(__dirname, "..", "..");

const PAGES: [file: string, page: string, title: string][] = [
  ["index.html", "zibo", "Ruvelo Zibo"],
  ["app.html", "app", "Ruvelo Zibo"],
  ["badge.html", "badge", "Ruvelo Zibo — Timer"],
  ["emote.html", "emote", "Ruvelo Zibo — Emote"],
  ["roam.html", "roam", "Ruvelo Zibo — Menu Bar"],
];

describe.each(PAGES)("%s", (file, page, title) => {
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

  it("mounts its component into the root", async () => {
    document.body.innerHTML = '<div id="root"></div>';
    const errors: unknown[] = [];
    const on_error = (event: ErrorEvent) => errors.push(event.error);
    window.addEventListener("error", on_error);
    await desktop.open_page(page, () => import(`./${page}/main.tsx`));
    await desktop.flush();
    window.removeEventListener("error", on_error);
    expect(errors).toEqual([]);
  });
});

describe("mount_page", () => {
  it("fails clearly without a root element", async () => {
    document.body.innerHTML = "";
    const { mount_page } = await import("../shell/page");
    expect(() => mount_page(null)).toThrow("the page has no #root element");
  });
});
