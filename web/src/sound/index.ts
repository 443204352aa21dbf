export * from "./sound";
