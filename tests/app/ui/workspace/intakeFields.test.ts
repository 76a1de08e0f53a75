// @vitest-environment jsdom
// Seeding a case's form, the at-least-one-detail rule, and reaching a field.
import { afterEach, describe, expect, it, vi } from "vitest";
import { WORKSPACE_FORM_KEYS, type WorkspaceFormInput } from "../../../../app/data/workspaceForm";
import { defaultPetitionDraft, parsePetitionDraft } from "../../../../app/docgen/petitionDraft";
import { buildSettings } from "../../../../app/platform/buildSettings";
import {
  INTAKE_FIELDS,
  defaultWorkspaceForm,
  fieldElementId,
  focusField,
  hasCaseDetail,
  loadNewCaseForm,
  tabOfField,
  withDefaultFirmName,
} from "../../../../app/ui/workspace/intakeFields";

const NOW = new Date(2031, 5, 15, 12);
const DEFAULT_FIRM = buildSettings.defaultFirmName;

afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = "";
});

describe("defaultWorkspaceForm", () => {
  it("leaves every field empty except the presets, the year and the default petition draft", () => {
    const form = defaultWorkspaceForm(NOW);
    expect(Object.keys(form).sort()).toEqual([...WORKSPACE_FORM_KEYS].sort());
    const filled = Object.fromEntries(Object.entries(form).filter(([, value]) => value !== ""));
    expect(filled).toEqual({
      submissionYear: "2031",
      opposingRepresentation: "in propria persona",
      opposingServiceMethod: "counsel",
      firmName: DEFAULT_FIRM,
      petitionDraftJson: form.petitionDraftJson,
    });
    expect(parsePetitionDraft(form.petitionDraftJson, NOW)).toEqual(defaultPetitionDraft(NOW));
  });

  it("gives only the defaults when there is no database to read firm defaults from", async () => {
    expect(window.__SCRIVANE__).toBeUndefined();
    const form = await loadNewCaseForm();
    expect(form).toEqual(defaultWorkspaceForm());
    expect(hasCaseDetail(form)).toBe(false);
  });
});

describe("hasCaseDetail", () => {
  const defaults = defaultWorkspaceForm(NOW);
  it.each<[string, WorkspaceFormInput, boolean]>([
    ["the defaults only", defaults, false],
    ["an empty record", {}, false],
    ["a county", { ...defaults, county: "Maricopa" }, true],
    ["a petitioner typed with blanks around it", { ...defaults, petitioner: "  Ada Marsh " }, true],
    ["only blanks in a name", { ...defaults, respondent: "   " }, false],
    ["the firm name set back to the built-in one", { ...defaults, firmName: ` ${DEFAULT_FIRM} ` }, false],
    ["another firm name", { ...defaults, firmName: "Marsh & Vale" }, true],
    ["the firm name cleared", { ...defaults, firmName: "" }, false],
    ["the preset service method, padded", { ...defaults, opposingServiceMethod: " counsel " }, false],
    ["another service method", { ...defaults, opposingServiceMethod: "email" }, true],
    ["the preset representation", { ...defaults, opposingRepresentation: "in propria persona" }, false],
    ["counsel for the other side", { ...defaults, opposingRepresentation: "represented by counsel" }, true],
    ["the current year", { ...defaults, submissionYear: "2031" }, false],
    ["another year", { ...defaults, submissionYear: "2030" }, true],
    ["a submission month", { ...defaults, submissionMonth: "March" }, true],
    [
      "only a changed petition draft",
      { ...defaults, petitionDraftJson: '{"marriageLocation":"Tucson"}' },
      false,
    ],
    ["a lead attorney", { ...defaults, leadAttorney: "Someone" }, true],
    ["an opposing side label", { opposingSide: "Respondent" }, true],
  ])("%s → %s", (_name, form, expected) => {
    expect(hasCaseDetail(form, NOW)).toBe(expected);
  });

  it("compares the year against the current one when no date is given", () => {
    const thisYear = String(new Date().getFullYear());
    expect(hasCaseDetail({ submissionYear: thisYear })).toBe(false);
    expect(hasCaseDetail({ submissionYear: "1999" })).toBe(true);
  });
});

describe("withDefaultFirmName", () => {
  it.each([
    ["", DEFAULT_FIRM],
    ["   ", DEFAULT_FIRM],
    ["Marsh & Vale", "Marsh & Vale"],
  ])("a loaded firm name %j shows as %j, nothing else changes", (stored, shown) => {
    const loaded = { ...defaultWorkspaceForm(NOW), firmName: stored, petitioner: "Ada Marsh" };
    expect(withDefaultFirmName(loaded)).toEqual({ ...loaded, firmName: shown });
  });
});

describe("the field table", () => {
  it("edits every form field but the petition draft once, in form order", () => {
    expect(INTAKE_FIELDS.map((field) => field.key)).toEqual(
      WORKSPACE_FORM_KEYS.filter((key) => key !== "petitionDraftJson"),
    );
  });

  it.each([
    ["county", "case-info"],
    ["opposingRepresentation", "case-info"],
    ["firmFax", "firm-details"],
    ["leadAttorney", "attorneys"],
    ["opposingSide", "service"],
    ["petitionDraftJson", null],
    ["marriageDate", null],
  ])("finds %s on tab %s", (key, tab) => {
    expect(tabOfField(key)).toBe(tab);
  });
});

describe("focusField", () => {
  function addInput(key: string) {
    const input = document.createElement("input");
    input.id = fieldElementId(key);
    const scrollIntoView = vi.fn();
    input.scrollIntoView = scrollIntoView;
    document.body.append(input);
    return { input, scrollIntoView, focus: vi.spyOn(input, "focus") };
  }

  it("scrolls the field into view at once and focuses it 120 ms later without scrolling again", () => {
    vi.useFakeTimers();
    const { input, scrollIntoView, focus } = addInput("judgeName");
    expect(input.id).toBe("case-ws-field-judgeName");
    focusField("judgeName");
    expect(scrollIntoView).toHaveBeenCalledWith({ block: "nearest", behavior: "smooth" });
    vi.advanceTimersByTime(119);
    expect(focus).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(focus).toHaveBeenCalledWith({ preventScroll: true });
    expect(document.activeElement).toBe(input);
    expect(scrollIntoView).toHaveBeenCalledTimes(1);
  });

  it("reaches a field that a tab switch renders only after the call, and ignores one that never appears", () => {
    vi.useFakeTimers();
    focusField("courtZip");
    focusField("nowhere");
    const { input, scrollIntoView } = addInput("courtZip");
    vi.advanceTimersByTime(120);
    expect(scrollIntoView).toHaveBeenCalledTimes(1);
    expect(document.activeElement).toBe(input);
  });
});
