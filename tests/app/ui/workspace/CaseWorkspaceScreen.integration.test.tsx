// @vitest-environment jsdom
// The case workspace against the real native core and SQLite: saving a new
// case, generating documents with and without the "Update case record?"
// question, another writer's conflicting save, presses that come twice or on
// two buttons in a row, a document record that fails, and leaving unsaved work.
import { execFileSync } from "node:child_process";
import { readdir } from "node:fs/promises";
import path from "node:path";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DataStore } from "../../../../app/data/dataStore";
import type { Profile } from "../../../../app/data/roster";
import type { WorkspaceForm } from "../../../../app/data/workspaceForm";
import { AuthProvider } from "../../../../app/ui/auth/AuthProvider";
import { PracticeProvider } from "../../../../app/ui/practice/PracticeProvider";
import { AuthGate } from "../../../../app/ui/shell/AuthGate";
import { ThemeProvider } from "../../../../app/ui/theme/ThemeProvider";
import {
  defaultWorkspaceForm,
  INTAKE_FIELDS,
  WORKSPACE_TABS,
} from "../../../../app/ui/workspace/intakeFields";
import { installNativeBridge, type NativeBridgeSession } from "../../support/nativeBridge";
import { watchBridge, type WatchedBridge } from "../../support/watchedBridge";
import { addRosterMember, SESSION_KEY, settledScreen, signInScreenShown } from "../support/signedInHarness";

let bridge: NativeBridgeSession | undefined;
let attorney: Profile;
let downloads: string[];
let core: WatchedBridge;

beforeEach(async () => {
  // The core saves what it converts itself (a PDF) in its download folder.
  bridge = await installNativeBridge({
    env: (tempDir) => ({ SCRIVANE_DOWNLOAD_DIR: path.join(tempDir, "Downloads") }),
  });
  core = watchBridge();
  attorney = await addRosterMember("Margaret Hollis", "attorney", true, "1357");
  // jsdom has no downloads: the generated file is handed over as a click on a
  // link to an object URL, so the test records the link's file name instead.
  downloads = [];
  vi.stubGlobal("URL", Object.assign(URL, { createObjectURL: () => "blob:test", revokeObjectURL: () => {} }));
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
    downloads.push(this.download);
  });
});

afterEach(async () => {
  // What the screens still have under way (a list reload, a usage event) is
  // answered before the core goes away.
  await new Promise((next) => setTimeout(next, 0));
  await waitFor(() => expect(core.inFlight()).toBe(0), { timeout: 10_000 });
  cleanup();
  expect(await bridge?.dispose()).toBe(0);
  bridge = undefined;
});

/** The whole window with the practice profile, as the desktop mounts it. */
function mountWorkspace(path: string, signedIn: Profile | "guest") {
  localStorage.clear();
  localStorage.setItem(
    SESSION_KEY,
    JSON.stringify(signedIn === "guest" ? { kind: "guest" } : { kind: "profile", profileId: signedIn.id }),
  );
  window.history.replaceState({}, "", path);
  return render(
    <ThemeProvider>
      <PracticeProvider>
        <AuthProvider>
          <AuthGate />
        </AuthProvider>
      </PracticeProvider>
    </ThemeProvider>,
  );
}

const control = (key: string) => document.getElementById(`case-ws-field-${key}`) as HTMLInputElement;
const setField = (key: string, value: string) => fireEvent.change(control(key), { target: { value } });
const openTab = (label: string) => fireEvent.click(screen.getByRole("tab", { name: label }));
const generateBar = () => screen.getByRole("region", { name: "Generate actions" });
const generateButton = () => within(generateBar()).getAllByRole("button").at(-1) as HTMLButtonElement;
const saveButton = () => within(generateBar()).getAllByRole("button")[0] as HTMLButtonElement;
const caseIdFromPath = () => window.location.pathname.replace("/case/", "");

const READY_CASE: Partial<WorkspaceForm> = {
  county: "Pima",
  petitioner: "Ana Ruiz",
  respondent: "Ben Ruiz",
  clientRole: "Petitioner",
  pronouns: "She/Her",
  leadAttorney: "Margaret A. Hollis",
  caseNumber: "FC2026-0001",
};

async function storedCase(values: Partial<WorkspaceForm> = READY_CASE): Promise<string> {
  const id = await DataStore.createCaseWithWorkspace({ ...defaultWorkspaceForm(), ...values }, "noa");
  return id;
}

/** Fills a new case's fields, tab by tab. */
function fillNewCase(values: Partial<WorkspaceForm>): void {
  for (const [key, value] of Object.entries(values)) {
    const field = INTAKE_FIELDS.find((candidate) => candidate.key === key);
    const tab = WORKSPACE_TABS.find((candidate) => candidate.id === field?.tab);
    if (tab !== undefined) openTab(tab.label);
    setField(key, value);
  }
}

async function openNewCase(): Promise<void> {
  mountWorkspace("/case/new", attorney);
  await settledScreen("newCase");
  await screen.findByRole("tablist", { name: "Case form tabs" });
}

/** Every request the screen made is answered and its buttons are free again. */
async function settled(): Promise<void> {
  await waitFor(
    () => {
      expect(core.inFlight()).toBe(0);
      expect(saveButton().disabled).toBe(false);
      expect(generateButton().disabled).toBe(false);
    },
    { timeout: 10_000 },
  );
}

/** The screen on its way out, still drawn for its leave animation. */
const leavingScreen = () => document.querySelector<HTMLElement>('.page-transition[data-phase="leaving"]');

async function openStoredCase(id: string, signedIn: Profile | "guest" = attorney): Promise<void> {
  mountWorkspace(`/case/${id}`, signedIn);
  await settledScreen("caseWorkspace");
  await screen.findByRole("tablist", { name: "Case form tabs" });
}

async function generated(): Promise<void> {
  await waitFor(
    () => expect(within(generateBar()).getByText("Document generated and downloaded.")).toBeTruthy(),
    {
      timeout: 10_000,
    },
  );
}

async function auditActions(caseId: string): Promise<string[]> {
  const entries = await DataStore.listAuditLog({ limit: 200 });
  return entries
    .filter((entry) => entry.caseId === caseId)
    .reverse()
    .map((entry) => entry.action);
}

describe("a new case", () => {
  it("refuses an empty save, then saves every field and shows them again on the stored route", async () => {
    mountWorkspace("/case/new", attorney);
    await settledScreen("newCase");
    await screen.findByRole("tablist", { name: "Case form tabs" });
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("New Case");
    expect(screen.getByText("Draft matter — fill in case details below.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Delete Case" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Save Draft" }));
    expect(within(generateBar()).getByText("Add at least one case detail before saving.")).toBeTruthy();
    expect(await DataStore.listCaseSummaries()).toEqual([]);

    // Every editor of every tab gets a value of its own.
    const entered = new Map<string, string>();
    for (const tab of WORKSPACE_TABS) {
      openTab(tab.label);
      for (const field of INTAKE_FIELDS.filter((candidate) => candidate.tab === tab.id)) {
        const value = field.input === "select" ? (field.options?.at(-1)?.value ?? "") : `${field.key} value`;
        setField(field.key, value);
        entered.set(field.key, value);
      }
    }
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("New Case");

    fireEvent.click(screen.getByRole("button", { name: "Save Draft" }));
    await settledScreen("caseWorkspace");
    // The stored case's screen mounts anew and still says what happened.
    await screen.findByText("Saved.");
    const id = caseIdFromPath();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe(
      "petitioner value v. respondent value",
    );

    cleanup();
    await openStoredCase(id);
    for (const tab of WORKSPACE_TABS) {
      openTab(tab.label);
      for (const field of INTAKE_FIELDS.filter((candidate) => candidate.tab === tab.id)) {
        expect([field.key, control(field.key).value]).toEqual([field.key, entered.get(field.key)]);
      }
    }
    // The intake's conflict check goes on record with the case it was taken on for.
    expect(await auditActions(id)).toEqual(["case_created", "conflict_check"]);
  });
});

describe("generating on a stored case", () => {
  it("records each of two generations of an unchanged case without asking, then saves without a conflict", async () => {
    const id = await storedCase();
    await openStoredCase(id);
    expect(screen.getByText("Case No. FC2026-0001 | Pima County")).toBeTruthy();
    expect(generateButton().textContent).toBe("Generate Notice of Appearance ->");
    expect(screen.getByText("No generated documents yet.")).toBeTruthy();

    fireEvent.click(generateButton());
    await generated();
    fireEvent.click(generateButton());
    await waitFor(async () => expect(await DataStore.listDocumentsForCase(id)).toHaveLength(2), {
      timeout: 10_000,
    });
    await generated();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(downloads).toEqual(["NOA_RUIZ_RUIZ.docx", "NOA_RUIZ_RUIZ.docx"]);
    await screen.findByText("Generated Documents | 2 documents");
    const lines = await screen.findAllByText(
      /\| Generated by Margaret Hollis \| Template v1\.1\.0 \| \d+ clauses$/,
    );
    expect(lines).toHaveLength(2);
    expect(await auditActions(id)).toEqual([
      "case_created",
      "generate_backfill",
      "document_generated",
      "generate_backfill",
      "document_generated",
    ]);

    // The stamp the document record left is the screen's own: no conflict.
    openTab("Service");
    setField("judgeName", "Hon. Ada Park");
    fireEvent.click(screen.getByRole("button", { name: "Save Draft" }));
    await within(generateBar()).findByText("Saved.");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect((await DataStore.getCaseWorkspace(id))?.form.judgeName).toBe("Hon. Ada Park");
  });

  it("asks before writing a changed county back; Revert leaves no record, Update records it", async () => {
    const id = await storedCase();
    await openStoredCase(id);
    setField("county", "Maricopa");
    fireEvent.click(generateButton());
    const dialog = await screen.findByRole("dialog", { name: "Update case record?" });
    expect(within(dialog).getByText(/^You are updating/).textContent).toBe(
      'You are updating the case record for Ana Ruiz v. Ben Ruiz. This will apply to all future documents.\n\n• County: from "Pima" to "Maricopa"',
    );
    // The file is already downloaded when the question is asked.
    expect(downloads).toEqual(["NOA_RUIZ_RUIZ.docx"]);
    // A second press while the question is open does nothing.
    fireEvent.click(generateButton());
    fireEvent.click(within(dialog).getByRole("button", { name: "Revert fields" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(control("county").value).toBe("Pima");
    expect(downloads).toHaveLength(1);
    expect(await DataStore.listDocumentsForCase(id)).toEqual([]);
    expect(await auditActions(id)).toEqual(["case_created"]);

    setField("county", "Maricopa");
    fireEvent.click(generateButton());
    const again = await screen.findByRole("dialog", { name: "Update case record?" });
    fireEvent.click(within(again).getByRole("button", { name: "Update case and record document" }));
    await generated();
    expect((await DataStore.getCaseWorkspace(id))?.form.county).toBe("Maricopa");
    expect(await DataStore.listDocumentsForCase(id)).toHaveLength(1);
    expect(screen.getByText("Case No. FC2026-0001 | Maricopa County")).toBeTruthy();
  });

  it("shows who changed the case meanwhile and reloads it, for a save and for a generation", async () => {
    const id = await storedCase();
    await openStoredCase(id);
    const stored = await DataStore.getCaseWorkspace(id);
    if (stored === null) throw new Error("case missing");
    await DataStore.saveCaseWorkspace(id, { ...stored.form, judgeName: "Hon. Other" }, "noa", {
      expectedCaseUpdatedAt: stored.caseUpdatedAt,
      actorId: null,
      actorName: "Daniel Reyes",
    });

    setField("caseNumber", "FC-MINE");
    fireEvent.click(screen.getByRole("button", { name: "Save Draft" }));
    const dialog = await screen.findByRole("dialog", { name: "Case was updated elsewhere" });
    expect(within(dialog).getByText(/^This case/).textContent).toBe(
      "This case was updated by Daniel Reyes while you were editing. Review their changes and try again.",
    );
    expect(within(generateBar()).getByText("Save blocked: case was updated elsewhere.")).toBeTruthy();
    // Their change replaced the unsaved edit on screen.
    await waitFor(() => expect(control("caseNumber").value).toBe("FC2026-0001"));
    openTab("Service");
    expect(control("judgeName").value).toBe("Hon. Other");
    fireEvent.click(within(dialog).getByRole("button", { name: "OK" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    // After the reload the screen holds the current stamp and saves.
    fireEvent.click(screen.getByRole("button", { name: "Save Draft" }));
    await within(generateBar()).findByText("Saved.");

    // A generation checks the stamp before building anything.
    const current = await DataStore.getCaseWorkspace(id);
    if (current === null) throw new Error("case missing");
    await DataStore.setCaseStatus(id, "archived", {
      expectedCaseUpdatedAt: current.caseUpdatedAt,
      actorId: null,
      actorName: "Paul Ortega",
    });
    fireEvent.click(generateButton());
    const second = await screen.findByRole("dialog", { name: "Case was updated elsewhere" });
    expect(within(second).getByText(/Paul Ortega/)).toBeTruthy();
    expect(within(generateBar()).getByText("This case was updated while you were editing.")).toBeTruthy();
    expect(downloads).toEqual([]);
    await screen.findByRole("button", { name: "Restore Case" });
  });

  it("lists a guest's generation as by Unknown and stores no generating person", async () => {
    mountWorkspace("/case/new", "guest");
    await settledScreen("newCase");
    await screen.findByRole("tablist", { name: "Case form tabs" });
    fillNewCase(READY_CASE);
    fireEvent.click(generateButton());
    await settledScreen("caseWorkspace");
    await generated();
    expect(downloads).toEqual(["NOA_RUIZ_RUIZ.docx"]);
    await screen.findByText(/\| Generated by Unknown \| Template v1\.1\.0/);
    const id = caseIdFromPath();
    const rows = await bridge?.client.invoke("sql:select", {
      db: "sqlite:scrivane.db",
      query: "SELECT generated_by, lead_attorney_id FROM documents WHERE case_id = $1",
      values: [id],
    });
    expect(rows).toEqual([{ generated_by: null, lead_attorney_id: null }]);
  });
});

describe("presses that come twice, or on two buttons in a row", () => {
  it.each([
    { action: "Save Draft", press: () => fireEvent.click(saveButton()), downloads: 0 },
    { action: "Generate", press: () => fireEvent.click(generateButton()), downloads: 1 },
  ])(
    "stores a new case once when $action is pressed again on the screen that is leaving",
    async ({ press, downloads: expectedDownloads }) => {
      await openNewCase();
      fillNewCase(READY_CASE);
      press();
      await waitFor(() => expect(leavingScreen()).not.toBeNull(), { timeout: 10_000 });
      // The old screen is still drawn for its leave animation; a second press lands on it.
      press();
      await settledScreen("caseWorkspace");
      await waitFor(() => expect(core.inFlight()).toBe(0));
      expect((await DataStore.listCaseSummaries()).map((summary) => summary.id)).toEqual([caseIdFromPath()]);
      expect(downloads).toHaveLength(expectedDownloads);
      expect(leavingScreen()).toBeNull();
    },
  );

  it("stores a new case once when Save Draft and Generate are pressed one after the other", async () => {
    await openNewCase();
    fillNewCase(READY_CASE);
    fireEvent.click(saveButton());
    fireEvent.click(generateButton());
    await settledScreen("caseWorkspace");
    await waitFor(() => expect(core.inFlight()).toBe(0));
    expect(await DataStore.listCaseSummaries()).toHaveLength(1);
  });

  it("never meets its own save as a conflict when Save Draft and Generate are pressed one after the other", async () => {
    const id = await storedCase();
    await openStoredCase(id);
    // A firm field: the generation would record without asking anything.
    openTab("Firm Details");
    setField("firmName", "Hollis & Park");
    fireEvent.click(saveButton());
    fireEvent.click(generateButton());
    await settled();
    expect(screen.queryByRole("dialog", { name: "Case was updated elsewhere" })).toBeNull();
    expect((await DataStore.getCaseWorkspace(id))?.form.firmName).toBe("Hollis & Park");
    // What was typed stays on screen: nothing reloaded it away.
    expect(control("firmName").value).toBe("Hollis & Park");
    expect(await auditActions(id)).toEqual(["case_created", "workspace_save"]);
  });

  it("archives once when Archive is confirmed twice; another person's write is still met as theirs", async () => {
    const id = await storedCase();
    await openStoredCase(id);

    fireEvent.click(screen.getByRole("button", { name: "Archive Case" }));
    const dialog = await screen.findByRole("dialog", { name: "Archive case?" });
    const archive = within(dialog).getByRole("button", { name: "Archive" });
    fireEvent.click(archive);
    fireEvent.click(archive);
    await within(generateBar()).findByText("Case archived.");
    await settled();
    expect(screen.queryByRole("dialog", { name: "Case was updated elsewhere" })).toBeNull();
    expect(await auditActions(id)).toEqual(["case_created", "case_archived"]);

    // Another person's write in between is still met as theirs.
    const stored = await DataStore.getCaseWorkspace(id);
    if (stored === null) throw new Error("case missing");
    await DataStore.saveCaseWorkspace(id, stored.form, "noa", {
      expectedCaseUpdatedAt: stored.caseUpdatedAt,
      actorId: null,
      actorName: "Daniel Reyes",
    });
    fireEvent.click(screen.getByRole("button", { name: "Restore Case" }));
    fireEvent.click(
      within(await screen.findByRole("dialog", { name: "Restore case?" })).getByRole("button", {
        name: "Restore",
      }),
    );
    const conflict = await screen.findByRole("dialog", { name: "Case was updated elsewhere" });
    expect(within(conflict).getByText(/Daniel Reyes/)).toBeTruthy();
  });
});

describe("a document record that fails", () => {
  it("takes a new case that was stored to its own route, where the next generation records on it", async () => {
    await openNewCase();
    fillNewCase(READY_CASE);
    core.refuse(/INSERT INTO documents/);
    fireEvent.click(generateButton());
    await settledScreen("caseWorkspace");
    const id = caseIdFromPath();
    expect(id).not.toBe("new");
    await screen.findByText("database or disk is full", {}, { timeout: 10_000 });
    expect(downloads).toEqual(["NOA_RUIZ_RUIZ.docx"]);

    core.refuse(null);
    fireEvent.click(generateButton());
    await generated();
    // The case the screen moved to is the one it generated on: no second case, no question.
    expect(screen.queryByRole("dialog")).toBeNull();
    expect((await DataStore.listCaseSummaries()).map((summary) => summary.id)).toEqual([id]);
    expect(await DataStore.listDocumentsForCase(id)).toHaveLength(1);
  });

  it("keeps what a stored case's save wrote: the next generation does not ask again", async () => {
    const id = await storedCase();
    await openStoredCase(id);
    setField("county", "Maricopa");
    fireEvent.click(generateButton());
    const dialog = await screen.findByRole("dialog", { name: "Update case record?" });
    core.refuse(/INSERT INTO documents/);
    fireEvent.click(within(dialog).getByRole("button", { name: "Update case and record document" }));
    await within(generateBar()).findByText("database or disk is full", {}, { timeout: 10_000 });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull(), { timeout: 10_000 });
    expect((await DataStore.getCaseWorkspace(id))?.form.county).toBe("Maricopa");

    core.refuse(null);
    fireEvent.click(generateButton());
    await generated();
    expect(screen.queryByRole("dialog", { name: "Update case record?" })).toBeNull();
    expect(await DataStore.listDocumentsForCase(id)).toHaveLength(1);
    expect(control("county").value).toBe("Maricopa");
  });
});

describe("leaving an unsaved new case", () => {
  it("asks first; Discard stores nothing, Save stores the case, both then go where asked", async () => {
    mountWorkspace("/case/new", attorney);
    await settledScreen("newCase");
    await screen.findByRole("tablist", { name: "Case form tabs" });
    setField("petitioner", "Cleo Diaz");
    // Closing the window now asks the web view to confirm.
    const leaving = new Event("beforeunload", { cancelable: true });
    window.dispatchEvent(leaving);
    expect(leaving.defaultPrevented).toBe(true);

    fireEvent.click(screen.getByRole("button", { name: "Scrivane, go to home" }));
    const dialog = await screen.findByRole("dialog", { name: "Unsaved case" });
    expect(within(dialog).getByText("Save this case or discard?")).toBeTruthy();
    await waitFor(() => expect(document.activeElement?.textContent).toBe("Cancel"));
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(control("petitioner").value).toBe("Cleo Diaz");

    fireEvent.click(screen.getByRole("button", { name: "Go back" }));
    fireEvent.click(
      within(await screen.findByRole("dialog", { name: "Unsaved case" })).getByRole("button", {
        name: "Discard",
      }),
    );
    await settledScreen("home");
    expect(await DataStore.listCaseSummaries()).toEqual([]);

    cleanup();
    mountWorkspace("/case/new", attorney);
    await settledScreen("newCase");
    await screen.findByRole("tablist", { name: "Case form tabs" });
    setField("petitioner", "Cleo Diaz");
    fireEvent.click(screen.getByRole("button", { name: "Home" }));
    fireEvent.click(
      within(await screen.findByRole("dialog", { name: "Unsaved case" })).getByRole("button", {
        name: "Save",
      }),
    );
    await settledScreen("home");
    const cases = await DataStore.listCaseSummaries();
    expect(cases.map((summary) => summary.title)).toEqual(["Cleo Diaz"]);
  });

  it.each([
    {
      way: "the drawer's Home link",
      leave: () => {
        fireEvent.click(screen.getByRole("button", { name: "Open menu" }));
        fireEvent.click(
          within(screen.getByRole("navigation", { name: "Main menu" })).getByRole("link", { name: "Home" }),
        );
      },
      arrived: () => settledScreen("home"),
    },
    {
      way: "the drawer's Profiles link",
      leave: () => {
        fireEvent.click(screen.getByRole("button", { name: "Open menu" }));
        fireEvent.click(
          within(screen.getByRole("navigation", { name: "Main menu" })).getByRole("link", {
            name: "Profiles",
          }),
        );
      },
      arrived: () => settledScreen("profiles"),
    },
    {
      way: "Sign Out",
      leave: () => {
        fireEvent.click(screen.getByRole("button", { name: "User menu" }));
        fireEvent.click(screen.getByRole("menuitem", { name: "Sign Out" }));
      },
      arrived: signInScreenShown,
    },
  ])("asks before $way leaves it; Cancel stays, Discard leaves", async ({ leave, arrived }) => {
    await openNewCase();
    setField("petitioner", "Cleo Diaz");
    leave();
    const dialog = await screen.findByRole("dialog", { name: "Unsaved case" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(control("petitioner").value).toBe("Cleo Diaz");
    expect(window.location.pathname).toBe("/case/new");

    leave();
    fireEvent.click(
      within(await screen.findByRole("dialog", { name: "Unsaved case" })).getByRole("button", {
        name: "Discard",
      }),
    );
    await arrived();
    expect(await DataStore.listCaseSummaries()).toEqual([]);
  });
});

// jsdom lays nothing out and has no scrollIntoView; the screen scrolls a
// marked field into view before focusing it.
function withoutScrolling(): void {
  beforeEach(() => {
    Element.prototype.scrollIntoView = () => {};
  });
  afterEach(() => {
    delete (Element.prototype as Partial<Element>).scrollIntoView;
  });
}

describe("the conflict check", () => {
  withoutScrolling();

  it("marks a likely conflict as the names are typed and records the check once, with the first save", async () => {
    // The firm acted for Ben Ruiz; the new matter has him on the other side.
    const formerId = await storedCase({ ...READY_CASE, petitioner: "Ben Ruiz", respondent: "Dana Ruiz" });
    await storedCase({ ...READY_CASE, petitioner: "Olga Marsh", respondent: "Pete Marsh" });
    await openNewCase();
    const panel = () => document.querySelector<HTMLElement>(".sv-conflict-check") as HTMLElement;
    await waitFor(() => expect(panel().textContent).toMatch(/Once the parties/));

    fillNewCase({ county: "Pima", petitioner: "Carla Diaz", clientRole: "Petitioner" });
    await within(panel()).findByText(/Conflict check ran: nobody/);
    fillNewCase({ respondent: "BEN  ruíz" });
    expect(await within(panel()).findByText("Likely conflict")).toBeTruthy();
    expect(within(panel()).getByText("Ben Ruiz v. Dana Ruiz")).toBeTruthy();

    fireEvent.click(saveButton());
    await waitFor(() => expect(caseIdFromPath()).not.toBe("new"));
    const newId = caseIdFromPath();
    await screen.findByRole("tablist", { name: "Case form tabs" });
    // Generate stays disabled here (the notice still lacks an attorney), so
    // only the save is waited for.
    const saveFree = () =>
      waitFor(
        () => {
          expect(core.inFlight()).toBe(0);
          expect(saveButton().disabled).toBe(false);
        },
        { timeout: 10_000 },
      );
    await saveFree();
    openTab("Service");
    setField("judgeName", "Hon. Ada Park");
    fireEvent.click(saveButton());
    await within(generateBar()).findByText("Saved.");
    await saveFree();

    const entries = (await DataStore.listAuditLog({ limit: 200 })).filter((entry) => entry.caseId === newId);
    const checks = entries.filter((entry) => entry.action === "conflict_check");
    expect(checks).toHaveLength(1);
    expect(JSON.parse(checks[0]?.detailsJson ?? "")).toEqual({
      possibleMatches: 1,
      matchedCaseIds: [formerId],
    });
    expect(checks[0]?.personName).toBe("Margaret Hollis");
  });
});

describe("the sensitive-data guard", () => {
  withoutScrolling();

  it("stops Generate and the list's Download on a Social Security number: the field is named, marked and focused, nothing is kept", async () => {
    const id = await storedCase();
    await openStoredCase(id);
    fireEvent.click(generateButton());
    await generated();
    await settled();
    downloads = [];
    const before = await auditActions(id);

    openTab("Service");
    setField("clientAddressLine2", "Tucson, AZ 85701 SSN 123-45-6789");
    openTab("Case Info");
    const message =
      "Client city / state / ZIP holds what looks like a Social Security number. Arizona filings may show only its last four digits; put the full number on the sensitive data sheet.";
    for (const press of [
      () => fireEvent.click(generateButton()),
      () => fireEvent.click(screen.getByRole("button", { name: "Download" })),
    ]) {
      press();
      expect(within(generateBar()).getByRole("alert").textContent).toBe(message);
      await waitFor(() => expect(document.activeElement).toBe(control("clientAddressLine2")));
      expect(screen.getByText(message, { selector: ":not([role=alert])" })).toBeTruthy();
      openTab("Case Info");
    }
    await settled();
    expect(downloads).toEqual([]);
    expect(await DataStore.listDocumentsForCase(id)).toHaveLength(1);
    expect(await auditActions(id)).toEqual(before);

    // The last four digits alone are what a filing may show.
    openTab("Service");
    setField("clientAddressLine2", "Tucson, AZ 85701 (SSN ending 6789)");
    fireEvent.click(saveButton());
    await within(generateBar()).findByText("Saved.");
    await settled();
    fireEvent.click(generateButton());
    await generated();
    expect(downloads).toEqual(["NOA_RUIZ_RUIZ.docx"]);
  });
});

describe("Save as PDF", () => {
  it("converts a generated document once however often it is pressed, text-searchable, and never over an earlier file", async () => {
    const id = await storedCase();
    await openStoredCase(id);
    fireEvent.click(generateButton());
    await generated();
    await settled();
    const folder = path.join(bridge?.tempDir ?? "", "Downloads");
    const row = within(document.querySelector(".sv-documents-list") as HTMLElement);
    const rowButton = row.getByRole("button", { name: "Save as PDF" }) as HTMLButtonElement;
    await waitFor(() => expect(rowButton.disabled).toBe(false));

    fireEvent.click(rowButton);
    fireEvent.click(rowButton);
    fireEvent.click(within(generateBar()).getByRole("button", { name: "Save as PDF" }));
    await screen.findByText(`Saved NOA_RUIZ_RUIZ.pdf to ${folder}.`, {}, { timeout: 60_000 });
    await waitFor(() => expect(rowButton.disabled).toBe(false));
    expect(await readdir(folder)).toEqual(["NOA_RUIZ_RUIZ.pdf"]);
    const text = execFileSync("pdftotext", [path.join(folder, "NOA_RUIZ_RUIZ.pdf"), "-"], {
      encoding: "utf8",
    });
    expect(text).toContain("NOTICE OF APPEARANCE");
    expect(text).toContain("FC2026-0001");

    fireEvent.click(within(generateBar()).getByRole("button", { name: "Save as PDF" }));
    await screen.findByText(`Saved NOA_RUIZ_RUIZ (1).pdf to ${folder}.`, {}, { timeout: 60_000 });
    expect((await readdir(folder)).sort()).toEqual(["NOA_RUIZ_RUIZ (1).pdf", "NOA_RUIZ_RUIZ.pdf"]);
    // Like a download of the document: nothing new on record.
    expect(await auditActions(id)).toEqual(["case_created", "generate_backfill", "document_generated"]);
    expect(await DataStore.listDocumentsForCase(id)).toHaveLength(1);
  }, 120_000);
});
