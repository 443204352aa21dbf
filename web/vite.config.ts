/// <reference types="vitest/config" />
import { fileURLToPath } from "node:url";
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// One HTML document per window; the key names the page's own script and style sheet.
const pages = {
  zibo: here("./index.html"),
  app: here("./app.html"),
  badge: here("./badge.html"),
  emote: here("./emote.html"),
  roam: here("./roam.html"),
};

// The native program embeds a fixed set of files. The two shared modules are entries of their own,
// so their files exist with their whole interface whatever the pages use of them today, and the
// groups keep every piece of shared code in one of three files instead of chunks per combination of
// pages: "base" (React, the bridge, the preferences, the shared style sheet and any other code
// outside src/pages/), "timers" (sounds, theme, timers engine) and "reminders". Code under
// src/pages/<page>/ belongs to that page alone; sharing it between pages would add a file.
const shared_modules = {
  timers: here("./src/timers/index.ts"),
  reminders: here("./src/reminders/index.ts"),
};

const shared_chunks = [
  {
    name: "base",
    test: /[\\/]node_modules[\\/]|[\\/]src[\\/](?!pages[\\/]|timers[\\/]|sound[\\/]|theme[\\/]|reminders[\\/])/,
    priority: 30,
  },
  { name: "timers", test: /[\\/]src[\\/](timers|sound|theme)[\\/]/, priority: 20 },
  { name: "reminders", test: /[\\/]src[\\/]reminders[\\/]/, priority: 10 },
];

// Style sheets first (shared, then the page's own), then the page script and its preloads.
function stylesheets_first(): Plugin {
  const tag = /^[ \t]*<(?:link|script)\b[^>]*>(?:<\/script>)?[ \t]*\n/gm;
  return {
    name: "stylesheets-first",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html) {
        const head = html.match(/<head>[\s\S]*?<\/head>/);
        if (!head) return html;
        const tags = head[0].match(tag) ?? [];
        const rank = (t: string) => (/rel="stylesheet"/.test(t) ? 0 : /<script/.test(t) ? 1 : 2);
        const sorted = [...tags].sort((a, b) => rank(a) - rank(b));
        const rest = head[0].replace(tag, "");
        return html.replace(head[0], rest.replace(/([ \t]*)<\/head>/, `${sorted.join("")}$1</head>`));
      },
    },
  };
}

export default defineConfig({
  plugins: [react(), stylesheets_first()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    sourcemap: false,
    // The web views are current WebKit: no preload polyfill is needed.
    modulePreload: { polyfill: false },
    // Every asset is served from the program's own asset table, never inlined as data URLs.
    assetsInlineLimit: 0,
    rolldownOptions: {
      input: { ...pages, ...shared_modules },
      preserveEntrySignatures: "strict",
      output: {
        entryFileNames: "assets/[name]-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
        codeSplitting: { groups: shared_chunks },
      },
    },
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./src/test/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}"],
    restoreMocks: true,
    unstubGlobals: true,
  },
});
