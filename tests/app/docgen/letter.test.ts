import { describe, expect, it } from "vitest";
import { EMPTY_LETTER_FOOTER, generateLetterXml } from "../../../app/docgen/builders/letter";
import { serializeClauseUses } from "../../../app/docgen/clauses";
import { buildLetterModel, type LetterFields } from "../../../app/docgen/model";
import { ROSTER, form, paragraphTexts, parseXml } from "./fixtures";

const letter = (fields: Partial<LetterFields>, formFields: Record<string, string> = {}) =>
  generateLetterXml(buildLetterModel(form(formFields), ROSTER, fields));

const SHORTCUT_HE =
  "If I were maintained as Attorney of Record on the court’s files and John decided to bring any subsequent actions against you, he or his attorney could possibly serve new documents on this office on your behalf.  This would enable him to have a short cut in effectuating service.  In order to avoid that, I must remove my name from the court records as your present Attorney of Record.  John would then need to locate you and serve you properly before any actions could proceed in Superior Court.";

describe("the withdrawal letter", () => {
  it("writes the letter on letterhead, paragraph by paragraph", () => {
    const built = letter({
      letterDate: "2026-05-04",
      clientName: " Anna M. Lopez ",
      clientFirstName: "Anna",
      clientEmail: " anna@example.com ",
      opposingFirstName: " John ",
    });
    expect(paragraphTexts(built.xml)).toEqual([
      "Margaret A. Hollis",
      "Attorney at Law",
      "",
      "mhollis@hollisreyes.example",
      "",
      "",
      "",
      "May 4, 2026",
      "",
      "Anna M. Lopez",
      "anna@example.com",
      "",
      "Dear Anna:",
      "",
      "I would like to take this opportunity to thank you, once again, for allowing me to represent you in your recent matter.  I really enjoyed working with you.",
      "",
      "To further protect your rights, I am filing a Notice of Withdrawal as your Attorney of Record.  Please let me take this opportunity to explain the reason for this filing.",
      "",
      SHORTCUT_HE,
      "",
      "Please remember that the filing of this Notice should not be construed as an intention on this firm’s part to no longer provide you with competent service.  We stand ready to assist you at any time that you find you need additional service.  I hope this letter explains the basis for the filing of the Notice of Withdrawal.  If you find that you have any questions regarding it, please do not hesitate to contact our office.",
      "",
      "In the near future, your case file will be moved from our office to an off site storage location and will be retained for a period of two years.  If you wish to review the file or obtain any documents from it, please do not hesitate to contact me.  At the end of two years, your file will be destroyed without further notice to you.  If you do not wish to have your file destroyed at the end of two years, please contact me immediately so that alternate arrangements may be made.  If I do not hear from you in this regard, your silence will be deemed to acknowledge your consent to the destruction of the file two years from the date of the entry of your order.",
      "",
      "I wish you only good things for a bright and happy future.",
      "",
      "Sincerely yours,",
      "",
      "",
      "",
      "Margaret A. Hollis",
      "Attorney at Law",
    ]);
    expect(serializeClauseUses(built.clauseUses)).toBe(
      JSON.stringify(
        [
          "intro-thanks",
          "protect-rights",
          "service-shortcut",
          "future-service",
          "file-storage",
          "closing-wish",
        ].map((name) => ({ clauseId: `wdletter.body.${name}`, version: "1.0.0" })),
      ),
    );
    expect(built.xml).toContain(
      '<w:sectPr><w:footerReference w:type="default" r:id="rId8"/><w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="634" w:right="1440" w:bottom="1800" w:left="1440" w:header="720" w:footer="720" w:gutter="0"/>',
    );
    expect(built.xml).toContain('mc:Ignorable="w14"');
    expect(built.xml).not.toContain("xmlns:wps");
    parseXml(built.xml);
  });

  it("falls back to placeholders without a date, first name, client or other party", () => {
    const lines = paragraphTexts(letter({ includeLetterhead: "false", opposingPronouns: "They/Them" }).xml);
    expect(lines.slice(7, 13)).toEqual(["_____ __, 2026", "", "Anna Maria Lopez", "", "Dear Client:", ""]);
    expect(lines).toContain(
      "If I were maintained as Attorney of Record on the court’s files and the other party decided to bring any subsequent actions against you, they or their attorney could possibly serve new documents on this office on your behalf.  This would enable them to have a short cut in effectuating service.  In order to avoid that, I must remove my name from the court records as your present Attorney of Record.  the other party would then need to locate you and serve you properly before any actions could proceed in Superior Court.",
    );
  });

  it("has no footer and one-inch margins without letterhead", () => {
    const xml = letter({ includeLetterhead: "false" }).xml;
    expect(xml).not.toContain("footerReference");
    expect(xml).toContain('<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440"');
    expect(parseXml(EMPTY_LETTER_FOOTER).documentElement.textContent).toBe("");
    expect(EMPTY_LETTER_FOOTER).toContain("<w:ftr");
  });

  it("escapes the other party's name and uses she/her when asked", () => {
    const built = letter({ opposingFirstName: "Zoë & <Ann> O'Day", opposingPronouns: "She/Her" });
    expect(built.xml).toContain("Zoë &amp; &lt;Ann&gt; O&apos;Day decided");
    expect(paragraphTexts(built.xml).join("\n")).toContain(
      "Zoë & <Ann> O'Day decided to bring any subsequent actions against you, she or her attorney",
    );
    parseXml(built.xml);
  });
});
