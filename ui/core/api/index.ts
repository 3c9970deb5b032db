// The gateway's REST operations, one per endpoint, and the records they carry.
export * from "./types";
export { getJson, postJson, deleteJson, type Json } from "./http";
export * from "./service";
export * from "./threads";
export * from "./skills";
export * from "./todos";
export * from "./memos";
export * from "./profile";
export * from "./backup";
export * from "./models";
export * from "./access";
export * from "./agentTasks";
export * from "./connections";
export * from "./grow";
export * from "./projects";
