// Texts of the connection sections (projects, outside services, channels) of the settings beyond the shared key list.
export const connectionsTexts = {};
