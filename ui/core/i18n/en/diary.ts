// Texts of the diary part of the tools area beyond the shared key list.
export const diaryTexts = {
  "diary.previous_month": "Previous month",
  "diary.next_month": "Next month",
};
