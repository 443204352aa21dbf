// Checks that the page build gives exactly the files the native program embeds, and that every page
// loads the shared style sheet before its own and names only files that exist.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";

const dist = join(import.meta.dirname, "..", "dist");

const hashed = (name, ext) => new RegExp(`^/assets/${name}-[A-Za-z0-9_-]+\\.${ext}$`);
const expected = [
  ...["/index.html", "/app.html", "/badge.html", "/emote.html", "/roam.html"],
  ...["zibo", "app", "badge", "emote", "roam", "base"].flatMap((name) => [hashed(name, "js"), hashed(name, "css")]),
  hashed("timers", "js"),
  hashed("reminders", "js"),
  ...["yellow", "orange", "pink", "blue", "mint"].map((color) => `/zibo-${color}.png`),
  "/zibo.png",
  "/click.wav",
  "/default.mp3",
];

function walk(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? walk(path) : [`/${relative(dist, path).split("\\").join("/")}`];
  });
}

const files = walk(dist).sort();
const problems = [];
const unmatched = [...expected];
for (const file of files) {
  const at = unmatched.findIndex((want) => (typeof want === "string" ? want === file : want.test(file)));
  if (at < 0) problems.push(`unexpected file ${file}`);
  else unmatched.splice(at, 1);
}
for (const want of unmatched) problems.push(`missing ${want}`);

const pages = { "/index.html": "zibo", "/app.html": "app", "/badge.html": "badge", "/emote.html": "emote", "/roam.html": "roam" };
for (const [page, name] of Object.entries(pages)) {
  let html;
  try {
    html = readFileSync(join(dist, page), "utf8");
  } catch {
    continue;
  }
  const sheets = [...html.matchAll(/<link rel="stylesheet"[^>]*href="([^"]+)"/g)].map((m) => m[1]);
  if (!hashed("base", "css").test(sheets[0] ?? "") || !hashed(name, "css").test(sheets[1] ?? "") || sheets.length !== 2) {
    problems.push(`${page}: style sheets ${JSON.stringify(sheets)}, expected base then ${name}`);
  }
  for (const [, url] of html.matchAll(/(?:href|src)="(\/[^"]*)"/g)) {
    if (!files.includes(url)) problems.push(`${page}: names ${url}, which is not in the build`);
  }
}

for (const file of files) console.log(`${String(statSync(join(dist, file)).size).padStart(9)}  ${file}`);
if (problems.length) {
  console.error(problems.join("\n"));
  process.exit(1);
}
console.log(`${files.length} files, as expected`);
