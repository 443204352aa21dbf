// Page tests fail on a console warning or error they did not declare: the pages log every failure
// they swallow, so an unexpected line is a fault the test would otherwise hide.
import { format } from "node:util";

export type ConsoleLevel = "warn" | "error";

export interface ConsoleLine {
  level: ConsoleLevel;
  text: string;
  args: unknown[];
}

interface Expectation {
  level: ConsoleLevel;
  pattern: RegExp;
  lines: ConsoleLine[];
}

const originals = { warn: console.warn, error: console.error };
let lines: ConsoleLine[] = [];
let expected: Expectation[] = [];

/**
 * Declares that this test logs at `level` a line matching `pattern` (the line as the console would
 * print it: the arguments formatted and joined by spaces). Every matching line is allowed; at the
 * end of the test at least one must have come. Gives the matching lines, filled in as they come.
 */
export function expect_console(level: ConsoleLevel, pattern: RegExp): ConsoleLine[] {
  const expectation: Expectation = { level, pattern, lines: [] };
  expected.push(expectation);
  // Lines logged before the declaration count too.
  for (const line of lines) if (matches(expectation, line)) expectation.lines.push(line);
  return expectation.lines;
}

/** Every warning and error of this test so far, declared or not. */
export function console_lines(): readonly ConsoleLine[] {
  return lines;
}

function matches(expectation: Expectation, line: ConsoleLine): boolean {
  return expectation.level === line.level && expectation.pattern.test(line.text);
}

function recorder(level: ConsoleLevel) {
  return (...args: unknown[]) => {
    const line = { level, text: format(...args), args };
    lines.push(line);
    for (const expectation of expected) if (matches(expectation, line)) expectation.lines.push(line);
  };
}

export function start_console_check(): void {
  lines = [];
  expected = [];
  console.warn = recorder("warn");
  console.error = recorder("error");
}

/** Restores the console and throws when the test logged an undeclared line or missed a declared one. */
export function finish_console_check(): void {
  console.warn = originals.warn;
  console.error = originals.error;
  const unexpected = lines.filter((line) => !expected.some((expectation) => matches(expectation, line)));
  const missing = expected.filter((expectation) => expectation.lines.length === 0);
  const problems = [
    ...unexpected.map((line) => `unexpected console.${line.level}: ${line.text}`),
    ...missing.map((expectation) => `expected a console.${expectation.level} matching ${expectation.pattern}, none came`),
  ];
  lines = [];
  expected = [];
  if (problems.length > 0) throw new Error(problems.join("\n"));
}
