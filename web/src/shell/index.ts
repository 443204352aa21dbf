export * from "./bridge";
export * from "./store";
export * from "./window";
export * from "./paths";
export * from "./notification";
export * from "./autostart";
