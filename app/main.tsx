import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { StatusScreen } from "./ui/StatusScreen";
import "./ui/styles.css";

const container = document.getElementById("root");
if (container === null) throw new Error("The page has no #root element to render into.");

createRoot(container).render(
  <StrictMode>
    <StatusScreen />
  </StrictMode>,
);
