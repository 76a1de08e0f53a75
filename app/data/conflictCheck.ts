// The people the firm's cases name, and on which side of each case they stood,
// for the conflict-of-interest check at intake. Archived cases count too: the
// firm's duty to a former client outlives the matter.
import { formatCaseTitle } from "./caseTitle";
import { normalizeCaseStatus, type CaseStatus } from "./caseValues";
import { withDatabaseOr } from "./connection";
import { optionalText, requiredText } from "./rows";

/**
 * Where a person stood in a case: with the firm's client, on the other side,
 * or as a party of a case that does not say which party the firm acts for.
 */
export type CaseSide = "client" | "opposing" | "party";

/** The names a case holds, as stored or as typed in the workspace. */
export interface CaseNames {
  petitioner: string | null;
  respondent: string | null;
  /** "Petitioner" or "Respondent": which party is the firm's client. */
  clientRole: string | null;
  clientName: string | null;
  opposingName: string | null;
}

export interface NamedPerson {
  name: string;
  side: CaseSide;
}

type PartyOfClient = "petitioner" | "respondent" | null;

// The workspace only offers the two words, but a role written by an older
// screen may differ in case or spacing; anything else leaves the side unknown.
function partyOfClient(clientRole: string | null): PartyOfClient {
  const role = (clientRole ?? "").trim().toLowerCase();
  return role === "petitioner" || role === "respondent" ? role : null;
}

/**
 * Everybody a case names, client side first, blank names left out. The client
 * is usually also one of the parties, so the same name on the same side is
 * listed once.
 */
export function peopleOfCase(names: CaseNames): NamedPerson[] {
  const party = partyOfClient(names.clientRole);
  const petitionerSide: CaseSide = party === null ? "party" : party === "petitioner" ? "client" : "opposing";
  const respondentSide: CaseSide = party === null ? "party" : party === "respondent" ? "client" : "opposing";
  const candidates: NamedPerson[] = [
    { name: names.clientName ?? "", side: "client" },
    { name: names.petitioner ?? "", side: petitionerSide },
    { name: names.respondent ?? "", side: respondentSide },
    { name: names.opposingName ?? "", side: "opposing" },
  ];
  const people: NamedPerson[] = [];
  const sideOrder: readonly CaseSide[] = ["client", "opposing", "party"];
  for (const side of sideOrder) {
    for (const candidate of candidates) {
      const name = candidate.name.trim();
      if (candidate.side !== side || name === "") continue;
      if (people.some((person) => person.side === side && person.name === name)) continue;
      people.push({ name, side });
    }
  }
  return people;
}

/** One person named by another case of the firm. */
export interface OtherCasePerson {
  caseId: string;
  /** The case's title as the home list shows it. */
  caseTitle: string;
  status: CaseStatus;
  name: string;
  side: CaseSide;
}

interface CaseNamesRow {
  id: unknown;
  petitioner_name: unknown;
  respondent_name: unknown;
  client_role: unknown;
  client_name: unknown;
  opposing_name: unknown;
  status: unknown;
}

export const LIST_PEOPLE_OF_OTHER_CASES_SQL = `SELECT id, petitioner_name, respondent_name, client_role, client_name, opposing_name, status
  FROM cases
 WHERE id <> $1`;

/**
 * Everybody named by every case of the firm, archived ones included, except
 * the case `caseId` (null for a case not yet saved); [] without a database.
 */
export function listPeopleOfOtherCases(caseId: string | null): Promise<OtherCasePerson[]> {
  return withDatabaseOr([], async (db) => {
    // Case ids are never empty, so "" leaves out nothing and keeps one
    // statement whose parameter both engines type alike.
    const rows = await db.select<CaseNamesRow>(LIST_PEOPLE_OF_OTHER_CASES_SQL, [caseId ?? ""]);
    return rows.flatMap((row) => {
      const petitioner = optionalText(row.petitioner_name);
      const respondent = optionalText(row.respondent_name);
      const known = {
        caseId: requiredText(row.id),
        caseTitle: formatCaseTitle(petitioner, respondent),
        status: normalizeCaseStatus(row.status),
      };
      const people = peopleOfCase({
        petitioner,
        respondent,
        clientRole: optionalText(row.client_role),
        clientName: optionalText(row.client_name),
        opposingName: optionalText(row.opposing_name),
      });
      return people.map((person) => ({ ...known, ...person }));
    });
  });
}

export const conflictCheckOperations = { listPeopleOfOtherCases } as const;
