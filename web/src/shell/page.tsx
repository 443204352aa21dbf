// Every page starts here: the shared style sheet first, then the page's component in #root.
import "../styles/base.css";
import type { ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";

export function mount_page(element: ReactNode, container: Element | null = document.getElementById("root")): Root {
  if (!container) throw new Error("the page has no #root element");
  const root = createRoot(container);
  root.render(element);
  return root;
}
