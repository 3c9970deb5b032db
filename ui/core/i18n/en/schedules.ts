// Texts of the schedules part of the tools area beyond the shared key list.
export const schedulesTexts = {};
