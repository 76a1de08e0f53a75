import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { defineConfig, type Plugin } from "vite";
import { buildSettingsDefines, devServerPort, readBuildSettings } from "./build-settings";
import { docxShellsPlugin } from "./scripts/docx-shells";

// The packaged page is served from the app's own scheme and reaches nothing
// else; the desktop bridge is injected by the native core as a user script,
// which this policy does not govern. The dev server needs inline scripts for
// its client, so only built pages carry the policy.
export const CONTENT_SECURITY_POLICY = [
  "default-src 'self'",
  "script-src 'self'",
  "style-src 'self' 'unsafe-inline'",
  "img-src 'self' data: blob:",
  "font-src 'self' data:",
  "connect-src 'self'",
  "object-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join("; ");

function contentSecurityPolicy(): Plugin {
  return {
    name: "scrivane-content-security-policy",
    apply: "build",
    transformIndexHtml: () => [
      {
        tag: "meta",
        attrs: { "http-equiv": "Content-Security-Policy", content: CONTENT_SECURITY_POLICY },
        injectTo: "head-prepend",
      },
    ],
  };
}

// The product logo keeps its plain name at the root of the built files (the
// top bar asks for "/scrivane-logo.png"); nothing else from resources/ ships.
const PRODUCT_LOGO = fileURLToPath(new URL("./resources/scrivane-logo.png", import.meta.url));

function productLogo(): Plugin {
  return {
    name: "scrivane-product-logo",
    configureServer(server) {
      server.middlewares.use("/scrivane-logo.png", (_request, response) => {
        response.setHeader("Content-Type", "image/png");
        response.end(readFileSync(PRODUCT_LOGO));
      });
    },
    generateBundle() {
      this.emitFile({ type: "asset", fileName: "scrivane-logo.png", source: readFileSync(PRODUCT_LOGO) });
    },
  };
}

const settings = readBuildSettings();

export default defineConfig({
  root: fileURLToPath(new URL("./app", import.meta.url)),
  // Absolute asset paths: deep routes such as /case/new are answered with
  // index.html, and relative paths would resolve against the route.
  base: "/",
  define: buildSettingsDefines(settings),
  esbuild: { jsx: "automatic" },
  plugins: [contentSecurityPolicy(), docxShellsPlugin(), productLogo()],
  server: { port: devServerPort(settings), strictPort: true },
  preview: { port: devServerPort(settings), strictPort: true },
  build: {
    outDir: "dist",
    assetsDir: "assets",
    sourcemap: false,
    // The files are embedded in the executable and served locally, so bundle
    // size warnings tuned for the network do not apply.
    chunkSizeWarningLimit: 2048,
    // One stylesheet for every screen, loaded with the first page: a screen
    // whose code arrives later is styled from its first frame.
    cssCodeSplit: false,
  },
});
