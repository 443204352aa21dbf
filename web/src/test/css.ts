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

// A small cascade for the style tests: which declaration of a property wins on an element, taking
// importance, specificity and source order into account. Pointer and focus states are simulated:
// the states named in `states` match, all others do not.
export type PseudoState = "hover" | "active" | "focus" | "focus-visible";

export interface SheetRule {
  selectors: string[];
  style: CSSStyleDeclaration;
  order: number;
}

export function sheet_rules(...files: string[]): SheetRule[] {
  const rules: SheetRule[] = [];
  for (const file of files) {
    const style = document.createElement("style");
    // jsdom drops "!important" from values holding var(); keep the mark in a property of its own.
    style.textContent = readFileSync(file, "utf8").replace(
      /([\w-]+)\s*:\s*([^;{}]*?)\s*!important/g,
      "$1: $2; --important-$1: 1",
    );
    document.head.append(style);
    for (const rule of (style.sheet as CSSStyleSheet).cssRules) {
      if (!("selectorText" in rule)) continue;
      const style_rule = rule as CSSStyleRule;
      rules.push({ selectors: split_list(style_rule.selectorText), style: style_rule.style, order: rules.length });
    }
    style.remove();
  }
  return rules;
}

export const base_sheet = join(__dirname, "..", "styles", "base.css");

function split_list(text: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === "(" || c === "[") depth++;
    else if (c === ")" || c === "]") depth--;
    else if (c === "," && depth === 0) {
      parts.push(text.slice(start, i).trim());
      start = i + 1;
    }
  }
  parts.push(text.slice(start).trim());
  return parts.filter(Boolean);
}

type Specificity = [number, number, number];

function add(a: Specificity, b: Specificity): Specificity {
  return [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
}

function compare(a: Specificity, b: Specificity): number {
  return a[0] - b[0] || a[1] - b[1] || a[2] - b[2];
}

function closing(text: string, open: number): number {
  let depth = 0;
  for (let i = open; i < text.length; i++) {
    if (text[i] === "(") depth++;
    else if (text[i] === ")" && --depth === 0) return i;
  }
  return text.length;
}

export function specificity(selector: string): Specificity {
  let total: Specificity = [0, 0, 0];
  let rest = selector;
  // :not(), :is() and :has() count as their most specific argument; :where() counts nothing.
  for (let at = rest.search(/:(not|is|has|where)\(/); at >= 0; at = rest.search(/:(not|is|has|where)\(/)) {
    const open = rest.indexOf("(", at);
    const end = closing(rest, open);
    if (!rest.startsWith(":where", at)) {
      const inner = split_list(rest.slice(open + 1, end)).map(specificity);
      total = add(total, inner.reduce((a, b) => (compare(a, b) >= 0 ? a : b), [0, 0, 0] as Specificity));
    }
    rest = `${rest.slice(0, at)} ${rest.slice(end + 1)}`;
  }
  rest = rest.replace(/\[[^\]]*\]/g, () => {
    total = add(total, [0, 1, 0]);
    return " ";
  });
  for (const token of rest.match(/#[\w-]+|\.[\w-]+|::?[\w-]+(\([^)]*\))?|[a-zA-Z][\w-]*/g) ?? []) {
    if (token.startsWith("#")) total = add(total, [1, 0, 0]);
    else if (token.startsWith("::") || /^[a-zA-Z]/.test(token)) total = add(total, [0, 0, 1]);
    else total = add(total, [0, 1, 0]);
  }
  return total;
}

const PSEUDO = /:(focus-visible|focus|hover|active)(?![\w-])/g;

function matches_in(element: Element, selector: string, states: readonly PseudoState[]): boolean {
  // Pseudo-elements are not the element itself.
  if (/::/.test(selector)) return false;
  // A state that is on matches anything, one that is off nothing; both stay right inside :not().
  const plain = selector.replace(PSEUDO, (_all, state: PseudoState) => (states.includes(state) ? ":is(*)" : ":not(*)"));
  return element.matches(plain);
}

export interface Winner {
  value: string;
  important: boolean;
  selector: string;
}

/** The declaration of `property` that wins on `element` in the given states, or null. */
export function winning(
  rules: readonly SheetRule[],
  element: Element,
  property: string,
  states: readonly PseudoState[] = [],
): Winner | null {
  let best: { winner: Winner; weight: Specificity; order: number } | null = null;
  for (const rule of rules) {
    const value = rule.style.getPropertyValue(property);
    if (!value) continue;
    const important = rule.style.getPropertyValue(`--important-${property}`) !== "";
    for (const selector of rule.selectors) {
      if (!matches_in(element, selector, states)) continue;
      const weight = specificity(selector);
      const better =
        !best ||
        (important !== best.winner.important
          ? important
          : compare(weight, best.weight) > 0 || (compare(weight, best.weight) === 0 && rule.order >= best.order));
      if (better) best = { winner: { value: value.trim(), important, selector }, weight, order: rule.order };
    }
  }
  return best?.winner ?? null;
}
