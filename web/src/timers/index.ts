// The shared module of the pages that show or fire timers: sounds, theme and the timers engine.
export * from "../sound";
export * from "../theme";
export * from "./timer";
export * from "./duration";
export * from "./store";
export * from "./engine";
