// jsdom computes no custom properties, so resolve them the simple way: the last rule in source order
// whose selector matches the element wins (the shared sheet's themed rules are later and more
// specific than the defaults).
import { readFileSync } from "node:fs";
import { join } from "node:path";

export function base_sheet_rules(): CSSStyleRule[] {
  const style = document.createElement("style");
  style.textContent = readFileSync(join(__dirname, "..", "styles", "base.css"), "utf8");
  document.head.append(style);
  const rules = [...(style.sheet as CSSStyleSheet).cssRules].filter(
    (rule): rule is CSSStyleRule => "selectorText" in rule,
  );
  style.remove();
  return rules;
}

export function custom_property(rules: CSSStyleRule[], element: Element, name: string): string {
  let value = "";
  for (const rule of rules) {
    const own = rule.style.getPropertyValue(name);
    if (own && element.matches(rule.selectorText)) value = own.trim();
  }
  return value;
}
