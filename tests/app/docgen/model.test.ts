import { describe, expect, it } from "vitest";
import { longDate, normalizeDateInput } from "../../../app/docgen/dates";
import { escapeXml } from "../../../app/docgen/markup";
import {
  buildGenerationModel,
  buildLetterModel,
  buildNoticeModel,
  buildPetitionModel,
  buildWithdrawalModel,
  matterCaptionType,
  parseAddress,
  resolveCourtAddress,
  resolvePronouns,
} from "../../../app/docgen/model";
import { ROSTER, form } from "./fixtures";

describe("pronouns and caption type", () => {
  it.each([
    ["They/Them", "They/Them/Theirs", "them"],
    [" He/Him ", "He/Him/His", "him"],
    ["They/Them/Theirs", "They/Them/Theirs", "them"],
    ["ze/zir", "She/Her/Hers", "her"],
    ["", "She/Her/Hers", "her"],
  ])("%j resolves to %s", (label, full, object) => {
    expect(resolvePronouns(label)).toMatchObject({ label: full, object });
  });

  it.each([
    ["Dissolution", "marriage"],
    [" Legal Separation ", "marriage"],
    ["Post-Decree", ""],
    ["", ""],
  ])("matter %j is captioned %j", (matter, caption) => {
    expect(matterCaptionType(matter)).toBe(caption);
  });
});

describe("addresses", () => {
  it.each([
    [
      "2400 N. Central Ave, Suite 1100, Phoenix, AZ 85004",
      { street: "2400 N. Central Ave, Suite 1100", city: "Phoenix", state: "AZ", zip: "85004" },
    ],
    [
      "1 Main St, Tucson, AZ 85701-1234",
      { street: "1 Main St", city: "Tucson", state: "AZ", zip: "85701-1234" },
    ],
    [
      "1 Main St ,, Tucson, Arizona, 85701",
      { street: "1 Main St", city: "Tucson", state: "Arizona", zip: "85701" },
    ],
    ["Tucson, AZ 85701, USA", { street: "", city: "Tucson", state: "AZ 85701", zip: "USA" }],
    ["1 Main St, Tucson", { street: "1 Main St, Tucson", city: "", state: "", zip: "" }],
    ["1 Main St,, ,Tucson", { street: "1 Main St,, ,Tucson", city: "", state: "", zip: "" }],
    [
      "2400 N Central Avenue Suite 1100 Phoenix AZ 85004",
      { street: "2400 N Central Avenue Suite 1100 Phoenix AZ 85004", city: "", state: "", zip: "" },
    ],
    ["", { street: "", city: "", state: "", zip: "" }],
  ])("%j parses to %j", (address, expected) => {
    expect(parseAddress(address)).toEqual(expected);
  });

  it.each([
    [
      "a one-line address with commas",
      { courtAddress: "201 W. Jefferson Street, Phoenix, AZ 85003" },
      { street: "201 W. Jefferson Street", city: "Phoenix", state: "AZ", zip: "85003" },
    ],
    [
      "a one-line address with a suite keeps every piece before the city",
      { courtAddress: "101 W. Jefferson St, Suite 2, Phoenix, AZ 85003" },
      { street: "101 W. Jefferson St, Suite 2", city: "Phoenix", state: "AZ", zip: "85003" },
    ],
    [
      "a whole one-line address beside a separate city prints its street only",
      { courtAddress: "201 W. Jefferson Street, Phoenix, AZ 85003", courtCity: "Phoenix" },
      { street: "201 W. Jefferson Street", city: "Phoenix", state: "Arizona", zip: "85003" },
    ],
    [
      "an address without commas keeps the address and takes the defaults",
      { courtAddress: "125 W. Washington St" },
      { street: "125 W. Washington St", city: "Phoenix", state: "Arizona", zip: "85003" },
    ],
    [
      "nothing at all",
      {},
      { street: "201 W. Jefferson Street", city: "Phoenix", state: "Arizona", zip: "85003" },
    ],
    [
      "a separate city fills in the other defaults",
      { courtAddress: "110 W. Congress St, Tucson", courtCity: " Tucson " },
      { street: "110 W. Congress St", city: "Tucson", state: "Arizona", zip: "85003" },
    ],
    [
      "a separate ZIP without a street",
      { courtZip: "86001" },
      { street: "201 W. Jefferson Street", city: "Phoenix", state: "Arizona", zip: "86001" },
    ],
  ])("court address: %s", (_case, fields, expected) => {
    expect(resolveCourtAddress(fields)).toEqual(expected);
  });
});

describe("the generation model", () => {
  it("takes roster attorneys in order and the lead by exact name", () => {
    const model = buildGenerationModel(form({ leadAttorney: " Daniel R. Reyes " }), ROSTER, false);
    expect(model.attorneys).toEqual([
      { name: "Margaret A. Hollis", barNo: "021345", email: "mhollis@hollisreyes.example" },
      { name: "Daniel R. Reyes", barNo: "019876", email: "" },
    ]);
    expect(model.leadAttorneyName).toBe("Daniel R. Reyes");
    expect(model.leadAttorney).toEqual({ name: "Daniel R. Reyes", barNo: "019876", email: "" });
    expect(model.firm).toEqual({
      firmName: "Hollis & Reyes Family Law, PLLC",
      firmAddress: "2400 N. Central Avenue, Suite 1100, Phoenix, AZ 85004",
      firmStreet: "2400 N. Central Avenue, Suite 1100",
      firmCity: "Phoenix",
      firmState: "AZ",
      firmZip: "85004",
      firmPhone: "(602) 555-0143",
      firmFax: "(602) 555-0144",
    });
    expect(model.case).toMatchObject({
      petitionerName: "Anna Maria Lopez",
      opposingName: "John Lopez",
      opposingAddress: "77 Desert Willow Lane",
      matterCaptionType: "marriage",
      courtAddress: "201 W. Jefferson Street",
      isNewCase: false,
    });
  });

  it("keeps a lead attorney who is not on the roster, without bar number or email", () => {
    const model = buildGenerationModel(form({ leadAttorney: "Priya N. Castellanos" }), ROSTER, false);
    expect(model.leadAttorney).toEqual({ name: "Priya N. Castellanos", barNo: "", email: "" });
    expect(model.attorneys.map((attorney) => attorney.name)).toEqual([
      "Margaret A. Hollis",
      "Daniel R. Reyes",
    ]);
    expect(buildGenerationModel(form({ leadAttorney: "Priya N. Castellanos" }), [], false).attorneys).toEqual(
      [{ name: "Priya N. Castellanos", barNo: "", email: "" }],
    );
    expect(buildGenerationModel(form({ leadAttorney: "" }), [], false).attorneys).toEqual([]);
  });

  it("gives each template its own document fields and new-case flag", () => {
    const noCaseNumber = form({ caseNumber: "  ", mailingClerk: " Lena Ortiz ", clientPhone: " 555 " });
    expect(buildNoticeModel(noCaseNumber, ROSTER)).toMatchObject({
      case: { isNewCase: true },
      docFields: {
        submissionMonth: "May",
        submissionYear: "2026",
        mailingClerk: "Lena Ortiz",
        opposingRepresentation: "in propria persona",
      },
    });
    expect(buildWithdrawalModel(noCaseNumber, ROSTER)).toMatchObject({
      case: { isNewCase: false },
      docFields: { mailingClerk: " Lena Ortiz ", clientPhone: " 555 ", opposingServiceMethod: "email" },
    });
    expect(buildLetterModel(form(), ROSTER, { clientFirstName: "Anna" }).docFields).toEqual({
      letterDate: "",
      clientName: "",
      clientFirstName: "Anna",
      clientEmail: "",
      opposingFirstName: "",
      opposingPronouns: "He/Him",
      includeLetterhead: "true",
    });
  });

  it("lays the Case Info values over the petition draft, keeping the draft's where the form is blank", () => {
    const draftJson = JSON.stringify({
      county: "Pima",
      caseNo: "D-1",
      petitionerName: "Old Name",
      submissionYear: "2020",
      hasChildren: "true",
      marriageLocation: "Tucson",
    });
    const model = buildPetitionModel(
      form({
        county: "",
        caseNumber: "",
        petitionDraftJson: draftJson,
        submissionMonth: " June ",
        submissionYear: " ",
      }),
      ROSTER,
      new Date(2026, 0, 1),
    );
    expect(model.docFields).toMatchObject({
      county: "Pima",
      caseNo: "D-1",
      petitionerName: "Anna Maria Lopez",
      submissionMonth: "June",
      submissionYear: "2020",
      hasChildren: true,
      marriageLocation: "Tucson",
    });
    expect(model.case.isNewCase).toBe(true);
    expect(
      buildPetitionModel(form({ petitionDraftJson: "null" }), ROSTER, new Date(2026, 0, 1)).docFields,
    ).toMatchObject({
      clientTitle: "WIFE",
      county: "Maricopa",
      submissionYear: "2026",
    });
  });
});

describe("dates and escaping", () => {
  it.each([
    ["2020-03-05", "March 5, 2020"],
    [" 2016-12-31 ", "December 31, 2016"],
    ["2021-02-30", "2021-02-30"],
    ["June 2015", "June 2015"],
    ["", ""],
    // Years below 100 are years of the first century, not the twentieth.
    ["0045-03-05", "March 5, 0045"],
    ["0000-01-01", "January 1, 0000"],
    ["0099-12-31", "December 31, 0099"],
    ["0004-02-29", "February 29, 0004"],
    ["0003-02-29", "0003-02-29"],
  ])("long form of %j is %j", (input, expected) => {
    expect(longDate(input)).toBe(expected);
  });

  it.each([
    ["2020-03-05", "2020-03-05"],
    ["March 5, 2020", "2020-03-05"],
    ["no date", ""],
    ["  ", ""],
    ["0045-03-05", "0045-03-05"],
    ["March 5, 0045", "0045-03-05"],
    ["March 5, 0075", "0075-03-05"],
    ["03/05/0099", "0099-03-05"],
    ["March 5, 1999", "1999-03-05"],
  ])("a date input of %j stores %j", (input, expected) => {
    expect(normalizeDateInput(input)).toBe(expected);
  });

  it("escapes the five markup characters, ampersand first", () => {
    expect(escapeXml(`Smith & <Jones> "Jr" O'Neil &amp;`)).toBe(
      "Smith &amp; &lt;Jones&gt; &quot;Jr&quot; O&apos;Neil &amp;amp;",
    );
    expect(escapeXml(undefined)).toBe("");
  });
});
