// A new case's form seeded from the firm defaults stored in the real database.
import { describe, expect, it } from "vitest";
import { useNativeCore } from "../../data/caseStoreHarness";
import { freshDataLayer } from "../../support/freshModules";

useNativeCore();

async function loadWithFirmConfig(config: Readonly<Record<string, string>>) {
  const { DataStore } = await freshDataLayer();
  for (const [key, value] of Object.entries(config)) await DataStore.setFirmConfig(key, value);
  const intake = await import("../../../../app/ui/workspace/intakeFields");
  const { buildSettings } = await import("../../../../app/platform/buildSettings");
  return { ...intake, form: await intake.loadNewCaseForm(), defaultFirmName: buildSettings.defaultFirmName };
}

describe("loadNewCaseForm", () => {
  it("overlays the defaults with every firm default that is not blank, trimmed", async () => {
    const { form, defaultWorkspaceForm, hasCaseDetail, defaultFirmName } = await loadWithFirmConfig({
      "fd.default_county": " Pima ",
      "fd.default_firm_name": "   ",
      "fd.default_firm_address": "12 Court St, Tucson, AZ 85701",
      "fd.default_firm_phone": "",
      "fd.default_firm_fax": "(520) 555-0102",
      "fd.default_submission_month": "March",
      "fd.default_submission_year": "2030",
    });
    expect(form).toEqual({
      ...defaultWorkspaceForm(),
      county: "Pima",
      firmName: defaultFirmName,
      firmAddress: "12 Court St, Tucson, AZ 85701",
      firmFax: "(520) 555-0102",
      submissionMonth: "March",
      submissionYear: "2030",
    });
    expect(hasCaseDetail(form)).toBe(true);
  });

  it.each([
    ["nothing stored", {}, false],
    ["only a default county", { "fd.default_county": "Yuma" }, true],
    ["only blank defaults", { "fd.default_county": "  ", "fd.default_submission_month": "" }, false],
    ["the built-in firm name stored as the firm's own", "builtin", false],
  ] as const)(
    "with %s, a form holding only defaults has case detail: %s",
    async (_name, config, expected) => {
      const { buildSettings } = await import("../../../../app/platform/buildSettings");
      const stored =
        config === "builtin" ? { "fd.default_firm_name": buildSettings.defaultFirmName } : config;
      const { form, hasCaseDetail } = await loadWithFirmConfig(stored);
      expect(hasCaseDetail(form)).toBe(expected);
    },
  );
});
