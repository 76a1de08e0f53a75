// How a case is named wherever it is listed: "{petitioner} v. {respondent}",
// one name alone, or "Case".
export function formatCaseTitle(
  petitioner: string | null | undefined,
  respondent: string | null | undefined,
): string {
  const first = (petitioner ?? "").trim();
  const second = (respondent ?? "").trim();
  if (first !== "" && second !== "") return `${first} v. ${second}`;
  if (first !== "") return first;
  if (second !== "") return second;
  return "Case";
}
