export * from "./records";
export * from "./prefs";
