import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppFrame } from "./ui/shell/AppFrame";
import { applyThemeToDocument, resolveInitialTheme } from "./ui/theme/themes";
import "./ui/styles.css";

const container = document.getElementById("root");
if (container === null) throw new Error("The page has no #root element to render into.");

// Before the first frame, so the page never flashes the static theme.
applyThemeToDocument(resolveInitialTheme());

createRoot(container).render(
  <StrictMode>
    <AppFrame />
  </StrictMode>,
);
