import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach, beforeEach } from "vitest";
import { finish_console_check, start_console_check } from "./console";
import { desktop } from "./fake_shell";

// Page modules bind to the bridge when they load, so the fake must be there before any import.
desktop.install();

beforeEach(() => {
  desktop.reset();
  start_console_check();
});

afterEach(() => {
  cleanup();
  finish_console_check();
});
