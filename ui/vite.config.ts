/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import solid from "vite-plugin-solid";

const unitTestDirs = ["core", "main", "palette", "columns", "agent", "tools", "setup", "settings", "test"];

export default defineConfig({
  plugins: [solid()],
  // Relative asset paths: the desktop shell serves from korvel-app://localhost/,
  // the gateway from its own root.
  base: "./",
  publicDir: "public",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    assetsDir: "assets",
    cssCodeSplit: false,
    // Every supported web view knows <link rel="modulepreload">.
    modulePreload: { polyfill: false },
  },
  test: {
    environment: "jsdom",
    include: unitTestDirs.flatMap((dir) => [`${dir}/**/*.test.ts`, `${dir}/**/*.test.tsx`]),
    server: { deps: { inline: [/solid-js/] } },
  },
});
